// SPDX-License-Identifier: MIT
#include "utils/rotating_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/write_all.h"
#include "utils/error_log_io.h"

namespace fs = std::filesystem;

namespace vt {

namespace {

// Appends records to a log that several processes may share, and shifts full files into numbered
// backups. Both public operations take the mutex, then the log's file lock, then call
// `follow_path`, and only then trust `fd_` and the file's size. The private members take no lock
// themselves, so they rely on that order. Failures travel as filesystem_error, which the public
// operations turn into false and the constructor lets through.
[[noreturn]] void throw_errno(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Looks at the name itself, so a dangling link counts as present and is renamed like a file.
bool exists_no_follow(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw_errno("cannot remove", path, errno);
}

void rename_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw_errno("cannot rename", from, errno);
}

}  // namespace

RotatingLogFile::RotatingLogFile(fs::path path, long long max_bytes, int backup_count, int extra_open_flags)
    : path_(std::move(path)),
      max_bytes_(max_bytes),
      backup_count_(backup_count),
      extra_open_flags_(extra_open_flags),
      lock_(path_) {
  open();
}

RotatingLogFile::~RotatingLogFile() { close(); }

void RotatingLogFile::open() {
  // O_APPEND puts each write at the current end even when another process has appended since.
  // O_NONBLOCK keeps the opening from hanging on a FIFO that has no reader.
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | extra_open_flags_;
  const int fd = error_log::open_file(path_.string(), flags, 0600);
  if (fd < 0) throw_errno("cannot open the log file", path_, errno);
  struct stat st {};
  // Only a regular file of this user takes records: a device or another user's file planted
  // under the name would otherwise receive them.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    const int error = errno != 0 ? errno : EPERM;
    ::close(fd);
    throw_errno("the log path is not a regular file of this user", path_, error);
  }
  // Set only after the checks, so a failed opening leaves -1 and the next `follow_path` tries
  // again.
  fd_ = fd;
}

void RotatingLogFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

fs::path RotatingLogFile::backup_path(int number) const {
  return fs::path(path_.string() + "." + std::to_string(number));
}

void RotatingLogFile::roll_over() {
  close();
  if (backup_count_ > 0) {
    // Highest number first, so no backup is overwritten before it has moved. With three backups
    // ".2" goes to ".3", ".1" to ".2", and the live file then to ".1"; the old ".3" is dropped.
    for (int i = backup_count_ - 1; i > 0; --i) {
      const fs::path source = backup_path(i);
      const fs::path target = backup_path(i + 1);
      if (exists_no_follow(source)) {
        remove_file(target);
        rename_file(source, target);
      }
    }
    const fs::path first = backup_path(1);
    remove_file(first);
    if (exists_no_follow(path_)) rename_file(path_, first);
  }
  open();
}

void RotatingLogFile::follow_path() {
  if (fd_ >= 0) {
    struct stat named {};
    struct stat open_file {};
    // Device and inode together identify a file. A missing path fails the test too, and `open`
    // then creates the file afresh.
    if (::lstat(path_.c_str(), &named) == 0 && ::fstat(fd_, &open_file) == 0 &&
        named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino) {
      return;
    }
    close();
  }
  open();
}

bool RotatingLogFile::full(long long adding) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw_errno("cannot read the log file's size", path_, errno);
  // A limit of zero or less switches rolling over off. With a limit of 1000, a file of 900 bytes
  // is full for a record counted as 100, but not for 99.
  return max_bytes_ > 0 && static_cast<long long>(st.st_size) + adding >= max_bytes_;
}

bool RotatingLogFile::roll_over_if_full() {
  std::lock_guard lock(mutex_);
  try {
    error_log::LogLock::Held held(lock_, true);
    follow_path();
    if (full(0)) roll_over();
    return true;
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

bool RotatingLogFile::write(std::string_view record) {
  std::string data;
  data.reserve(record.size() + record.size() / 32 + 2);
  for (const char c : record) {
    if (c == '\n') data.push_back('\r');
    data.push_back(c);
  }
  data.append("\r\n");

  std::lock_guard lock(mutex_);
  try {
    error_log::LogLock::Held held(lock_, false);
    follow_path();
    // Counts neither the added CRs nor the extra bytes of multi-byte characters: "ab\ncd" counts
    // as 6, though 8 bytes are written.
    const auto length = static_cast<long long>(error_log::count_characters(record)) + 1;
    if (full(length)) {
      held.make_exclusive();
      // Another copy may have rolled over while the lock changed hands.
      follow_path();
      // Measured again because the path may now name a fresh file; rolling that one over would
      // push out a backup for nothing.
      if (full(length)) roll_over();
    }
    // Still under the lock, so no other copy can roll the file away between the check and the
    // write.
    return vt::write_all(fd_, data);
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

}  // namespace vt
