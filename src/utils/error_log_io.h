// SPDX-License-Identifier: MIT
// File, clock and text helpers shared by the error log's writer and its pruning. Internal to
// the error log: other modules use utils/error_logger.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/error_logger.h"

namespace vt::error_log {

/// Opens through the opener installed by ErrorLogger::set_file_opener (POSIX `open` otherwise).
[[nodiscard]] int open_file(const std::string& path, int flags, unsigned mode);
/// Installs `opener` (empty: POSIX `open`); returns the previous one.
LogFileOpener set_file_opener(LogFileOpener opener);

/// The local time on the log's clock: the one installed by ErrorLogger::set_clock, else the system's.
[[nodiscard]] LocalDateTime now();
std::shared_ptr<const Clock> set_clock(std::shared_ptr<const Clock> clock);

/// The lock every copy of the program takes on a log: shared while it writes a record,
/// exclusive while it prunes or rolls the log over, so that no copy writes into a file another
/// one is replacing. It is a file beside the log, named after it with ".lock" for ".log" (not
/// a rotated name, so backup removal never touches it).
class LogLock {
 public:
  /// Opens (creating 0600) the lock file of `log_path`, never through a link.
  /// Throws std::filesystem::filesystem_error when it cannot.
  explicit LogLock(const std::filesystem::path& log_path);
  ~LogLock();
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

  /// Holds the lock until the object goes: shared or exclusive. Changing from one to the other
  /// is not atomic: whoever asks again for exclusive must look at the log afresh.
  class Held {
   public:
    Held(LogLock& lock, bool exclusive);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void make_exclusive();

   private:
    LogLock& lock_;
  };

  [[nodiscard]] static std::filesystem::path path_for(const std::filesystem::path& log_path);

 private:
  void take(int operation);
  std::filesystem::path path_;
  int fd_ = -1;
};

/// One line of a log record made safe to write: invalid UTF-8 becomes U+FFFD, and every control
/// character but TAB (CR and LF included) is written escaped ("\x0a", "\x1b", "\u009b"), so a
/// logged value can neither start a line that reads as a record of its own nor drive a
/// terminal. The line breaks of a record are the logger's own, between cleaned lines. A line
/// longer than MAX_RECORD_BYTES is cut there with a marker saying so.
[[nodiscard]] std::string clean_record(std::string_view record);
inline constexpr std::size_t MAX_RECORD_BYTES = 64 * 1024;

/// The number of characters of valid UTF-8 `text`.
[[nodiscard]] std::size_t count_characters(std::string_view text);

/// `retention_days` days before `now` (default: the log's clock): what is older is expired.
[[nodiscard]] LocalDateTime retention_cutoff(int retention_days, std::optional<LocalDateTime> now);

}  // namespace vt::error_log
