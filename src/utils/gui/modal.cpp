// SPDX-License-Identifier: MIT
#include "utils/gui/modal.h"

#include <wx/dialog.h>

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
  return dialog.ShowModal();
}

ModalAnswerer set_modal_answerer(ModalAnswerer replacement) {
  ModalAnswerer previous = std::move(answerer());
  answerer() = std::move(replacement);
  return previous;
}

}  // namespace vt
