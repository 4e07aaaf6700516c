// SPDX-License-Identifier: MIT
// Unicode character properties for labels and addresses, on code points: letters and digits
// and lower-case mapping from GLib's character database, white space from base/utf8.
#pragma once

#include <string>
#include <string_view>

namespace vt::unicode {

/// UTF-8 to code points; invalid sequences become U+FFFD.
[[nodiscard]] std::u32string to_u32(std::string_view utf8);
[[nodiscard]] std::string to_utf8(std::u32string_view text);

/// A letter (Lu, Ll, Lt, Lm, Lo) or a number (Nd, Nl, No).
[[nodiscard]] bool is_letter_or_digit(char32_t c);
/// White space as base/utf8 knows it (Zs, and the bidirectional classes WS, B and S).
[[nodiscard]] bool is_white_space(char32_t c);

/// Full lower-case mapping (a character may map to several).
[[nodiscard]] std::u32string to_lower(std::u32string_view text);
[[nodiscard]] std::u32string to_lower(char32_t c);
/// The lower-case form of one character, as UTF-8.
[[nodiscard]] std::string lower_utf8(char32_t c);

/// Unicode full case folding of UTF-8 text (invalid sequences become U+FFFD), for comparing
/// texts without regard to letter case ("Straße" and "STRASSE" fold alike).
[[nodiscard]] std::string casefold(std::string_view text);

/// `text` without white space at either end.
[[nodiscard]] std::u32string_view trim(std::u32string_view text);
[[nodiscard]] std::string trim_utf8(std::string_view text);

}  // namespace vt::unicode
