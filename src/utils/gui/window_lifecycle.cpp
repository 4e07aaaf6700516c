// SPDX-License-Identifier: MIT
#include "utils/gui/window_lifecycle.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include <memory>
#include <utility>

#include "utils/gui/wx_dispatcher.h"

namespace vt {

// Checks whether a window is still usable, and starts a task at a window's activation or at a
// deadline, whichever comes first. Both triggers share one task slot and go through the
// dispatcher.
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

void when_first_active(wxTopLevelWindow& window, std::function<void()> task,
                       std::chrono::milliseconds at_most) {
  auto pending = std::make_shared<std::function<void()>>(std::move(task));
  const auto run = [pending] {
    // The slot is emptied before the call, so a later trigger, even one arriving while the task
    // runs a nested event loop, finds nothing to run.
    if (std::function<void()> once = std::exchange(*pending, nullptr)) once();
  };
  WxDispatcher dispatcher;
  if (window.IsActive()) {
    dispatcher.post(run);
    return;
  }
  // After the activation's own handling (the toolkit's choice of focus in the window).
  window.Bind(wxEVT_ACTIVATE, [run, pending](wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive() && *pending) WxDispatcher().post(run);
  });
  dispatcher.post_later(at_most, run);
}

}  // namespace vt
