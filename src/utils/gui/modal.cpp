// SPDX-License-Identifier: MIT
#include "utils/gui/modal.h"

#include <wx/dialog.h>
#include <wx/weakref.h>

namespace vt {

namespace {

ModalAnswerer& answerer() {
  static ModalAnswerer current;
  return current;
}

}  // namespace

int show_modal(wxDialog& dialog) {
  // A copy: the answerer may put another in its place while it runs.
  if (const ModalAnswerer answer = answerer()) {
    dialog.SetReturnCode(answer(dialog));
    return dialog.GetReturnCode();
  }
  // The window under a modal dialog gets the focus of its first control once the dialog ends
  // (the toolkit disabled it meanwhile): the control that had the focus gets it back, as a
  // desktop's own dialogs leave it.
  const wxWeakRef<wxWindow> focused = wxWindow::FindFocus();
  const int result = dialog.ShowModal();
  if (focused && focused.get() != &dialog && wxGetTopLevelParent(focused.get()) != &dialog &&
      focused->IsEnabled() && focused->IsShownOnScreen()) {
    focused->SetFocus();
  }
  return result;
}

ModalAnswerer set_modal_answerer(ModalAnswerer replacement) {
  ModalAnswerer previous = std::move(answerer());
  answerer() = std::move(replacement);
  return previous;
}

}  // namespace vt
