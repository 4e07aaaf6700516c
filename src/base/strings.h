// SPDX-License-Identifier: MIT
// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// ASCII white space: blank, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view ASCII_WHITE_SPACE = " \t\n\r\f\v";

/// `text` without leading and trailing ASCII white space.
[[nodiscard]] inline std::string_view trim_ascii_view(std::string_view text) {
  const auto first = text.find_first_not_of(ASCII_WHITE_SPACE);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(ASCII_WHITE_SPACE);
  return text.substr(first, last - first + 1);
}

[[nodiscard]] inline std::string trim_ascii(std::string_view text) { return std::string(trim_ascii_view(text)); }

}  // namespace vt
