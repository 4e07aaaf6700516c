// SPDX-License-Identifier: MIT
// Whether a window may still be touched. Work that finishes on a worker thread comes back to
// the GUI thread by a posted call, and by then its window may have been closed.
#pragma once

#include <wx/weakref.h>

#include "utils/gui/callback_lifecycle.h"

class wxObject;

namespace vt {

/// False for null, for a window being deleted and for a window without a native widget; true
/// for any other window and for objects that are not windows.
[[nodiscard]] bool is_window_alive(const wxObject* object);

/// Also false once the window has been destroyed (the weak reference is then null).
template <class T>
[[nodiscard]] bool is_window_alive(const wxWeakRef<T>& window) {
  return is_window_alive(static_cast<const wxObject*>(window.get()));
}

}  // namespace vt
