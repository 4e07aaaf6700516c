// SPDX-License-Identifier: MIT
// The program's one diagnostic record on disk: `errors.log` in the application-data folder,
// rotated at 1 MiB with two backups, with records and backups older than the retention period
// dropped once per start. Every thread writes to it; each record is written whole and flushed
// before the call returns.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace vt {

/// A local wall-clock date and time (no time zone attached), as the log writes and reads it.
using LocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;

/// The current local date and time, to the millisecond (truncated).
[[nodiscard]] LocalDateTime local_now();
/// A point on the system clock as local date and time, to the millisecond (truncated).
[[nodiscard]] LocalDateTime to_local_date_time(std::chrono::system_clock::time_point point);

/// Opens a file as POSIX `open` does: a descriptor, or -1 with errno set.
using LogFileOpener = std::function<int(const std::string& path, int flags, unsigned mode)>;

class ErrorLogger {
 public:
  ErrorLogger() = delete;

  /// Sets the log up once per process: prunes and opens the first candidate file that works,
  /// or settles on discarding every record when none does. Later calls return at once. Never
  /// throws: whatever stops the log from opening leaves it discarding records.
  static void configure();

  /// The primary log path: the application-data folder (created when missing; a failure to
  /// create it reaches the caller) joined with "errors.log". The folder is checked and kept
  /// private (platform/private_folder.h) before the log is opened in it.
  [[nodiscard]] static std::string get_log_path();
  /// The files tried in order: the primary log, then "<APP_NAME>-errors.log" and
  /// "<APP_NAME>-errors-<pid>.log" in this user's private fallback folder (see fallback_log_dir).
  [[nodiscard]] static std::vector<std::filesystem::path> candidate_log_paths();
  /// The file records go to (configuring the log first); none when they are discarded.
  [[nodiscard]] static std::optional<std::filesystem::path> active_log_path();

  static void info(std::string_view message);
  static void warning(std::string_view message);
  static void error(std::string_view message);
  /// An ERROR record with `message`, a line feed and the description of the exception being
  /// handled; call it inside a catch block.
  static void exception(std::string_view message);
  /// One ERROR record "Unhandled exception:" followed by the full description of `error`, on
  /// the calling thread's name. The uncaught-exception hooks call it.
  static void log_uncaught_exception(const std::exception_ptr& error);

  /// Seams for tests. None restores the real one; each returns the previous one. The log reads
  /// the clock's local time.
  static std::shared_ptr<const Clock> set_clock(std::shared_ptr<const Clock> clock);
  static LogFileOpener set_file_opener(LogFileOpener opener);
  /// Closes the log file and returns to the unconfigured state (tests only; no writer may run).
  static void reset_for_testing();
};

/// The folder for the fallback logs, private to this user: $XDG_RUNTIME_DIR when it is set to
/// an absolute folder of ours that nobody else can enter, otherwise "vellumtide-<uid>" under
/// the system temporary folder (created 0700 and checked before use). Shared temporary
/// folders are open to every user, where predictable names would let another one plant a link.
/// Throws std::filesystem::filesystem_error when no temporary folder can be found.
[[nodiscard]] std::filesystem::path fallback_log_dir();

/// The timestamp of a record header: "YYYY-MM-DD HH:MM:SS", optionally ",mmm", then a space,
/// at the start of `line`, naming a real date and time. None for any other line.
[[nodiscard]] std::optional<std::chrono::local_seconds> record_timestamp(std::string_view line);

/// Drops the records older than `retention_days` days before `now` (default: the log's clock)
/// from the log file `path`, rewriting it through a temporary file (created new, under an
/// unpredictable name); returns how many it removed. Returns 0 and leaves the file as it was
/// when nothing is due, when the file is larger than the log's size limit (it is rolled over
/// instead), or when anything fails. The caller holds the log's exclusive lock.
[[nodiscard]] int prune_log_records(const std::filesystem::path& path, int retention_days,
                                    std::optional<LocalDateTime> now = std::nullopt);

/// Deletes the rotated files of `path` (its name + "." + anything, compared without regard to
/// case) last modified more than `retention_days` days before `now`; returns how many.
[[nodiscard]] int remove_expired_log_backups(const std::filesystem::path& path, int retention_days,
                                             std::optional<LocalDateTime> now = std::nullopt);

}  // namespace vt
