// SPDX-License-Identifier: MIT
// Small UTF-8 helpers for text that comes from outside and may not be valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vt::utf8 {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

/// One step of decoding: the code point at a position and the bytes it takes. An invalid
/// sequence gives `valid` false and the length of its longest valid beginning (at least 1), so
/// that each broken sequence becomes one replacement character, as the Unicode standard advises.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

/// Decodes at `pos` (< text.size()).
[[nodiscard]] Decoded decode_at(std::string_view text, std::size_t pos);

/// Appends the UTF-8 form of `code_point`; surrogates and values past U+10FFFF give U+FFFD.
void append(std::string& out, char32_t code_point);

[[nodiscard]] bool is_valid(std::string_view text);

/// `text` with every invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string make_valid(std::string_view text);

/// The first `max_characters` characters of `text` (all of it when shorter), never cutting a
/// character in two.
[[nodiscard]] std::string_view first_characters(std::string_view text, std::size_t max_characters);

/// White space in the Unicode sense (what trimming removes): blanks, tabs, line breaks,
/// no-break and other spaces, line and paragraph separators.
[[nodiscard]] bool is_space(char32_t code_point);

/// The lines of `text`, split at every line break: LF, CR, CR LF, VT, FF, U+001C to U+001E,
/// U+0085, U+2028 and U+2029. A break at the very end starts no further line.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

/// `text` with every run of white space as one blank and none at either end.
[[nodiscard]] std::string collapse_white_space(std::string_view text);

/// `text` without the white space at either end. Invalid bytes are never white space.
[[nodiscard]] std::string_view strip(std::string_view text);

/// True when `text` holds a character whose compatibility form holds "/", "?", "#", "@" or ":"
/// (full-width and small forms and the like), which a link reader must not take for text.
[[nodiscard]] bool has_link_delimiter_lookalike(std::string_view text);

}  // namespace vt::utf8
