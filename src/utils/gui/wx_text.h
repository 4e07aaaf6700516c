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

}  // namespace vt
