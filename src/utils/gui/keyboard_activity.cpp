// SPDX-License-Identifier: MIT
#include "utils/gui/keyboard_activity.h"

#include <wx/event.h>

namespace vt {

KeyboardActivity::KeyboardActivity() : last_key_(Clock::now()) { wxEvtHandler::AddFilter(this); }

KeyboardActivity::~KeyboardActivity() { wxEvtHandler::RemoveFilter(this); }

int KeyboardActivity::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  // The hook comes first for every key pressed; a key that a control takes whole still comes
  // as a key down to the control.
  if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) last_key_ = Clock::now();
  return Event_Skip;
}

}  // namespace vt
