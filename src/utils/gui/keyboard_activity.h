// SPDX-License-Identifier: MIT
// When the user last pressed a key in any window of the program. Something the program shows
// unasked waits for the keyboard to rest, so that it never catches keys meant for a text or a
// list, and is heard whole rather than cut by the echo of the next key.
#pragma once

#include <wx/eventfilter.h>

#include <chrono>

namespace vt {

class KeyboardActivity final : public wxEventFilter {
 public:
  using Clock = std::chrono::steady_clock;

  /// Watches every key the program's windows get while it lives (a construction counts as a
  /// key). GUI thread.
  KeyboardActivity();
  ~KeyboardActivity() override;
  KeyboardActivity(const KeyboardActivity&) = delete;
  KeyboardActivity& operator=(const KeyboardActivity&) = delete;

  /// The time since the last key was pressed.
  [[nodiscard]] Clock::duration idle_for() const { return Clock::now() - last_key_; }

  int FilterEvent(wxEvent& event) override;

 private:
  Clock::time_point last_key_;
};

}  // namespace vt
