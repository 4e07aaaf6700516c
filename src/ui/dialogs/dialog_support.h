// SPDX-License-Identifier: MIT
// Small steps every dialog of this folder shares.
#pragma once

#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <string_view>

namespace vt::ui {

/// A caller's text as a control label that shows it unchanged: "&" is doubled, so the text
/// keeps its ampersands and the automatic mnemonics still choose the Alt key.
[[nodiscard]] wxString label_text(std::string_view text);

/// Destroys a dialog when the scope ends, whichever way it ends.
class DestroyOnExit {
 public:
  explicit DestroyOnExit(wxWindow* window) : window_(window) {}
  ~DestroyOnExit() {
    if (window_) window_->Destroy();
  }
  DestroyOnExit(const DestroyOnExit&) = delete;
  DestroyOnExit& operator=(const DestroyOnExit&) = delete;

 private:
  wxWeakRef<wxWindow> window_;
};

}  // namespace vt::ui
