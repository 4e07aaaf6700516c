// SPDX-License-Identifier: MIT
#include "utils/gui/callback_lifecycle.h"

#include "utils/gui/window_lifecycle.h"

namespace vt {

CallbackTarget::CallbackTarget(wxWindow* window)
    : kind_(window != nullptr ? Kind::window : Kind::none), window_(window) {}

bool CallbackTarget::alive() const {
  // kind_ is set at construction, so a window or object that has since gone reads as a dead
  // target, not as no target.
  switch (kind_) {
    case Kind::none:
      return true;
    case Kind::window:
      return is_window_alive(window_);
    case Kind::object:
      return !object_.expired();
  }
  return false;
}

}  // namespace vt
