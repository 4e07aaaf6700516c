// SPDX-License-Identifier: MIT
#include "utils/gui/window_lifecycle.h"

#include <wx/window.h>

namespace vt {

bool is_window_alive(const wxObject* object) {
  if (object == nullptr) return false;
  try {
    const auto* window = dynamic_cast<const wxWindow*>(object);
    if (window == nullptr) return true;
    if (window->IsBeingDeleted()) return false;
    return window->GetHandle() != nullptr;
  } catch (...) {
    return false;
  }
}

}  // namespace vt
