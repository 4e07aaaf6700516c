// SPDX-License-Identifier: MIT
// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// ASCII white space: blank, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view ASCII_WHITE_SPACE = " \t\n\r\f\v";

/// "0" to "9" and nothing else, whatever the C locale (no other scripts' digits).
[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

/// `text` without leading and trailing ASCII white space.
[[nodiscard]] inline std::string_view trim_ascii_view(std::string_view text) {
  const auto first = text.find_first_not_of(ASCII_WHITE_SPACE);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(ASCII_WHITE_SPACE);
  return text.substr(first, last - first + 1);
}

[[nodiscard]] inline std::string trim_ascii(std::string_view text) {
  return std::string(trim_ascii_view(text));
}

/// The ASCII letter `c` in lower or upper case; any other byte as it is. Unlike the C
/// library's, whatever the C locale: under a Turkish one that leaves "I" and "i" alone.
[[nodiscard]] constexpr char ascii_to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char ascii_to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `text` with its ASCII letters in lower case; every other byte stays as it is, whatever the
/// C locale (codes, keys, schemes and file names are compared this way).
[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_to_lower(c);
  return out;
}

/// The value of one hexadecimal digit (either case), or -1 for any other byte.
[[nodiscard]] constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// `text` with its ASCII letters in upper case, whatever the C locale.
[[nodiscard]] inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_to_upper(c);
  return out;
}

/// The texts of `parts` one after another with `separator` between them.
template <class Container>
[[nodiscard]] std::string join(const Container& parts, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out += separator;
    out += part;
    first = false;
  }
  return out;
}

}  // namespace vt
