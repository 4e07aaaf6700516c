// SPDX-License-Identifier: MIT
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vt {

// Drops the bytes each ::write took from the front of the view until none is left; empty data
// succeeds without a system call.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace vt
