// SPDX-License-Identifier: MIT
// Reading a whole file that someone else may have put in place: never through a link, never
// waiting on a FIFO, never more than a limit, whatever the path names or becomes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vt::platform {

/// The content of `path`: opened once (O_NONBLOCK|O_NOFOLLOW), checked on that descriptor to
/// be a regular file of at most `limit` bytes, then read from it, at most `limit` + 1 bytes so
/// a file that grew is noticed. None when the file is missing, a link, not a regular file,
/// larger than `limit` or unreadable; `error` (when given) then says why.
[[nodiscard]] std::optional<std::string> read_bounded_file(const std::filesystem::path& path,
                                                           std::size_t limit,
                                                           std::string* error = nullptr);

}  // namespace vt::platform
