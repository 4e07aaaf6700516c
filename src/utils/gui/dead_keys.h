// SPDX-License-Identifier: MIT
// A dead key pressed where the user types no text. The toolkit gives every window it draws
// itself (the player's video panel, a plain panel) an input method, a read-only text field
// keeps its own, and a key that no handler takes goes to it: a dead key there starts a compose
// sequence that nothing ends. While it waits, the input method swallows every Alt key, so the
// menus' keys and the mnemonics do nothing, and the next key that ends it (F10, Esc) is
// swallowed too. Only a field that can be edited has anything to compose, so everywhere else a
// dead key's press is taken here and leaves no state. GUI thread.
#pragma once

#include <wx/eventfilter.h>

class wxWindow;

namespace vt {

/// Whether `keysym` (an X keysym, the raw key code of a key event on GTK) is a dead key:
/// dead_grave to dead_longsolidusoverlay, the accents of every Latin layout.
[[nodiscard]] constexpr bool is_dead_keysym(unsigned keysym) { return keysym >= 0xfe50 && keysym <= 0xfe93; }

/// Whether a key pressed with the focus in `window` may type into a text: the toolkit's focus
/// in its top-level window is an entry or a text view that can be edited (a spin box, a combo
/// box's entry and a list's editor are entries too; a read-only field types nothing).
[[nodiscard]] bool focus_types_text(const wxWindow& window);

/// Takes the press of a dead key in every window of the program whose focus types no text,
/// before any window's key handler and the toolkit's input method see it. One lives for the
/// whole run of the toolkit's loop.
class DeadKeysOutsideText final : public wxEventFilter {
 public:
  DeadKeysOutsideText();
  ~DeadKeysOutsideText() override;
  DeadKeysOutsideText(const DeadKeysOutsideText&) = delete;
  DeadKeysOutsideText& operator=(const DeadKeysOutsideText&) = delete;

  int FilterEvent(wxEvent& event) override;
};

}  // namespace vt
