// SPDX-License-Identifier: MIT
#include "utils/unicode_text.h"

#include <glib.h>

namespace vt::unicode {

std::u32string to_u32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const gchar* p = utf8.data() + i;
    const gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(utf8.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(static_cast<char32_t>(c));
    i += c == 0 ? 1 : static_cast<std::size_t>(g_utf8_skip[static_cast<guchar>(*p)]);
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    gchar buffer[8];
    const gint n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

bool is_letter_or_digit(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)) != FALSE; }

bool is_white_space(char32_t c) {
  // GLib covers Zs, Zl, Zp, tab, line feed, form feed and carriage return; the remaining
  // controls with bidirectional class B or S are named here.
  if (c == 0x0B || (c >= 0x1C && c <= 0x1F) || c == 0x85) return true;
  return g_unichar_isspace(static_cast<gunichar>(c)) != FALSE;
}

std::u32string to_lower(std::u32string_view text) {
  const std::string utf8 = to_utf8(text);
  gchar* lowered = g_utf8_strdown(utf8.data(), static_cast<gssize>(utf8.size()));
  std::u32string out = to_u32(lowered);
  g_free(lowered);
  return out;
}

std::u32string to_lower(char32_t c) { return to_lower(std::u32string_view(&c, 1)); }

std::string lower_utf8(char32_t c) { return to_utf8(to_lower(c)); }

std::u32string_view trim(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string trim_utf8(std::string_view text) { return to_utf8(trim(to_u32(text))); }

}  // namespace vt::unicode
