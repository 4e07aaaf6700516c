// SPDX-License-Identifier: MIT
// Text crossing the boundary of the speech library: it hands out NUL-terminated UTF-8 that it
// owns, and the binding copies it, strictly where a value is due and leniently where only a
// name or a log line is at stake.
#pragma once

#include <string>
#include <string_view>

namespace vt::prism {

/// A copy of `text`; fails with an invalid-value error naming `what` when the bytes are not
/// UTF-8 or the pointer is null.
[[nodiscard]] std::string decode_utf8_strict(const char* text, std::string_view what);
/// A copy of `text` with each malformed sequence replaced by U+FFFD; `fallback` for null.
[[nodiscard]] std::string decode_utf8_lossy(const char* text, std::string_view fallback = {});

}  // namespace vt::prism
