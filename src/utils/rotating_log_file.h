// SPDX-License-Identifier: MIT
// The error log's file sink: appends whole records to a live file and renames it to ".1"
// (".1" to ".2" and so on) before a record would take it to the size limit.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

namespace vt {

class RotatingLogFile {
 public:
  /// Opens `path` for appending (created 0600 when missing) with `extra_open_flags` added to
  /// every opening, such as O_NOFOLLOW. Throws std::filesystem::filesystem_error on failure.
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

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  void open();
  void close();
  void roll_over();
  [[nodiscard]] std::filesystem::path backup_path(int number) const;

  const std::filesystem::path path_;
  const long long max_bytes_;
  const int backup_count_;
  const int extra_open_flags_;
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace vt
