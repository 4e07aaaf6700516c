// SPDX-License-Identifier: MIT
#include "utils/gui/shortcut_keys.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <string>
#include <vector>

#include "support/xkb_keyboard_map.h"

namespace {

/// A keyboard map written out: one row per place and what it types there.
class TableKeyboardMap final : public vt::KeyboardMap {
 public:
  // One place and its keysym. The tables write printable characters as char literals because X
  // gives the Latin-1 ones a keysym equal to their character code; other keys need the named
  // constants below.
  struct Row {
    int keycode;
    // Group and level count from 0. In "us,ara" group 0 is US and group 1 Arabic; level 0 is the
    // key alone and level 1 the key with Shift.
    int group;
    int level;
    unsigned keysym;
  };
  explicit TableKeyboardMap(std::vector<Row> rows) : rows_(std::move(rows)) {}

  // Scans the whole table and answers in row order, so a keysym typed in several places yields
  // them all: '1' in us_then_arabic() gives {10, 0, 0} and then {10, 1, 0}. A keysym the table
  // lacks gives an empty list.
  std::vector<vt::KeyPlace> places_of(unsigned keysym) const override {
    std::vector<vt::KeyPlace> places;
    for (const Row& row : rows_) {
      if (row.keysym == keysym) places.push_back({row.keycode, row.group, row.level});
    }
    return places;
  }
  // The reverse lookup, over every group and level of one key: key 40 of us_then_arabic() gives d,
  // D, Arabic yeh and ]. A key without rows, such as 200, gives an empty list.
  std::vector<std::pair<vt::KeyPlace, unsigned>> keysyms_of(int keycode) const override {
    std::vector<std::pair<vt::KeyPlace, unsigned>> typed;
    for (const Row& row : rows_) {
      if (row.keycode == keycode) typed.push_back({{row.keycode, row.group, row.level}, row.keysym});
    }
    return typed;
  }

