// SPDX-License-Identifier: MIT
// The screen readers this platform has, as names of the speech library's backend identifiers,
// in the order the speech facade tries them when their priorities are equal or unreadable.
#pragma once

#include <span>
#include <string_view>

namespace vt::platform {

/// On Linux: "ORCA" alone. On Windows: the nine Windows screen readers.
[[nodiscard]] std::span<const std::string_view> screen_reader_backend_names();

}  // namespace vt::platform
