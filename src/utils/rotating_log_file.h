// SPDX-License-Identifier: MIT
// The error log's file sink: appends whole records to a live file and renames it to ".1"
// (".1" to ".2" and so on) before a record would take it to the size limit.
//
// Two copies of the program may log to the same file (a restart starts the new copy while
// the old one still logs its shutdown). Each writes a record under the log's shared lock and
// rolls over under its exclusive lock, and before each record it reopens the path when the
// path no longer names the file it has open, so neither copy writes into a file the other has
// rolled away or pruned, and no record is lost.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "utils/error_log_io.h"

namespace vt {

class RotatingLogFile {
 public:
  /// Opens `path` for appending (created 0600 when missing; never through a link) with
  /// `extra_open_flags` added to every opening, and the log's lock file beside it. Throws
  /// std::filesystem::filesystem_error on failure.
  RotatingLogFile(std::filesystem::path path, long long max_bytes, int backup_count,
                  int extra_open_flags = 0);
  ~RotatingLogFile();
  RotatingLogFile(const RotatingLogFile&) = delete;
  RotatingLogFile& operator=(const RotatingLogFile&) = delete;

  /// Writes one record (valid UTF-8, lines separated by LF) and its line end, every LF turned
  /// into CR LF, and flushes it. When the file's size in bytes plus the record's length in
  /// characters plus one reaches the limit, rolls over first, so a record is never split
  /// between files. Returns false when the record was dropped (a failed write or rollover;
  /// after a failed rollover the file stays closed and the next record tries again).
  [[nodiscard]] bool write(std::string_view record);

  /// Rolls over now when the live file has reached the size limit (a log left oversized by
  /// something else is set aside whole rather than read into memory). False when a rollover
  /// was due and failed.
  [[nodiscard]] bool roll_over_if_full();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  void open();
  void close();
  void roll_over();
  /// Reopens when the path no longer names the open file (another copy rolled it over or
  /// pruned it) or nothing is open.
  void follow_path();
  [[nodiscard]] bool full(long long adding) const;
  [[nodiscard]] std::filesystem::path backup_path(int number) const;

  const std::filesystem::path path_;
  const long long max_bytes_;
  const int backup_count_;
  const int extra_open_flags_;
  std::mutex mutex_;
  error_log::LogLock lock_;
  int fd_ = -1;
};

}  // namespace vt
