// SPDX-License-Identifier: MIT
// Shortcuts matched by the key pressed, not by the character it types. The toolkit reports a
// key press by what the active layout types on it, so a table asking for Alt+1 or Ctrl+D misses
// the AZERTY "1" key (it types "&", and "1" only with Shift) and every letter key of a layout
// without Latin letters (Arabic). A press is read here against the display's keyboard map,
// every group and level of it, as GTK reads its own accelerators. GUI thread.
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
/// The same for a key event of the display's keyboard (on GTK the raw key code is the keysym
/// and the raw flags the hardware key code).
[[nodiscard]] int shortcut_key_code(const wxKeyEvent& event);

/// The letter the US layout types on the hardware key `keycode` (X key codes as evdev numbers
/// them, which X servers on Linux use), lower case; 0 for a key that types no letter there.
[[nodiscard]] char us_letter_of_key(int keycode);

}  // namespace vt
