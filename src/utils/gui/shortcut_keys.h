// SPDX-License-Identifier: MIT
// Key presses read against the display's keyboard map, every group and level of it, as GTK reads
// its own accelerators. Shortcuts (Alt+1, Ctrl+D) are matched by the key pressed, not by the
// character it types: the toolkit reports a press by what the active layout types on it, so a
// table asking for Alt+1 or Ctrl+D misses the AZERTY "1" key (it types "&", and "1" only with
// Shift) and every letter key of a layout without Latin letters (Arabic). Keys named by a
// character ("]" for the player's speed) are matched by the character the press typed, AltGr
// included: on AZERTY "]" is AltGr with the ")" key. GUI thread.
#pragma once

#include <utility>
#include <vector>

class wxKeyEvent;

namespace vt {

/// A place of the keyboard map: a hardware key (an X key code), a group (one layout of a set
/// such as "us,ara") and a level (plain, Shift, AltGr ...).
struct KeyPlace {
  int keycode = 0;
  int group = 0;
  int level = 0;
  friend bool operator==(const KeyPlace&, const KeyPlace&) = default;
};

/// What a keyboard map says; keysyms are X keysyms (GDK keyvals).
class KeyboardMap {
 public:
  virtual ~KeyboardMap() = default;
  /// Every place that types `keysym`.
  [[nodiscard]] virtual std::vector<KeyPlace> places_of(unsigned keysym) const = 0;
  /// Everything the hardware key `keycode` types, with where.
  [[nodiscard]] virtual std::vector<std::pair<KeyPlace, unsigned>> keysyms_of(int keycode) const = 0;
};

/// A key press as the toolkit reports it.
struct KeyPress {
  int key_code = 0;     ///< the toolkit's code: letters upper case, special keys by their WXK_ codes
  int keycode = 0;      ///< the hardware key (an X key code); 0 when unknown
  unsigned keysym = 0;  ///< what it typed at the level pressed, AltGr included (an X keysym); 0 when unknown
  int modifiers = 0;    ///< the toolkit's wxMOD_ set, which has AltGr as Ctrl and Alt (wxMOD_ALTGR)
};

/// A key event of the display's keyboard (on GTK the raw key code is the keysym and the raw
/// flags the hardware key code).
[[nodiscard]] KeyPress key_press_of(const wxKeyEvent& event);

/// The display's keyboard map as it is when asked: a layout set while the program runs counts.
/// Empty where there is no display.
[[nodiscard]] const KeyboardMap& display_keyboard_map();

/// The key code a shortcut table is matched with (letters upper case, digits '0' to '9', other
/// keys as the toolkit reported them) for a press of the hardware key `keycode` that typed
/// `keysym` and that the toolkit reported as `key_code`:
/// - a Latin letter or digit typed, or reported, stands;
/// - a key that types the digit N on any level of any group is N (AZERTY's digit row);
/// - a key of a group that does not type the Latin letter L is L when another group has L on
///   that key's first level, or, where no group gives the key a Latin letter, when the US layout
///   types L there (Arabic alone);
/// - anything else stands as reported.
[[nodiscard]] int shortcut_key_code(int key_code, int keycode, unsigned keysym, const KeyboardMap& map);
[[nodiscard]] int shortcut_key_code(const KeyPress& press, const KeyboardMap& map);
/// The same for a key event of the display's keyboard.
[[nodiscard]] int shortcut_key_code(const wxKeyEvent& event);

/// Whether `press` typed its keysym with AltGr: the toolkit reports AltGr as Ctrl and Alt held
/// together, and the keysym sits on its key's third or fourth level (AltGr's), where Ctrl and
/// Alt alone type the first two.
[[nodiscard]] bool typed_with_altgr(const KeyPress& press, const KeyboardMap& map);

/// What a press typed, for a table of keys named by their characters.
struct TypedKey {
  /// - a key that types no character (F10, Esc, the arrows, the numeric keypad) as the
  ///   toolkit reported it;
  /// - an ASCII character as typed at the level pressed, a letter upper case ("[" for AltGr
  ///   with AZERTY's "(" key, "$", "1");
  /// - where the active layout has no Latin letters (Arabic), any other character means what
  ///   the key types on the first level of another group ("us,ara"), else on the US layout;
  /// - 0 for any other character of a Latin layout (AZERTY's "é", a dead "^", Turkish
  ///   "ü").
  int code = 0;
  /// The digit ('0' to '9') the active layout types on the key at some level: its place on the
  /// digit row (AZERTY's "é" key is '2'); 0 for a key of no digit.
  int digit = 0;
  friend bool operator==(const TypedKey&, const TypedKey&) = default;
};
[[nodiscard]] TypedKey typed_key(const KeyPress& press, const KeyboardMap& map);

/// What the US layout types on the hardware key `keycode` (X key codes as evdev numbers them,
/// which X servers on Linux use), letters lower case; 0 for a key of no character there.
[[nodiscard]] char us_character_of_key(int keycode);
/// The same where it is a letter; 0 otherwise.
[[nodiscard]] char us_letter_of_key(int keycode);

}  // namespace vt
