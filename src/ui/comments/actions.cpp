// SPDX-License-Identifier: MIT
#include "ui/comments/actions.h"

#include "core/translations.h"
#include "utils/gui/clipboard.h"

namespace vt::ui {

bool copy_text(const std::string& text, const std::string& spoken_label,
               const std::function<void(const std::string&)>& speak,
               const std::function<bool(const std::string&)>& clipboard) {
  if (text.empty()) return false;
  // "Copied" must never be heard for a text that is not on the clipboard.
  const bool copied = clipboard ? clipboard(text) : copy_text_to_clipboard(text);
  if (!copied) return false;
  if (speak) speak(_("copied", {{"item", spoken_label}}));
  return true;
}

}  // namespace vt::ui
