// SPDX-License-Identifier: MIT
// The program keeps text as UTF-8; wxString's own conversions follow the C locale, so text
// crosses into and out of wx only through these two.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace vt {

[[nodiscard]] inline wxString to_wx(std::string_view utf8) {
  return wxString::FromUTF8(utf8.data(), utf8.size());
}
[[nodiscard]] inline std::string from_wx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

/// A text the program puts on a label at run time (a title, a folder, a message), as the label
/// shows it unchanged: "&" is doubled, so none is dropped or makes the letter after it an Alt
/// key, and the program's Alt keys are chosen for the label as for any other.
[[nodiscard]] inline wxString label_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '&') escaped += '&';
    escaped += c;
  }
  return to_wx(escaped);
}

}  // namespace vt
