// SPDX-License-Identifier: MIT
#include "platform/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vt::platform {

namespace {

// Gives nullopt so that a caller can set the reason and leave in one return statement; a null
// `error` drops the reason.
std::optional<std::string> refuse(std::string* error, const std::filesystem::path& path,
                                  const std::string& why) {
  if (error != nullptr) *error = path.string() + ": " + why;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit,
                                             std::string* error) {
  // O_NOFOLLOW covers only the last part of the path; links among its folders are still followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return refuse(error, path, "is a link, which is not followed");
    return refuse(error, path, std::string("cannot open: ") + std::strerror(errno));
  }
  // Declared after the check of `fd`, so every return from here on closes a valid descriptor
  // exactly once.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(error, path, std::string("cannot check: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(error, path, "is not a regular file");
  const std::string too_large = "is larger than " + std::to_string(limit) + " bytes";
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit) return refuse(error, path, too_large);

  // One byte past the limit tells a file that grew since fstat from one that fits exactly.
  const std::size_t wanted = limit + 1;
  // The spare byte lets the read that meets the end of the file run without growing the buffer: 10
  // bytes under a limit of 100 get a buffer of 11.
  std::string data(std::min(wanted, static_cast<std::size_t>(st.st_size) + 1), '\0');
  std::size_t got = 0;
  while (got < wanted) {
    // Reached when the file holds more than fstat reported. With a reported size of 0 and a limit
    // of 10000, the buffer grows from 1 to 4098 and then to 10001, where `wanted` caps it.
    if (got == data.size()) data.resize(std::min(wanted, data.size() * 2 + 4096));
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(error, path, std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return refuse(error, path, too_large);
  // Cuts off the zero bytes that were never read into, also when the file shrank after fstat.
  data.resize(got);
  return data;
}

}  // namespace vt::platform
