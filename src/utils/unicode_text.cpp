// SPDX-License-Identifier: MIT
#include "utils/unicode_text.h"

#include <glib.h>

#include <algorithm>

#include "base/utf8.h"

namespace vt::unicode {

// Every code point takes at least one byte, so the byte count reserved here is an upper limit for
// the result. Each invalid sequence adds one U+FFFD and the loop moves on by the length the
// decoder reports.
std::u32string to_u32(std::string_view utf8_text) {
  std::u32string out;
  out.reserve(utf8_text.size());
  for (std::size_t i = 0; i < utf8_text.size();) {
    const utf8::Decoded d = utf8::decode_at(utf8_text, i);
    out.push_back(d.valid ? d.code_point : utf8::REPLACEMENT_CHARACTER);
    i += d.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) utf8::append(out, c);
  return out;
}

bool is_letter_or_digit(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)) != FALSE; }

bool is_white_space(char32_t c) { return utf8::is_space(c); }

std::u32string to_lower(std::u32string_view text) {
  const std::string utf8_text = to_utf8(text);
  // GLib hands back a new buffer, released below only after its code points have been copied out.
  // Its length may differ from the input, so the result isn't matched to `text` by index.
  gchar* lowered = g_utf8_strdown(utf8_text.data(), static_cast<gssize>(utf8_text.size()));
  std::u32string out = to_u32(lowered);
  g_free(lowered);
  return out;
}

// The view covers the by-value parameter, which outlives the call, and the result owns its
// characters.
std::u32string to_lower(char32_t c) { return to_lower(std::u32string_view(&c, 1)); }

std::string lower_utf8(char32_t c) { return to_utf8(to_lower(c)); }

std::string casefold(std::string_view text) {
  // g_utf8_casefold requires valid UTF-8, so repair comes first.
  const std::string valid = utf8::make_valid(text);
  std::string out;
  out.reserve(valid.size());
  // GLib stops at a NUL: fold the pieces between them and keep the NULs.
  std::size_t start = 0;
  for (;;) {
    // Without a further NUL, `find` gives npos and `min` turns it into the text's end. "A\0B" is
    // folded as [0,1) and [2,3), giving "a\0b".
    const std::size_t end = std::min(valid.find('\0', start), valid.size());
    if (end > start) {
      gchar* folded = g_utf8_casefold(valid.data() + start, static_cast<gssize>(end - start));
      out += folded;
      g_free(folded);
    }
    if (end == valid.size()) break;
    out.push_back('\0');
    start = end + 1;
  }
  return out;
}

std::u32string_view trim(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  // The result points into the caller's buffer and must not outlive it; text of white space alone
  // gives an empty view.
  return text.substr(begin, end - begin);
}

std::string trim_utf8(std::string_view text) { return std::string(utf8::strip(text)); }

}  // namespace vt::unicode
