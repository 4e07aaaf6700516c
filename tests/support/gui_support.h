// SPDX-License-Identifier: MIT
// Helpers for tests that run real windows (only in programs built with the GUI test entry).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class wxDialog;
class wxString;
class wxWindow;

namespace vt::test {

/// Runs the wx event loop until `done` answers true or `timeout` passes; returns `done()`.
/// The default bound is generous: loaded CI machines can be slow to deliver the first event.
bool run_event_loop_until(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
/// Runs the wx event loop for `duration`.
void run_event_loop_for(std::chrono::milliseconds duration);

/// Answers the next dialog shown modally, from inside its own modal loop: `action` gets the
/// dialog once it is up and plays the user (keys, button presses, the close box), so a test
/// drives the real ShowModal without blocking. Polls while it lives; the action runs once.
class ModalDialogAnswer {
 public:
  explicit ModalDialogAnswer(std::function<void(wxDialog&)> action);
  ~ModalDialogAnswer();
  ModalDialogAnswer(const ModalDialogAnswer&) = delete;
  ModalDialogAnswer& operator=(const ModalDialogAnswer&) = delete;
  [[nodiscard]] bool answered() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Sends a key to `window` as the toolkit first reports it (wxEVT_CHAR_HOOK, which climbs to
/// the dialog) and, unless that consumed it, as wxEVT_KEY_DOWN. True when it was consumed.
bool send_key(wxWindow* window, int key_code, bool shift = false);
/// Presses a button the way a click does (wxEVT_BUTTON from the button).
void press_button(wxWindow* button);
/// The Alt key a control label carries ("&Yes" -> "y"), empty when none.
[[nodiscard]] std::string alt_key(const wxString& label);

}  // namespace vt::test
