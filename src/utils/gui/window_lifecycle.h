// SPDX-License-Identifier: MIT
// Whether a window may still be touched. Work that finishes on a worker thread comes back to
// the GUI thread by a posted call, and by then its window may have been closed.
#pragma once

#include <wx/weakref.h>

#include <chrono>
#include <functional>

#include "utils/gui/callback_lifecycle.h"

class wxObject;
class wxTopLevelWindow;

namespace vt {

/// False for null, for a window being deleted and for a window without a native widget; true
/// for any other window and for objects that are not windows.
[[nodiscard]] bool is_window_alive(const wxObject* object);

/// Also false once the window has been destroyed (the weak reference is then null).
template <class T>
[[nodiscard]] bool is_window_alive(const wxWeakRef<T>& window) {
  return is_window_alive(static_cast<const wxObject*>(window.get()));
}

/// Runs `task` once on the GUI thread, once `window` (just shown) has been made the active
/// window, or after `at_most` when it is not by then (no window manager on the display, or one
/// that keeps the keyboard where it is). The task guards what it touches: the window may be gone
/// by then.
void when_first_active(wxTopLevelWindow& window, std::function<void()> task,
                       std::chrono::milliseconds at_most);

}  // namespace vt
