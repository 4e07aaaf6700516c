// SPDX-License-Identifier: MIT
#include "utils/gui/shortcut_keys.h"

#include <gdk/gdk.h>
#include <wx/event.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace vt {

namespace {

constexpr bool is_latin_letter(unsigned keysym) {
  return (keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z');
}
constexpr bool is_digit(unsigned keysym) { return keysym >= '0' && keysym <= '9'; }
constexpr int upper(unsigned letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<int>(letter - 32) : static_cast<int>(letter);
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

char us_letter_of_key(int keycode) {
  // evdev: Q to P are 24-33, A to L 38-46, Z to M 52-58.
  static constexpr std::string_view TOP = "qwertyuiop";
  static constexpr std::string_view HOME = "asdfghjkl";
  static constexpr std::string_view BOTTOM = "zxcvbnm";
  if (keycode >= 24 && keycode < 24 + static_cast<int>(TOP.size())) return TOP[keycode - 24];
  if (keycode >= 38 && keycode < 38 + static_cast<int>(HOME.size())) return HOME[keycode - 38];
  if (keycode >= 52 && keycode < 52 + static_cast<int>(BOTTOM.size())) return BOTTOM[keycode - 52];
  return 0;
}

int shortcut_key_code(int key_code, int keycode, unsigned keysym, const KeyboardMap& map) {
  if (is_latin_letter(keysym) || is_digit(keysym)) return upper(keysym);
  if (key_code >= 0 &&
      (is_latin_letter(static_cast<unsigned>(key_code)) || is_digit(static_cast<unsigned>(key_code))))
    return upper(static_cast<unsigned>(key_code));
  if (keycode <= 0) return key_code;
  if (const auto digit = digit_on_key(keycode, map)) return *digit;
  // The groups the press came from: those where this key types what was typed.
  const std::vector<std::pair<KeyPlace, unsigned>> typed = map.keysyms_of(keycode);
  std::set<int> active_groups;
  for (const auto& [place, typed_keysym] : typed) {
    if (typed_keysym == keysym) active_groups.insert(place.group);
  }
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

int shortcut_key_code(const wxKeyEvent& event) {
  return shortcut_key_code(event.GetKeyCode(), static_cast<int>(event.GetRawKeyFlags()),
                           event.GetRawKeyCode(), display_keyboard_map());
}

}  // namespace vt
