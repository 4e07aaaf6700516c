// SPDX-License-Identifier: MIT
// A native message box that opens unasked over a window the user types in catches the keys
// typed just as it opens: a Space or an Enter meant for a text or a list would answer a question
// the user never heard. While a guard is armed, the next message box that opens takes no key
// in its first moments (a key pressed there; the release of one pressed before it opened is
// not one): such a key ends the box unanswered (as its close box would), and it and
// the keys after it are kept as the toolkit had them, to be handed on to the window they were
// meant for, as if typed there. The box ends once the keys pause, not at the first of them: a
// key typed while a closing window hands the focus back to the one below would reach neither.
#pragma once

#include <chrono>
#include <vector>

class wxWindow;

namespace vt::platform {

class MessageBoxKeyGuard {
 public:
  /// Arms the guard for the next message box that opens, for `guard` after it shows. One guard
  /// at a time; GUI thread.
  explicit MessageBoxKeyGuard(std::chrono::milliseconds guard);
  ~MessageBoxKeyGuard();
  MessageBoxKeyGuard(const MessageBoxKeyGuard&) = delete;
  MessageBoxKeyGuard& operator=(const MessageBoxKeyGuard&) = delete;

  /// A key came within the guard time and ended the box.
  [[nodiscard]] bool tripped() const { return tripped_; }
  /// Hands the kept keys, in the order they came, to the top-level window of `window` once it
  /// is the active window again, or after KEYS_WAIT when it is not by then (no window manager,
  /// or the user went to another program): its focused control gets them from the event loop,
  /// after what is queued already. Until the window below a box has the focus back, the toolkit
  /// hands its controls keys that do nothing there: a list moves its cursor, and Tab leaves a
  /// choice, only in the window that has the focus. No window: they are dropped. Keeps none
  /// afterwards.
  void deliver_to(wxWindow* window);

  /// How long kept keys wait for their window to be active.
  static constexpr std::chrono::milliseconds KEYS_WAIT{3000};

  /// The guard's own steps, for the toolkit's signal handlers.
  struct Native;

 private:
  std::chrono::milliseconds guard_;
  bool tripped_ = false;
  std::vector<void*> keys_;  // GdkEvent copies, owned
  void* box_ = nullptr;      // the tripped box (a GtkWidget reference) until it is ended
  long long last_key_us_ = 0;
  unsigned close_source_ = 0;
};

}  // namespace vt::platform
