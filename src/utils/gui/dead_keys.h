// SPDX-License-Identifier: MIT
// Keys that compose, pressed where the user types no text. The toolkit gives every window it
// draws itself (the player's video panel, a plain panel) an input method, a read-only text
// field keeps its own, and a key that no handler takes goes to it. A dead key, the Compose key
// (Multi_key) or Ctrl+Shift+U (the toolkit's Unicode entry) starts a compose sequence there
// that nothing ends. While it waits, the input method swallows every Alt key, so the menus' keys
// and the mnemonics do nothing, and the next key that ends it (F10, Esc) is swallowed too. Only
// a field that can be edited has anything to compose, so everywhere else the press of a key
// that would start a sequence is taken here and leaves no state. GUI thread.
#pragma once

#include <wx/eventfilter.h>

class wxWindow;
typedef struct _GdkEventKey GdkEventKey;

namespace vt {

/// Whether `keysym` (an X keysym, the raw key code of a key event on GTK) is a dead key:
/// dead_grave to dead_longsolidusoverlay, the accents of every Latin layout.
[[nodiscard]] constexpr bool is_dead_keysym(unsigned keysym) { return keysym >= 0xfe50 && keysym <= 0xfe93; }

/// Whether the toolkit's compose engine, which the default input method is, would start a
/// sequence on the key press `press` and hold it: a dead key, the Compose key, Ctrl+Shift+U, a
/// first key of the user's own Compose file, and a few letters whose keysyms its table mistakes
/// for one of those (it keeps 16 bits of a keysym: Thaana's oboofili, 0x10007ae, reads as
/// Greek_accentdieresis, 0x07ae). It is asked on a context of its own, so no window's input
/// method changes; a key it commits at once (a letter) starts nothing.
[[nodiscard]] bool starts_compose_sequence(const GdkEventKey& press);

/// Whether a key pressed with the focus in `window` may type into a text: the toolkit's focus
/// in its top-level window is an entry or a text view that can be edited (a spin box, a combo
/// box's entry and a list's editor are entries too; a read-only field types nothing).
[[nodiscard]] bool focus_types_text(const wxWindow& window);

/// Takes the press of a key that would start a compose sequence in every window of the program
/// whose focus types no text, before any window's key handler and the toolkit's input method
/// see it. The input method would have swallowed that press, so no menu key or mnemonic of the
/// toolkit's loses it. One lives for the whole run of the toolkit's loop.
class ComposeKeysOutsideText final : public wxEventFilter {
 public:
  ComposeKeysOutsideText();
  ~ComposeKeysOutsideText() override;
  ComposeKeysOutsideText(const ComposeKeysOutsideText&) = delete;
  ComposeKeysOutsideText& operator=(const ComposeKeysOutsideText&) = delete;

  int FilterEvent(wxEvent& event) override;
};

}  // namespace vt
