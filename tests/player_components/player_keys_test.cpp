// SPDX-License-Identifier: MIT
// The player's key table as a pure function: plain, Shift and Ctrl keys, keys passed on, the
// loading gate (with modifier keys, Tab and Alt combinations passing it), the menus showing
// the very key that runs their action, and each action reaching its operation.
#include "player_components/player_keys.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "headless_player.h"
#include "player_components/view_builder.h"
#include "support/xkb_keyboard_map.h"
#include "utils/gui/shortcut_keys.h"

namespace vt::player {

// What a failing expectation shows of an outcome.
void PrintTo(const KeyOutcome& outcome, std::ostream* out) {
  // The text is picked by the kind's numeric value, so the order here has to follow the
  // enumerators' order. A kind added to the enum needs its text here too, or the index runs past
  // the array.
  static const char* const KINDS[] = {"pass", "not ready", "run"};
  *out << KINDS[static_cast<int>(outcome.kind)];
  // The action is printed as its enumerator's number, not its name. An outcome for the 5 key ends
  // in "(50%) plain"; a kind other than Run prints its word alone.
  if (outcome.kind == KeyOutcome::Kind::Run)
    *out << " action " << static_cast<int>(outcome.action) << " (" << outcome.percentage << "%)"
         << (outcome.plain ? " plain" : "");
}

}  // namespace vt::player

