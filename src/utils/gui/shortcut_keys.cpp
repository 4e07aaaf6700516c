// SPDX-License-Identifier: MIT
#include "utils/gui/shortcut_keys.h"

#include <gdk/gdk.h>
#include <wx/event.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>

#include "utils/gui/dead_keys.h"

namespace vt {

namespace {

constexpr bool is_latin_letter(unsigned keysym) {
  return (keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z');
}
constexpr bool is_digit(unsigned keysym) { return keysym >= '0' && keysym <= '9'; }
constexpr int upper(unsigned letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<int>(letter - 32) : static_cast<int>(letter);
}
/// Space and the printable ASCII characters.
constexpr bool is_ascii_character(unsigned keysym) { return keysym >= 0x20 && keysym < 0x7f; }
/// A key that types no character: Esc, the arrows, F10, the numeric keypad, the modifiers
/// (X keysyms 0xfe00 to 0xffff), except the dead keys, which type a Latin layout's accents.
constexpr bool is_function_keysym(unsigned keysym) {
  return keysym >= 0xfe00 && keysym <= 0xffff && !is_dead_keysym(keysym);
}

/// The groups a press came from: those where its key types what was typed.
std::set<int> groups_typing(const std::vector<std::pair<KeyPlace, unsigned>>& typed, unsigned keysym) {
  std::set<int> groups;
  for (const auto& [place, typed_keysym] : typed) {
    if (typed_keysym == keysym) groups.insert(place.group);
  }
  return groups;
}

/// Whether one of `groups` types a Latin letter on any key: a Latin layout.
bool types_latin_letters(const std::set<int>& groups, const KeyboardMap& map) {
  for (unsigned letter = 'a'; letter <= 'z'; ++letter) {
    for (const KeyPlace& place : map.places_of(letter)) {
      if (groups.count(place.group) != 0) return true;
    }
  }
  return false;
}

class DisplayKeyboardMap final : public KeyboardMap {
 public:
  std::vector<KeyPlace> places_of(unsigned keysym) const override {
    std::vector<KeyPlace> places;
    GdkKeymap* map = keymap();
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (map == nullptr || !gdk_keymap_get_entries_for_keyval(map, keysym, &keys, &count)) return places;
    for (gint i = 0; i < count; ++i)
      places.push_back({static_cast<int>(keys[i].keycode), keys[i].group, keys[i].level});
    g_free(keys);
    return places;
  }

  std::vector<std::pair<KeyPlace, unsigned>> keysyms_of(int keycode) const override {
    std::vector<std::pair<KeyPlace, unsigned>> typed;
    GdkKeymap* map = keymap();
    GdkKeymapKey* keys = nullptr;
    guint* keysyms = nullptr;
    gint count = 0;
    if (map == nullptr || keycode <= 0 ||
        !gdk_keymap_get_entries_for_keycode(map, static_cast<guint>(keycode), &keys, &keysyms, &count))
      return typed;
    for (gint i = 0; i < count; ++i) {
      if (keysyms[i] != 0) typed.push_back({{keycode, keys[i].group, keys[i].level}, keysyms[i]});
    }
    g_free(keys);
    g_free(keysyms);
    return typed;
  }

 private:
  static GdkKeymap* keymap() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr ? gdk_keymap_get_for_display(display) : nullptr;
  }
};

/// The digit the hardware key types on any level of any group.
std::optional<int> digit_on_key(int keycode, const KeyboardMap& map) {
  for (unsigned digit = '0'; digit <= '9'; ++digit) {
    const std::vector<KeyPlace> places = map.places_of(digit);
    if (std::any_of(places.begin(), places.end(), [&](const KeyPlace& p) { return p.keycode == keycode; }))
      return static_cast<int>(digit);
  }
  return std::nullopt;
}

/// The Latin letter a shortcut on this key means for a group that has none there: the first
/// level of another group, else the US layout's letter.
std::optional<unsigned> latin_letter_on_key(const std::vector<std::pair<KeyPlace, unsigned>>& typed,
                                            const std::set<int>& active_groups, int keycode) {
  for (const auto& [place, keysym] : typed) {
    if (place.level == 0 && active_groups.count(place.group) == 0 && is_latin_letter(keysym)) return keysym;
  }
  const bool any_latin = std::any_of(typed.begin(), typed.end(),
                                     [](const auto& entry) { return is_latin_letter(entry.second); });
  if (any_latin) return std::nullopt;
  if (const char letter = us_letter_of_key(keycode); letter != 0) return static_cast<unsigned>(letter);
  return std::nullopt;
}

}  // namespace

const KeyboardMap& display_keyboard_map() {
  static const DisplayKeyboardMap map;
  return map;
}

char us_character_of_key(int keycode) {
  // evdev numbers the main block row by row: "1" is 10, "q" 24, "a" 38 (the key left of "1"
  // comes after that row's "'"), and the backslash, 51, just before "z".
  struct Row {
    int first;
    std::string_view keys;
  };
  static constexpr Row ROWS[] = {
      {10, "1234567890-="}, {24, "qwertyuiop[]"}, {38, "asdfghjkl;'`"}, {51, "\\zxcvbnm,./"}};
  for (const Row& row : ROWS) {
    if (keycode >= row.first && keycode < row.first + static_cast<int>(row.keys.size()))
      return row.keys[static_cast<std::size_t>(keycode - row.first)];
  }
  return 0;
}

char us_letter_of_key(int keycode) {
  const char character = us_character_of_key(keycode);
  return is_latin_letter(static_cast<unsigned char>(character)) ? character : 0;
}

int shortcut_key_code(int key_code, int keycode, unsigned keysym, const KeyboardMap& map) {
  if (is_latin_letter(keysym) || is_digit(keysym)) return upper(keysym);
  if (key_code >= 0 &&
      (is_latin_letter(static_cast<unsigned>(key_code)) || is_digit(static_cast<unsigned>(key_code))))
    return upper(static_cast<unsigned>(key_code));
  if (keycode <= 0) return key_code;
  if (const auto digit = digit_on_key(keycode, map)) return *digit;
  const std::vector<std::pair<KeyPlace, unsigned>> typed = map.keysyms_of(keycode);
  const std::set<int> active_groups = groups_typing(typed, keysym);
  if (active_groups.empty()) return key_code;
  const std::optional<unsigned> letter = latin_letter_on_key(typed, active_groups, keycode);
  if (!letter) return key_code;
  // A layout that types the letter on a key of its own means that key (AZERTY's M).
  for (const unsigned form : {*letter, static_cast<unsigned>(upper(*letter))}) {
    for (const KeyPlace& place : map.places_of(form)) {
      if (active_groups.count(place.group) != 0) return key_code;
    }
  }
  return upper(*letter);
}

KeyPress key_press_of(const wxKeyEvent& event) {
  return {event.GetKeyCode(), static_cast<int>(event.GetRawKeyFlags()), event.GetRawKeyCode(),
          event.GetModifiers()};
}

int shortcut_key_code(const KeyPress& press, const KeyboardMap& map) {
  return shortcut_key_code(press.key_code, press.keycode, press.keysym, map);
}

int shortcut_key_code(const wxKeyEvent& event) {
  return shortcut_key_code(key_press_of(event), display_keyboard_map());
}

bool typed_with_altgr(const KeyPress& press, const KeyboardMap& map) {
  if ((press.modifiers & wxMOD_ALTGR) != wxMOD_ALTGR || press.keycode <= 0 || press.keysym == 0) return false;
  const std::vector<std::pair<KeyPlace, unsigned>> typed = map.keysyms_of(press.keycode);
  std::set<int> third_level;
  std::set<int> first_levels;
  for (const auto& [place, keysym] : typed) {
    if (keysym == press.keysym) (place.level >= 2 ? third_level : first_levels).insert(place.group);
  }
  return std::any_of(third_level.begin(), third_level.end(),
                     [&](int group) { return first_levels.count(group) == 0; });
}

TypedKey typed_key(const KeyPress& press, const KeyboardMap& map) {
  if (press.keysym == 0 || press.keycode <= 0) {
    // A press the toolkit made up, with no key behind it: its code is all there is.
    const unsigned code = press.key_code > 0 ? static_cast<unsigned>(press.key_code) : 0;
    return {is_latin_letter(code) ? upper(code) : press.key_code, is_digit(code) ? press.key_code : 0};
  }
  if (is_function_keysym(press.keysym)) return {press.key_code, 0};
  const std::vector<std::pair<KeyPlace, unsigned>> typed = map.keysyms_of(press.keycode);
  const std::set<int> active_groups = groups_typing(typed, press.keysym);
  TypedKey key;
  for (const auto& [place, keysym] : typed) {
    if (active_groups.count(place.group) != 0 && is_digit(keysym)) {
      key.digit = static_cast<int>(keysym);
      break;
    }
  }
  if (is_ascii_character(press.keysym)) {
    key.code = upper(press.keysym);
    return key;
  }
  if (types_latin_letters(active_groups, map)) return key;
  // A layout of another script: the key means what a Latin layout types on it.
  for (const auto& [place, keysym] : typed) {
    if (place.level == 0 && active_groups.count(place.group) == 0 && is_ascii_character(keysym)) {
      key.code = upper(keysym);
      return key;
    }
  }
  if (const char character = us_character_of_key(press.keycode); character != 0)
    key.code = upper(static_cast<unsigned char>(character));
  return key;
}

}  // namespace vt
