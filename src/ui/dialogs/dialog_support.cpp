// SPDX-License-Identifier: MIT
#include "ui/dialogs/dialog_support.h"

#include <string>

#include "utils/gui/wx_text.h"

namespace vt::ui {

wxString label_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '&') escaped += '&';
    escaped += c;
  }
  return to_wx(escaped);
}

}  // namespace vt::ui
