// SPDX-License-Identifier: MIT
#include "base/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vt {
namespace {

std::optional<std::string> refuse(ReadError& error, const std::filesystem::path& path, ReadFailure failure,
                                  const std::string& reason) {
  error.failure = failure;
  error.message = path.string() + ": " + reason;
  return std::nullopt;
}

/// Closes the descriptor on every way out.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

std::optional<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit,
                                             ReadError& error, const OpenedHook& opened,
                                             FileOwnership ownership) {
  // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return refuse(error, path, ReadFailure::Missing, "no such file");
    if (code == ELOOP) return refuse(error, path, ReadFailure::Link, "is a symbolic link, not followed");
    return refuse(error, path, ReadFailure::Io, std::string("cannot open: ") + std::strerror(code));
  }
  FdCloser closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return refuse(error, path, ReadFailure::Io, std::string("cannot inspect: ") + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode))
    return refuse(error, path, ReadFailure::NotRegularFile, "is not a regular file");
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit) {
    return refuse(error, path, ReadFailure::TooLarge, "larger than " + std::to_string(limit) + " bytes");
  }
  if (ownership == FileOwnership::OwnPrivate) {
    // Checked and narrowed on the descriptor that is read, so a file swapped in between is
    // never the one judged.
    if (info.st_uid != ::geteuid())
      return refuse(error, path, ReadFailure::OtherOwner, "belongs to another user");
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) {
      return refuse(error, path, ReadFailure::Io,
                    std::string("cannot close to others: ") + std::strerror(errno));
    }
  }
  if (opened) opened();

  // One byte past the limit tells a file that grew since fstat from one that fits exactly.
  std::string data;
  const std::size_t wanted = limit + 1;
  data.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(info.st_size) + 1));
  std::size_t got = 0;
  while (got < wanted) {
    if (got == data.size()) data.resize(std::min(wanted, data.size() * 2 + 4096));
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(error, path, ReadFailure::Io, std::string("cannot read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) {
    return refuse(error, path, ReadFailure::TooLarge, "larger than " + std::to_string(limit) + " bytes");
  }
  data.resize(got);
  return data;
}

std::optional<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit,
                                             std::string* error) {
  ReadError detail;
  auto data = read_bounded_file(path, limit, detail);
  if (!data && error != nullptr) *error = detail.message;
  return data;
}

}  // namespace vt