 private:
  std::vector<Row> rows_;
};

// X keysyms of the layouts below and of the real ones.
constexpr unsigned EACUTE = 0xe9;
constexpr unsigned ARABIC_BEH = 0x5c8;
constexpr unsigned ARABIC_YEH = 0x5ea;
constexpr unsigned IDOTLESS = 0x2b9;
constexpr unsigned IABOVEDOT = 0x2a9;
constexpr unsigned F5 = 0xffc2;
constexpr unsigned F10 = 0xffc7;
constexpr unsigned KP_5 = 0xffb5;
constexpr unsigned DEAD_CIRCUMFLEX = 0xfe52;
constexpr unsigned ARABIC_DAL = 0x5cf;
constexpr unsigned ARABIC_MEEM = 0x5e5;

// Some keys of each layout, by evdev key code: 10 and 11 the "1" and "2" keys, 24 US q, 31 US
// i, 40 US d, 41 US f, 47 US ;, 48 US ', 58 US m, 65 space, 71 F5.
const TableKeyboardMap& azerty() {
  // The digits sit on the Shift level here, so a plain press of key 10 types & and must still
  // count as 1. The map is a function static, so the references the cases keep to it stay valid.
  static const TableKeyboardMap map({{10, 0, 0, '&'},
                                     {10, 0, 1, '1'},
                                     {11, 0, 0, EACUTE},
                                     {11, 0, 1, '2'},
                                     {24, 0, 0, 'a'},
                                     {24, 0, 1, 'A'},
                                     {47, 0, 0, 'm'},
                                     {47, 0, 1, 'M'},
                                     {58, 0, 0, ','},
                                     {58, 0, 1, '?'},
                                     {65, 0, 0, ' '},
                                     {71, 0, 0, F5}});
  return map;
}

const TableKeyboardMap& arabic() {
  // No row types a Latin letter, so a letter shortcut can only come from where the key sits on a
  // US keyboard.
  static const TableKeyboardMap map({{10, 0, 0, '1'},
                                     {10, 0, 1, '!'},
                                     {40, 0, 0, ARABIC_YEH},
                                     {40, 0, 1, ']'},
                                     {41, 0, 0, ARABIC_BEH},
                                     {41, 0, 1, '['},
                                     {65, 0, 0, ' '}});
  return map;
}

const TableKeyboardMap& us_then_arabic() {
  // Both groups share the key codes. The Arabic [ is on key 41 with Shift while the US one is key
  // 34 alone, so a keysym by itself does not tell which key was pressed.
  static const TableKeyboardMap map({{10, 0, 0, '1'},
                                     {10, 0, 1, '!'},
                                     {10, 1, 0, '1'},
                                     {10, 1, 1, '!'},
                                     {34, 0, 0, '['},
                                     {40, 0, 0, 'd'},
                                     {40, 0, 1, 'D'},
                                     {40, 1, 0, ARABIC_YEH},
                                     {40, 1, 1, ']'},
                                     {41, 0, 0, 'f'},
                                     {41, 0, 1, 'F'},
                                     {41, 1, 0, ARABIC_BEH},
                                     {41, 1, 1, '['}});
  return map;
}

const TableKeyboardMap& turkish() {
  static const TableKeyboardMap map(
      {{31, 0, 0, IDOTLESS}, {31, 0, 1, 'I'}, {48, 0, 0, 'i'}, {48, 0, 1, IABOVEDOT}, {10, 0, 0, '1'}});
  return map;
}

TEST(ShortcutKeys, APressMeansTheKeyPressedOnEveryLayout) {
  struct Case {
    const char* what;
    const vt::KeyboardMap& map;
    int key_code;  // as the toolkit reports the press
    int keycode;
    // What the press typed, Shift included. It can differ from key_code: Shift with the AZERTY 1
    // key is reported as & but types 1.
    unsigned keysym;
    // 0 where the press stands for no shortcut key.
    int expected;
  };
  const Case cases[] = {
      {"AZERTY 1 key", azerty(), '&', 10, '&', '1'},
      {"AZERTY 1 key with Shift", azerty(), '&', 10, '1', '1'},
      {"AZERTY 2 key", azerty(), 0, 11, EACUTE, '2'},
      {"AZERTY a", azerty(), 'A', 24, 'a', 'A'},
      {"AZERTY types m elsewhere: US m key", azerty(), ',', 58, ',', ','},
      {"AZERTY space", azerty(), WXK_SPACE, 65, ' ', WXK_SPACE},
      {"AZERTY F5", azerty(), WXK_F5, 71, F5, WXK_F5},
      {"Arabic f key", arabic(), 0, 41, ARABIC_BEH, 'F'},
      {"Arabic d key with Shift", arabic(), ARABIC_YEH, 40, ']', 'D'},
      {"Arabic 1 key", arabic(), '1', 10, '1', '1'},
      {"Arabic space", arabic(), WXK_SPACE, 65, ' ', WXK_SPACE},
      {"us,ara: Arabic f key", us_then_arabic(), 0, 41, ARABIC_BEH, 'F'},
      {"us,ara: Arabic d key", us_then_arabic(), 0, 40, ARABIC_YEH, 'D'},
      {"us,ara: Arabic d key with Shift", us_then_arabic(), ']', 40, ']', 'D'},
      {"us,ara: US f key", us_then_arabic(), 'F', 41, 'f', 'F'},
      {"us,ara: US [ key", us_then_arabic(), '[', 34, '[', '['},
      {"Turkish dotless i: the layout types i", turkish(), 0, 31, IDOTLESS, 0},
      {"Turkish i", turkish(), 'I', 48, 'i', 'I'},
      {"a key the map lacks", turkish(), 0, 200, 0x1234, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vt::shortcut_key_code(c.key_code, c.keycode, c.keysym, c.map), c.expected) << c.what;
  }
}

TEST(ShortcutKeys, TheUsCharacterOfEachKeyOfTheMainBlock) {
  std::string letters;
  std::string characters;
  // Going up by key code fixes the order of both strings, so a missing, doubled or misplaced key
  // shows up. That order is not quite the visual one: the backtick follows the quote.
  for (int keycode = 0; keycode < 256; ++keycode) {
    // 0 means the key has no such character; appended, it would put a NUL into the string and fail
    // the comparison.
    if (const char letter = vt::us_letter_of_key(keycode); letter != 0) letters += letter;
    if (const char character = vt::us_character_of_key(keycode); character != 0) characters += character;
  }
  EXPECT_EQ(letters, "qwertyuiopasdfghjklzxcvbnm");
  EXPECT_EQ(characters, "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./");
  // The same as the real US layout, key for key.
  const vt::test::XkbKeyboardMap us("us");
  ASSERT_TRUE(us.ok());
  for (int keycode = 0; keycode < 256; ++keycode) {
    if (const char character = vt::us_character_of_key(keycode); character != 0) {
      // Holds for each of these characters because they are printable ASCII, whose keysym is the
      // character code. Group 0, level 0 is the key pressed alone.
      EXPECT_EQ(us.keysym_at(keycode, 0, 0), static_cast<unsigned>(character)) << keycode;
    }
  }
}

TEST(ShortcutKeys, APressTypesItsCharacterOrOnAnotherScriptWhatALatinLayoutTypesThere) {
  struct Case {
    const char* layouts;
    // In order: the toolkit's key code, the X key code, the keysym typed and the modifiers.
    vt::KeyPress press;
    // First the character the press stands for, then the digit on that key, 0 if it has none. Key
    // 14 on AZERTY types ( alone and 5 with Shift, so both presses carry '5' as the second value.
    vt::TypedKey expected;
    const char* what;
  };
  const Case cases[] = {
      {"fr", {'(', 14, '(', wxMOD_NONE}, {'(', '5'}, "AZERTY ( key"},
      {"fr", {'(', 14, '[', wxMOD_NONE}, {'[', '5'}, "AZERTY AltGr with the ( key"},
      {"fr", {'(', 14, '5', wxMOD_SHIFT}, {'5', '5'}, "AZERTY Shift with the ( key"},
      {"fr", {EACUTE, 11, EACUTE, wxMOD_NONE}, {0, '2'}, "AZERTY \u00e9 key"},
      {"fr", {'$', 35, '$', wxMOD_NONE}, {'$', 0}, "AZERTY $"},
      {"fr", {0, 34, DEAD_CIRCUMFLEX, wxMOD_NONE}, {0, 0}, "AZERTY dead ^"},
      {"fr", {'M', 47, 'm', wxMOD_NONE}, {'M', 0}, "AZERTY m"},
      {"fr", {WXK_NUMPAD5, 84, KP_5, wxMOD_NONE}, {WXK_NUMPAD5, 0}, "keypad 5"},
      {"fr", {WXK_F10, 76, F10, wxMOD_NONE}, {WXK_F10, 0}, "F10"},
      {"fr", {WXK_SPACE, 65, ' ', wxMOD_NONE}, {WXK_SPACE, 0}, "space"},
      {"ara", {ARABIC_DAL, 35, ARABIC_DAL, wxMOD_NONE}, {']', 0}, "Arabic dal on the US ] key"},
      {"ara", {ARABIC_MEEM, 46, ARABIC_MEEM, wxMOD_NONE}, {'L', 0}, "Arabic meem on the US l key"},
      {"ara", {ARABIC_DAL, 35, '>', wxMOD_SHIFT}, {'>', 0}, "Arabic Shift with the US ] key"},
      {"us,ara", {']', 35, ARABIC_DAL, wxMOD_NONE}, {']', 0}, "us,ara: the US group's ]"},
      {"tr", {0, 35, 0xfc, wxMOD_NONE}, {0, 0}, "Turkish \u00fc"},
      {"tr", {'9', 18, ']', wxMOD_NONE}, {']', '9'}, "Turkish AltGr+9"},
      {"us", {'L', 0, 0, wxMOD_NONE}, {'L', 0}, "a press with no key behind it"},
      {"us", {'5', 0, 0, wxMOD_NONE}, {'5', '5'}, "a digit with no key behind it"},
  };
  for (const Case& c : cases) {
    // A real layout, built anew for each case from its name. If one cannot be loaded, the
    // assertion ends the test and the later cases do not run.
    const vt::test::XkbKeyboardMap map(c.layouts);
    ASSERT_TRUE(map.ok()) << c.layouts;
    EXPECT_EQ(vt::typed_key(c.press, map), c.expected) << c.layouts << ": " << c.what;
  }
}

// wxMOD_ALTGR is Ctrl and Alt together, so the modifiers alone cannot separate AltGr from a
// Ctrl+Alt shortcut. What separates them is whether the typed keysym lies on a level of that key
// that needs AltGr.
TEST(ShortcutKeys, AltGrComesAsCtrlAndAltAndIsKnownByTheLevelTyped) {
  const vt::test::XkbKeyboardMap azerty("fr");
  const vt::test::XkbKeyboardMap us("us");
  ASSERT_TRUE(azerty.ok() && us.ok());
  EXPECT_TRUE(vt::typed_with_altgr({'(', 14, '[', wxMOD_ALTGR}, azerty)) << "AltGr with the ( key";
  // Level 3 is AltGr with Shift. Its keysym is read from the map, so the test does not depend on
  // what the layout puts there.
  EXPECT_TRUE(vt::typed_with_altgr({'(', 14, azerty.keysym_at(14, 0, 3), wxMOD_ALTGR | wxMOD_SHIFT}, azerty))
      << "and Shift";
  // Same key and modifiers as the first check, but ( is what the key types alone, so this is a
  // real Ctrl+Alt press.
  EXPECT_FALSE(vt::typed_with_altgr({'(', 14, '(', wxMOD_ALTGR}, azerty)) << "Ctrl+Alt with the ( key";
  // The keysym is not enough either: without Ctrl and Alt reported, [ does not count as AltGr.
  EXPECT_FALSE(vt::typed_with_altgr({'(', 14, '[', wxMOD_NONE}, azerty)) << "no modifiers reported";
  // The US layout types [ on key 34 without any modifier, so the same character that meant AltGr
  // on AZERTY is a plain shortcut here.
  EXPECT_FALSE(vt::typed_with_altgr({'[', 34, '[', wxMOD_ALTGR}, us)) << "Ctrl+Alt+[ on the US layout";
}

}  // namespace
