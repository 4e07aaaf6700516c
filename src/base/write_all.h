// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor (a file, a pipe, a socket), as one write may take only
// part of it and a signal may interrupt it.
#pragma once

#include <string_view>

namespace vt {

/// Writes all of `data` to `fd`, retrying short writes and interruptions; false on any failure
/// (errno tells which).
[[nodiscard]] bool write_all(int fd, std::string_view data);

}  // namespace vt