namespace {

using vt::player::KeyOutcome;
using vt::player::PlayerAction;
using vt::player::resolve_player_key;
using A = PlayerAction;
using Kind = KeyOutcome::Kind;

// Builds the expected outcome of a key that runs something. The percentage matters to
// JumpToPercentage only, so the other rows leave it at 0.
KeyOutcome run(A action, bool plain, int percentage = 0) { return {Kind::Run, action, percentage, plain}; }
// A default-made KeyOutcome has to mean "not the player's key": the rows that expect a key to be
// passed on compare with this one.
const KeyOutcome PASS{};
const KeyOutcome NOT_READY{Kind::NotReady};

// One row of the two tables below: what goes into resolve_player_key, what must come out, and the
// words that name the row when it fails.
struct KeyCase {
  int code;
  int modifiers;
  bool loading;
  KeyOutcome expected;
  const char* what;
};

// With loading false in each row, this is the table without the gate. Modifiers have to match
// exactly: Ctrl+B runs, Ctrl+Shift+B passes on. Letters count in upper case, and lower case is
// taken only with Ctrl. A digit stands for ten times its value, so '5' gives 50, and with Shift it
// still jumps but is no longer plain.
TEST(PlayerKeyTable, KeysGiveTheirActionsOrPassOn) {
  const KeyCase cases[] = {
      {WXK_SPACE, wxMOD_NONE, false, run(A::TogglePlayPause, true), "Space"},
      {WXK_LEFT, wxMOD_NONE, false, run(A::SeekBackShort, true), "Left"},
      {WXK_RIGHT, wxMOD_NONE, false, run(A::SeekForwardShort, true), "Right"},
      {WXK_UP, wxMOD_NONE, false, run(A::VolumeUp, true), "Up"},
      {WXK_DOWN, wxMOD_NONE, false, run(A::VolumeDown, true), "Down"},
      {WXK_HOME, wxMOD_NONE, false, run(A::Restart, true), "Home"},
      {WXK_ESCAPE, wxMOD_NONE, false, run(A::Close, true), "Esc"},
      {WXK_F1, wxMOD_NONE, false, run(A::TogglePlaybackMode, true), "F1"},
      {WXK_F6, wxMOD_NONE, false, run(A::ShowAudioDevices, true), "F6"},
      {WXK_F11, wxMOD_NONE, false, run(A::ToggleFullscreen, true), "F11"},
      {'M', wxMOD_NONE, false, run(A::ToggleMute, true), "M"},
      {'N', wxMOD_NONE, false, run(A::NextTrack, true), "N"},
      {'P', wxMOD_NONE, false, run(A::PreviousTrack, true), "P"},
      {'I', wxMOD_NONE, false, run(A::ShowVideoInfo, true), "I"},
      {'G', wxMOD_NONE, false, run(A::GoToTime, true), "G"},
      {'C', wxMOD_NONE, false, run(A::ShowComments, true), "C"},
      {'B', wxMOD_NONE, false, run(A::AddBookmark, true), "B"},
      {'R', wxMOD_NONE, false, run(A::ToggleRepeat, true), "R"},
      {'A', wxMOD_NONE, false, run(A::ToggleAutoplay, true), "A"},
      {'S', wxMOD_NONE, false, run(A::ShowStatus, true), "S"},
      {'[', wxMOD_NONE, false, run(A::SpeedDown, true), "["},
      {']', wxMOD_NONE, false, run(A::SpeedUp, true), "]"},
      {'\\', wxMOD_NONE, false, run(A::ResetSpeed, true), "backslash"},
      {'T', wxMOD_NONE, false, run(A::ToggleSubtitleReading, true), "T"},
      {'L', wxMOD_NONE, false, run(A::ShowLyrics, true), "L"},
      {'0', wxMOD_NONE, false, run(A::JumpToPercentage, true, 0), "0"},
      {'5', wxMOD_NONE, false, run(A::JumpToPercentage, true, 50), "5"},
      {'9', wxMOD_NONE, false, run(A::JumpToPercentage, true, 90), "9"},
      {WXK_NUMPAD5, wxMOD_NONE, false, PASS, "keypad 5 is not a digit key"},
      {'b', wxMOD_NONE, false, PASS, "lower-case b without Ctrl"},
      {'X', wxMOD_NONE, false, PASS, "X"},
      {WXK_F6, wxMOD_SHIFT, false, run(A::CycleAudioDevice, false), "Shift+F6"},
      {WXK_LEFT, wxMOD_SHIFT, false, run(A::SeekBackLong, false), "Shift+Left"},
      {WXK_RIGHT, wxMOD_SHIFT, false, run(A::SeekForwardLong, false), "Shift+Right"},
      {'T', wxMOD_SHIFT, false, run(A::CycleSubtitleTrack, false), "Shift+T"},
      {'L', wxMOD_SHIFT, false, PASS, "Shift+L"},
      {WXK_SPACE, wxMOD_SHIFT, false, PASS, "Shift+Space"},
      {'1', wxMOD_SHIFT, false, run(A::JumpToPercentage, true, 10), "a 1 typed with Shift, as on AZERTY"},
      {'T', wxMOD_CONTROL, false, run(A::SelectSubtitleTrack, false), "Ctrl+T"},
      {'B', wxMOD_CONTROL, false, run(A::ShowBookmarks, false), "Ctrl+B"},
      {'b', wxMOD_CONTROL, false, run(A::ShowBookmarks, false), "Ctrl+b"},
      {'Y', wxMOD_CONTROL, false, run(A::OpenOnYoutube, false), "Ctrl+Y"},
      {'y', wxMOD_CONTROL, false, run(A::OpenOnYoutube, false), "Ctrl+y"},
      {'L', wxMOD_CONTROL, false, PASS, "Ctrl+L: the lyrics claim no Ctrl key"},
      {WXK_F6, wxMOD_CONTROL, false, PASS, "Ctrl+F6"},
      {'B', wxMOD_CONTROL | wxMOD_SHIFT, false, PASS, "Ctrl+Shift+B"},
      {'M', wxMOD_ALT, false, PASS, "Alt+M reaches the menu mnemonics"},
      {WXK_SPACE, wxMOD_ALT, false, PASS, "Alt+Space"},
  };
  // EXPECT lets the loop go on after a failure, so one run reports each wrong row, told apart by
  // its text.
  for (const KeyCase& c : cases)
    EXPECT_EQ(resolve_player_key(c.code, c.modifiers, c.loading), c.expected) << c.what;
}

// The gate answers before it matters whether a key has an action: X is refused here, though the
// table above passes it on. Ctrl+F6 shows the other side: the gate lets F6 through with any of the
// modifiers tried, and the lookup behind it then finds nothing to run.
TEST(PlayerKeyTable, WhileLoadingOnlyEscapeAndF6GetThroughAndTheReadersKeysPassSilently) {
  const KeyCase cases[] = {
      {WXK_SPACE, wxMOD_NONE, true, NOT_READY, "Space"},
      {WXK_RIGHT, wxMOD_NONE, true, NOT_READY, "Right"},
      {WXK_RIGHT, wxMOD_SHIFT, true, NOT_READY, "Shift+Right"},
      {'M', wxMOD_NONE, true, NOT_READY, "M"},
      {'5', wxMOD_NONE, true, NOT_READY, "5"},
      {'B', wxMOD_CONTROL, true, NOT_READY, "Ctrl+B"},
      {'X', wxMOD_NONE, true, NOT_READY, "a key of no action"},
      {WXK_ESCAPE, wxMOD_NONE, true, run(A::Close, true), "Esc closes"},
      {WXK_F6, wxMOD_NONE, true, run(A::ShowAudioDevices, true), "F6 opens the device chooser"},
      {WXK_F6, wxMOD_SHIFT, true, run(A::CycleAudioDevice, false), "Shift+F6 switches device"},
      {WXK_F6, wxMOD_CONTROL, true, PASS, "Ctrl+F6 passes the gate and nothing takes it"},
      // Modifier keys alone (Ctrl silences a screen reader), Tab and Alt combinations are the
      // user's, not the player's: they pass on without a word.
      {WXK_CONTROL, wxMOD_CONTROL, true, PASS, "Ctrl alone"},
      {WXK_SHIFT, wxMOD_SHIFT, true, PASS, "Shift alone"},
      {WXK_ALT, wxMOD_ALT, true, PASS, "Alt alone"},
      {WXK_WINDOWS_LEFT, wxMOD_META, true, PASS, "Super alone"},
      {WXK_TAB, wxMOD_NONE, true, PASS, "Tab"},
      {WXK_TAB, wxMOD_SHIFT, true, PASS, "Shift+Tab"},
      {WXK_F10, wxMOD_NONE, true, PASS, "F10, the menu bar's key"},
      {'M', wxMOD_ALT, true, PASS, "Alt+M"},
      {'P', wxMOD_ALT | wxMOD_SHIFT, true, PASS, "Alt+Shift+P"},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(resolve_player_key(c.code, c.modifiers, c.loading), c.expected) << c.what;
}

/// A menu's accelerator text as the key code and modifiers the toolkit reports for it.
std::pair<int, int> key_of(std::string_view text) {
  // Starts with no modifier; each prefix found below adds its bit, so a bare "M" comes back as
  // {'M', wxMOD_NONE}.
  int modifiers = wxMOD_NONE;
  using Prefix = std::pair<std::string_view, int>;
  // Prefixes are tried once each, Ctrl before Shift. "Ctrl+B" loses its first five characters and
  // becomes {'B', wxMOD_CONTROL}. A text written "Shift+Ctrl+B" would keep "Ctrl+B" as its rest
  // and fail the one-character check below.
  for (const auto& [prefix, bit] : {Prefix{"Ctrl+", wxMOD_CONTROL}, Prefix{"Shift+", wxMOD_SHIFT}}) {
    if (text.substr(0, prefix.size()) == prefix) {
      modifiers |= bit;
      text.remove_prefix(prefix.size());
    }
  }
  // The keys are views of string literals, which live as long as the program, so a static map may
  // hold them. A menu that shows another named key needs an entry here.
  static const std::map<std::string_view, int> names = {
      {"Space", WXK_SPACE}, {"Home", WXK_HOME},  {"Right", WXK_RIGHT}, {"Left", WXK_LEFT}, {"Up", WXK_UP},
      {"Down", WXK_DOWN},   {"Esc", WXK_ESCAPE}, {"F1", WXK_F1},       {"F6", WXK_F6},     {"F11", WXK_F11}};
  // Names go first, because "F1" or "Up" would otherwise be taken for its first letter.
  if (auto found = names.find(text); found != names.end()) return {found->second, modifiers};
  // What is left must be a single character. A name the map lacks, say "F9", fails here, but the
  // function still returns, so the remaining menu items are checked as well.
  EXPECT_EQ(text.size(), 1u) << text;
  // The key table lists plain letters in upper case, so the character is raised to match. The cast
  // is needed because toupper is defined only for unsigned char values and EOF, and a plain char
  // may be negative.
  return {std::toupper(static_cast<unsigned char>(text[0])), modifiers};
}

// Goes from the shown text to a key, from the key to an outcome, and compares that outcome's
// action with the item's own. A key changed in the menu but not in the table, or the other way
// round, fails here.
TEST(PlayerKeyTable, EveryMenuShowsTheKeyThatRunsItsAction) {
  std::vector<vt::player::PlayerMenu> menus = vt::player::player_menus();
  // The subtitle and lyrics menus come from functions of their own, so they are added to this
  // local list; without them their keys would go unchecked and the count at the end would fall
  // short.
  menus.push_back(vt::player::subtitle_menu());
  menus.push_back(vt::player::lyrics_menu());
  int with_key = 0;
  for (const auto& menu : menus) {
    for (const auto& item : menu.items) {
      // An item without a label or without a key text promises no key, so it is neither checked
      // nor counted.
      if (item.label_key.empty() || item.accelerator.empty()) continue;
      const auto [code, modifiers] = key_of(item.accelerator);
      const KeyOutcome outcome = resolve_player_key(code, modifiers, false);
      EXPECT_EQ(outcome.kind, Kind::Run) << item.label_key;
      EXPECT_EQ(outcome.action, item.action) << item.label_key << " shows " << item.accelerator;
      ++with_key;
    }
  }
  // Guards against a loop that checks nothing: were the accelerators to vanish, the expectations
  // above would never run and the test would still pass. Adding or removing a menu key means
  // changing this number.
  EXPECT_EQ(with_key, 32) << "every item but add-to-playlist and the three ratings";
}

// evdev key codes: the same keys on every layout, named by what the US layout types there.
constexpr int DIGIT_ROW[] = {19, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // "0", "1" ... "9"
// These are XKB keycodes, which are the kernel's codes plus 8: KEY_MINUS is 12 there and 20 here.
// This key follows the 0 key, 19, at the end of the digit row.
constexpr int MINUS = 20;
constexpr int LEFT_BRACKET = 34;
constexpr int RIGHT_BRACKET = 35;
constexpr int BACKSLASH = 51;
constexpr int KEY_I = 31;
constexpr int KEY_M = 58;
constexpr int KEY_T = 28;
constexpr int SEMICOLON = 47;  // AZERTY: m
constexpr int KEYPAD_5 = 84;
// The same physical key, keycode 84, gives KP_5 with Num Lock on and KP_Begin with it off. Both
// are tried against the digit row at the end of the layout test.
constexpr unsigned KEYSYM_KP_5 = 0xffb5;
constexpr unsigned KEYSYM_KP_BEGIN = 0xff9d;

// The group counts the layouts of the keyboard's list from 0, so in "us,ara" group 1 is Arabic.
// Level and modifiers are set apart on purpose: level 2 with wxMOD_ALTGR is a real AltGr press,
// while level 0 with the same modifiers is Ctrl and Alt held together, which types no third-level
// character.
struct Press {
  int keycode;
  int group;
  int level;  // 0 plain, 1 Shift, 2 AltGr, 3 AltGr and Shift
  int modifiers;
};

/// The real keyboard of `layouts`, compiled once.
const vt::test::XkbKeyboardMap& keyboard(const std::string& layouts) {
  // Keyed by the whole layout list, so "us,ara" and "ara" are two keyboards. The maps stay until
  // the program ends, which keeps the returned references valid.
  static std::map<std::string, std::unique_ptr<vt::test::XkbKeyboardMap>> maps;
  auto& map = maps[layouts];
  // A keyboard that could not be compiled is stored like any other and not tried again, so a
  // caller has to ask ok() before reading keysyms from it.
  if (!map) map = std::make_unique<vt::test::XkbKeyboardMap>(layouts);
  return *map;
}

/// What the player makes of `keysym` typed by a press of `press.keycode` on `map`, which the
/// toolkit reports as `reported`.
KeyOutcome decide(const vt::KeyboardMap& map, const Press& press, unsigned keysym, int reported) {
  // player_key turns the physical press into the code and modifiers the table knows. The keysym
  // and the reported code are passed separately because they can differ, as they do for a second
  // layout or a higher level.
  const vt::player::PlayerKey key =
      vt::player::player_key({reported, press.keycode, keysym, press.modifiers}, map);
  // The translated modifiers go on, not the reported ones. AltGr arrives as Ctrl and Alt, and with
  // those the table would pass the key on instead of changing the speed.
  return resolve_player_key(key.code, key.modifiers, false);
}

/// The same for a key that types a character at `press.level` of `press.group`: the toolkit
/// reports such a key by its first keysym, a letter upper case.
KeyOutcome decide(const vt::test::XkbKeyboardMap& map, const Press& press) {
  // Read at group 0 and level 0 whatever the press says. For the Arabic key of "us,ara" the
  // reported code is therefore still the US ']', while the keysym passed on below is the Arabic
  // letter.
  const unsigned first = map.keysym_at(press.keycode, 0, 0);
  const int reported = first < 0x80 ? std::toupper(static_cast<int>(first)) : static_cast<int>(first);
  return decide(map, press, map.keysym_at(press.keycode, press.group, press.level), reported);
}

TEST(PlayerKeyTable, TheCharacterAPressTypesDecidesOnEveryOfferedLayout) {
  constexpr int PLAIN = wxMOD_NONE;
  constexpr int SHIFT = wxMOD_SHIFT;
  constexpr int ALTGR = wxMOD_ALTGR;  // as the toolkit reports AltGr: Ctrl and Alt
  // Plain is true even for the AZERTY rows pressed with Shift. The first table, given '1' with
  // Shift directly, expects false, so these rows also check that player_key drops a Shift that was
  // only needed to type the digit.
  const auto jump = [](int percent) { return run(A::JumpToPercentage, true, percent); };
  const KeyOutcome speed_down = run(A::SpeedDown, true);
  const KeyOutcome speed_up = run(A::SpeedUp, true);
  const KeyOutcome reset_speed = run(A::ResetSpeed, true);
  // The layouts text is both the list the keyboard is compiled from and the key under which
  // keyboard() keeps it, so rows with the same text share one map.
  struct Case {
    const char* layouts;
    Press press;
    KeyOutcome expected;
    const char* what;
  };
  const Case cases[] = {
      {"fr", {DIGIT_ROW[5], 0, 0, PLAIN}, jump(50), "AZERTY ( key"},
      {"fr", {DIGIT_ROW[5], 0, 2, ALTGR}, speed_down, "AZERTY AltGr+( types ["},
      {"fr", {MINUS, 0, 2, ALTGR}, speed_up, "AZERTY AltGr+) types ]"},
      {"fr", {DIGIT_ROW[8], 0, 2, ALTGR}, reset_speed, "AZERTY AltGr+_ types a backslash"},
      {"fr", {DIGIT_ROW[2], 0, 0, PLAIN}, jump(20), "AZERTY \u00e9 key"},
      {"fr", {DIGIT_ROW[7], 0, 0, PLAIN}, jump(70), "AZERTY \u00e8 key"},
      {"fr", {DIGIT_ROW[9], 0, 0, PLAIN}, jump(90), "AZERTY \u00e7 key"},
      {"fr", {DIGIT_ROW[0], 0, 0, PLAIN}, jump(0), "AZERTY \u00e0 key"},
      {"fr", {DIGIT_ROW[1], 0, 1, SHIFT}, jump(10), "AZERTY Shift+& types 1"},
      {"fr", {DIGIT_ROW[5], 0, 1, SHIFT}, jump(50), "AZERTY Shift+( types 5"},
      {"fr", {RIGHT_BRACKET, 0, 0, PLAIN}, PASS, "AZERTY $"},
      {"fr", {LEFT_BRACKET, 0, 0, PLAIN}, PASS, "AZERTY dead ^"},
      {"fr", {SEMICOLON, 0, 0, PLAIN}, run(A::ToggleMute, true), "AZERTY m"},
      {"fr", {DIGIT_ROW[5], 0, 0, ALTGR}, PASS, "Ctrl+Alt with the ( key, which is no AltGr"},
      {"es", {DIGIT_ROW[8], 0, 2, ALTGR}, speed_down, "Spanish AltGr+8 types ["},
      {"es", {DIGIT_ROW[9], 0, 2, ALTGR}, speed_up, "Spanish AltGr+9 types ]"},
      {"es", {LEFT_BRACKET, 0, 2, ALTGR}, speed_down, "Spanish AltGr with the key beside P types ["},
      {"es", {RIGHT_BRACKET, 0, 2, ALTGR}, speed_up, "Spanish AltGr++ types ]"},
      {"es", {MINUS, 0, 2, ALTGR}, reset_speed, "Spanish AltGr+' types a backslash"},
      {"es", {DIGIT_ROW[8], 0, 0, PLAIN}, jump(80), "Spanish 8"},
      {"es", {RIGHT_BRACKET, 0, 0, PLAIN}, PASS, "Spanish +"},
      {"tr", {DIGIT_ROW[9], 0, 2, ALTGR}, speed_up, "Turkish AltGr+9 types ]"},
      {"tr", {DIGIT_ROW[8], 0, 2, ALTGR}, speed_down, "Turkish AltGr+8 types ["},
      {"tr", {MINUS, 0, 2, ALTGR}, reset_speed, "Turkish AltGr+* types a backslash"},
      {"tr", {DIGIT_ROW[9], 0, 0, PLAIN}, jump(90), "Turkish 9"},
      {"tr", {RIGHT_BRACKET, 0, 0, PLAIN}, PASS, "Turkish \u00fc"},
      {"tr", {KEY_I, 0, 0, PLAIN}, PASS, "Turkish dotless i: the layout types i elsewhere"},
      {"de", {DIGIT_ROW[8], 0, 2, ALTGR}, speed_down, "German AltGr+8 types ["},
      {"de", {DIGIT_ROW[9], 0, 2, ALTGR}, speed_up, "German AltGr+9 types ]"},
      {"de", {MINUS, 0, 2, ALTGR}, reset_speed, "German AltGr+\u00df types a backslash"},
      {"de", {LEFT_BRACKET, 0, 0, PLAIN}, PASS, "German \u00fc"},
      {"de", {BACKSLASH, 0, 2, ALTGR}, PASS, "German AltGr+# types a quotation mark"},
      {"de", {DIGIT_ROW[5], 0, 1, SHIFT}, PASS, "German Shift+5 types %"},
      {"ara", {LEFT_BRACKET, 0, 0, PLAIN}, speed_down, "Arabic jeem on the US [ key"},
      {"ara", {RIGHT_BRACKET, 0, 0, PLAIN}, speed_up, "Arabic dal on the US ] key"},
      {"ara", {LEFT_BRACKET, 0, 2, ALTGR}, speed_down, "Arabic AltGr: tcheh on the US [ key"},
      {"ara", {BACKSLASH, 0, 0, PLAIN}, reset_speed, "Arabic backslash"},
      {"ara", {DIGIT_ROW[5], 0, 0, PLAIN}, jump(50), "Arabic 5"},
      {"ara", {DIGIT_ROW[1], 0, 2, ALTGR}, jump(10), "Arabic AltGr+1 types an Arabic-Indic 1"},
      {"ara", {KEY_M, 0, 0, PLAIN}, run(A::ToggleMute, true), "Arabic letter on the US m key"},
      {"ara", {RIGHT_BRACKET, 0, 1, SHIFT}, PASS, "Arabic Shift with the US ] key types >"},
      {"ara", {KEY_T, 0, 1, SHIFT}, run(A::CycleSubtitleTrack, false), "Arabic Shift with the US t key"},
      {"us,ara", {RIGHT_BRACKET, 1, 0, PLAIN}, speed_up, "us,ara: Arabic dal"},
      {"us,ara", {LEFT_BRACKET, 1, 0, PLAIN}, speed_down, "us,ara: Arabic jeem"},
      {"us,ara", {RIGHT_BRACKET, 0, 0, PLAIN}, speed_up, "us,ara: US ]"},
      {"us,ara", {DIGIT_ROW[1], 0, 1, SHIFT}, PASS, "us,ara: US Shift+1 types !"},
      {"us", {DIGIT_ROW[1], 0, 1, SHIFT}, PASS, "US Shift+1 types !"},
      {"us", {BACKSLASH, 0, 0, PLAIN}, reset_speed, "US backslash"},
  };
  for (const Case& c : cases) {
    const vt::test::XkbKeyboardMap& map = keyboard(c.layouts);
    // An ASSERT, unlike the checks around it: without a compiled keyboard the keysyms would mean
    // nothing. It ends the whole test, so the keypad checks after the loop are reached only when
    // each layout above has compiled.
    ASSERT_TRUE(map.ok()) << c.layouts;
    EXPECT_EQ(decide(map, c.press), c.expected) << c.layouts << ": " << c.what;
  }
  // The numeric keypad is no digit row, with Num Lock on or off.
  for (const char* layouts : {"fr", "ara"}) {
    // Calls the four-argument decide directly, since the toolkit reports a keypad key by a code of
    // its own, WXK_NUMPAD5, and not by the key's first keysym as the shorter form assumes.
    EXPECT_EQ(decide(keyboard(layouts), {KEYPAD_5, 0, 0, PLAIN}, KEYSYM_KP_5, WXK_NUMPAD5), PASS) << layouts;
    EXPECT_EQ(decide(keyboard(layouts), {KEYPAD_5, 0, 0, PLAIN}, KEYSYM_KP_BEGIN, WXK_NUMPAD_BEGIN), PASS)
        << layouts;
  }
}

// Runs the actions without any key, against a player whose journal notes the operation called. The
// two seek steps are set to different values, 7 and 45, so a mix-up of short and long, or of back
// and forward, shows in the recorded number.
TEST(PlayerKeyTable, ActionsReachTheirOperationsWithTheSeekStepsOfTheMoment) {
  vt::test::HeadlessPlayer player;
  auto& hub = *player.hub;
  hub.player_settings().seek_step_short = 7;
  hub.player_settings().seek_step_long = 45;
  // Each row holds an action, the percentage handed over with it, and the one journal line it must
  // leave. Only the jump uses the percentage, hence 30 there and 0 elsewhere.
  const std::vector<std::pair<std::pair<A, int>, std::string>> table = {
      {{A::TogglePlayPause, 0}, "playback_controls.toggle_play_pause()"},
      {{A::SeekBackShort, 0}, "playback_controls.seek_relative(-7)"},
      {{A::SeekForwardShort, 0}, "playback_controls.seek_relative(7)"},
      {{A::SeekBackLong, 0}, "playback_controls.seek_relative(-45)"},
      {{A::SeekForwardLong, 0}, "playback_controls.seek_relative(45)"},
      {{A::VolumeUp, 0}, "playback_controls.change_volume(5)"},
      {{A::VolumeDown, 0}, "playback_controls.change_volume(-5)"},
      {{A::SpeedUp, 0}, "playback_controls.change_speed(0.25)"},
      {{A::SpeedDown, 0}, "playback_controls.change_speed(-0.25)"},
      {{A::ResetSpeed, 0}, "playback_controls.reset_speed()"},
      {{A::JumpToPercentage, 30}, "playback_controls.jump_to_percentage(30)"},
      {{A::Restart, 0}, "playback_controls.restart()"},
      {{A::GoToTime, 0}, "playback_controls.show_go_to_time_dialog()"},
      {{A::ToggleMute, 0}, "playback_controls.toggle_mute()"},
      {{A::NextTrack, 0}, "navigation_controller.play_next_manual()"},
      {{A::PreviousTrack, 0}, "navigation_controller.play_previous_manual()"},
      {{A::ToggleRepeat, 0}, "navigation_controller.toggle_repeat_mode()"},
      {{A::ToggleAutoplay, 0}, "navigation_controller.toggle_autoplay()"},
      {{A::TogglePlaybackMode, 0}, "status_reporter.toggle_playlist_mode()"},
      {{A::ShowStatus, 0}, "status_reporter.speak()"},
      {{A::ShowAudioDevices, 0}, "audio_device_controller.show_dialog()"},
      {{A::CycleAudioDevice, 0}, "audio_device_controller.cycle()"},
      {{A::ShowVideoInfo, 0}, "interaction_controller.show_video_info()"},
      {{A::ShowComments, 0}, "interaction_controller.show_comments()"},
      {{A::AddToPlaylist, 0}, "interaction_controller.add_current_video_to_playlist()"},
      {{A::RateLike, 0}, "interaction_controller.rate_current_video(like)"},
      {{A::RateDislike, 0}, "interaction_controller.rate_current_video(dislike)"},
      {{A::RemoveRating, 0}, "interaction_controller.rate_current_video(none)"},
      {{A::AddBookmark, 0}, "bookmark_controller.add_current()"},
      {{A::ShowBookmarks, 0}, "bookmark_controller.show_dialog()"},
      {{A::OpenOnYoutube, 0}, "event_controller.open_current_video_on_youtube(none)"},
      {{A::ToggleFullscreen, 0}, "view_builder.toggle_fullscreen()"},
      {{A::ToggleSubtitleReading, 0}, "subtitle_manager.toggle_reading()"},
      {{A::CycleSubtitleTrack, 0}, "subtitle_manager.cycle_track()"},
      {{A::SelectSubtitleTrack, 0}, "subtitle_manager.show_track_selector()"},
      {{A::ShowLyrics, 0}, "lyrics_manager.show_lyrics_dialog()"},
  };
  for (const auto& [call, expected] : table) {
    // Emptied before each action, so that the comparison with a one-line list also catches an
    // action that runs twice or sets off a second operation.
    player.journal->clear();
    vt::player::run_player_action(hub, call.first, call.second);
    EXPECT_EQ(player.journal->copy(), std::vector<std::string>{expected});
  }
  // A changed setting counts at the next press.
  hub.player_settings().seek_step_short = 12;
  // The last row's lyrics call is still in the journal; left there, it would make the single-line
  // comparison below fail.
  player.journal->clear();
  vt::player::run_player_action(hub, A::SeekBackShort);
  EXPECT_EQ(player.journal->copy(), std::vector<std::string>{"playback_controls.seek_relative(-12)"});
}

}  // namespace
