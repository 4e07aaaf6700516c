// SPDX-License-Identifier: MIT
// The real program in English, French, Arabic and Turkish on the keyboard each language's users
// type on, set on a desktop of the walk's own (a layout set on a shared display would change the
// keys of every test there). Keys go down by their X key codes, as a user presses them, whatever
// each layout types on them, AltGr as the key code of ISO_Level3_Shift held with the key's: on
// AZERTY, Alt with the "1" and "2" keys (with Shift or not) selects the first and second pages,
// and in the player the "1" and "(" keys jump to 10 % and 50 %, Shift with the "1" key (a 1)
// to 10 %, and AltGr with the "(" and ")" keys ("[" and "]") change the speed and leave the
// position; on Arabic, alone and as the second layout of "us,ara", the keys of Ctrl+D and Alt+F
// download the row and store it as a favourite (Alt+F never runs the Search button, whose Alt
// key the Arabic letter on that key once was), and in the player the keys of "]" and "[" change
// the speed, and on the Help page Alt with the key of ت opens the read-me; on Turkish Q, Alt+i moves the
// focus to the Downloads page's folder field and in the player AltGr+9 ("]") raises the speed. In English and
// French, Alt+L in the player opens the player's own menu, and the main window's shortcuts pressed in the
// player act on no row of the main window (the Data API fake records every rating). A key that
// starts a compose sequence (AZERTY's and Spanish dead keys ^ and ´, the Compose key that the
// options compose:ralt and compose:menu make, Ctrl+Shift+U of the toolkit's Unicode entry)
// pressed where no text is typed changes nothing after it: in the player its menus' Alt keys,
// F10, Esc, the speed keys and Space; on AZERTY in the results list, the Downloads page's
// read-only folder field, a page's button, a question's buttons and the comments list, the Alt
// keys of the window. The search field still composes with the Compose key and the Unicode
// entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/translations.h"
#include "e2e/spoken_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_session.h"
#include "support/c_locale.h"
#include "support/fake_youtube_account.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"
#include "support/ytdlp_stand_in.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::any_line_contains;
using vt::test::joined_lines;
using vt::test::MainRoad;

// X key codes as evdev numbers them: the same keys on every layout.
constexpr int LEFT_ALT = 64;
constexpr int LEFT_SHIFT = 50;
constexpr int LEFT_CTRL = 37;
constexpr int ALTGR = 108;       // ISO_Level3_Shift on the French and Turkish layouts
constexpr int DIGIT_ROW_1 = 10;  // types "1" on the US layout, "&" (and "1" with Shift) on AZERTY
constexpr int DIGIT_ROW_2 = 11;  // "2"; AZERTY: "é"
constexpr int DIGIT_ROW_5 = 14;  // AZERTY: "(", "[" with AltGr
constexpr int DIGIT_ROW_6 = 15;
constexpr int DIGIT_ROW_8 = 17;
constexpr int DIGIT_ROW_9 = 18;    // Turkish Q: "]" with AltGr
constexpr int MINUS_KEY = 20;      // AZERTY: ")", "]" with AltGr
constexpr int LEFT_BRACKET = 34;   // Arabic: ج
constexpr int RIGHT_BRACKET = 35;  // Arabic: د
constexpr int KEY_D = 40;          // US d; Arabic ي
constexpr int KEY_F = 41;          // US f; Arabic ب
constexpr int KEY_J = 44;          // US j; Arabic ت
constexpr int KEY_L = 46;          // US l; Arabic م
constexpr int KEY_R = 27;          // US r; Arabic ق
constexpr int KEY_QUOTE = 48;      // US '; Arabic ط
constexpr int RETURN = 36;
constexpr int SPACE = 65;
constexpr int ESCAPE = 9;
constexpr int F10 = 76;
constexpr int TURKISH_I = 48;   // US '; Turkish Q: i
constexpr int RIGHT_ALT = 108;  // the Compose key with compose:ralt
constexpr int MENU_KEY = 135;   // the Compose key with compose:menu
constexpr int KEY_E = 26;
constexpr int KEY_U = 30;

/// The program in `language` on a desktop whose keyboard is `layouts`, group `group` active.
class KeyboardLayoutWalk : public vt::test::SpokenRoadTest {
 protected:
  /// Stores the language, sets the keyboard (with the XKB `options`) and starts the program;
  /// false with a failure recorded when a step failed.
  ::testing::AssertionResult start(const std::string& language, const std::string& layouts, int group = 0,
                                   const std::string& options = {}) {
    if (!desktop_.ok()) return ::testing::AssertionFailure() << desktop_.error();
    if (!texts_.load_language(language))
      return ::testing::AssertionFailure() << "no catalogue of " << language;
    vt::RegistryConfig stored("Vellumtide");
    if (!stored.Write("Language", language))
      return ::testing::AssertionFailure() << "the language was not stored";
    stored.Flush();
    if (const std::string why = desktop_.set_keyboard_layouts(layouts, options); !why.empty())
      return ::testing::AssertionFailure() << why;
    group_ = group;
    program_ = std::make_unique<vt::test::WindowProgram>(desktop_, MainRoad::program_path());
    session_ = std::make_unique<vt::test::AtspiSession>(*program_);
    if (!session_->ok()) return ::testing::AssertionFailure() << session_->error();
    (void)session_->open_window(title_);
    if (!session_->ok())
      return ::testing::AssertionFailure() << session_->error() << "\n" << road_.error_log();
    // The group a user switched to stays until switched again.
    if (!session_->press_hardware_keys(title_, {}, group_))
      return ::testing::AssertionFailure() << session_->error();
    const std::string ready = text("app_ready", {{"app_name", "Vellumtide"}});
    if (!any_line_contains(wait_spoken(ready, 0), 0, ready))
      return ::testing::AssertionFailure() << "never said \"" << ready << "\"\n" << road_.error_log();
    return ::testing::AssertionSuccess();
  }

  /// Reads the program's texts (the road's search and play among them) in `language` from now
  /// on, as the program speaks; English again once the test ends.
  ::testing::AssertionResult speak_as_program(const std::string& language) {
    if (!vt::set_language(language)) return ::testing::AssertionFailure() << "no texts in " << language;
    own_language_ = true;
    return ::testing::AssertionSuccess();
  }
  void TearDown() override {
    if (own_language_) (void)vt::set_language("en");
  }

  std::string text(std::string_view key, const vt::FormatArgs& values = {}) const {
    return texts_.get(key, values);
  }
  /// What the player says for a jump to `percent` of the road's clip.
  std::string position_text(int percent) const {
    return text("player_position", {{"position", std::to_string(percent) + "%"}, {"duration", "100%"}});
  }
  /// What the player says for the speed `value`, with the language's decimal separator.
  std::string speed_text(double value) const {
    std::string number = vt::decimal_text(value, 2);
    if (const std::size_t point = number.find('.'); point != std::string::npos)
      number.replace(point, 1, text("number_decimal_separator"));
    return text("speed_set", {{"speed", number}});
  }

  /// Plays the first row of the search the keys of `search` typed in the main window: the
  /// player window's title, or "" with a failure recorded.
  std::string play_searched(const std::vector<std::vector<int>>& search) {
    if (auto pressed = press_keys(title_, search); !pressed) {
      ADD_FAILURE() << pressed.message();
      return {};
    }
    if (auto rows = wait_for_rows(); !rows) {
      ADD_FAILURE() << rows.message();
      return {};
    }
    const std::size_t mark = speech_.spoken().size();
    if (auto pressed = press_keys(title_, {{RETURN}}); !pressed) {
      ADD_FAILURE() << pressed.message();
      return {};
    }
    const vt::test::RoadVideo& video = MainRoad::videos()[0];
    const std::string player = vt::test::wait_for_window_titled(*session_, video.title, title_);
    const std::string playing = text("playing", {{"title", video.title}});
    if (player.empty() || !session_->wait_until_active(player) ||
        !any_line_contains(wait_spoken(playing, mark), mark, playing)) {
      ADD_FAILURE() << "no player playing " << video.title << " " << session_->error() << "\n"
                    << joined_lines(speech_.spoken()) << road_.error_log();
      return {};
    }
    return player;
  }

  /// Presses `chords` (X key codes) in the window titled `window`.
  ::testing::AssertionResult press_keys(const std::string& window,
                                        const std::vector<std::vector<int>>& chords) {
    if (session_->press_hardware_keys(window, chords, group_)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << session_->error();
  }

  /// Presses `chords` and waits until `said` is heard; false with what was heard instead.
  ::testing::AssertionResult press_and_hear(const std::string& window,
                                            const std::vector<std::vector<int>>& chords,
                                            const std::string& said) {
    const std::size_t mark = speech_.spoken().size();
    if (auto pressed = press_keys(window, chords); !pressed) return pressed;
    const auto heard = wait_spoken(said, mark);
    if (any_line_contains(heard, mark, said)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not heard: " << said << "\n"
                                         << joined_lines(heard) << road_.error_log();
  }

  /// Waits until the search's three rows are listed and the first of them is focused.
  ::testing::AssertionResult wait_for_rows() {
    const vt::Record results =
        vt::test::wait_for_table(*session_, text("accessible_search_results"), vt::test::search_rows_listed);
    if (vt::test::search_rows_listed(results)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no results with the first row focused: " << results.dump() << "\n"
           << road_.error_log();
  }

  /// Alt+F4 from the main window; the program must end cleanly.
  ::testing::AssertionResult close() {
    if (!session_->press(title_, {"alt+F4"})) return ::testing::AssertionFailure() << session_->error();
    const auto status = program_->wait_for_exit(30s);
    if (!status) return ::testing::AssertionFailure() << "the program did not end\n" << road_.error_log();
    if (*status != 0) return ::testing::AssertionFailure() << "exit status " << *status << road_.error_log();
    return ::testing::AssertionSuccess();
  }

  vt::test::TestDesktop desktop_;
  std::unique_ptr<vt::test::WindowProgram> program_;
  std::unique_ptr<vt::test::AtspiSession> session_;
  vt::Translator texts_{vt::Translator::default_layout()};
  int group_ = 0;
  bool own_language_ = false;
};

TEST_F(KeyboardLayoutWalk, AzertyDigitKeysSelectThePagesAndJumpInThePlayer) {
  ASSERT_TRUE(start("fr", "fr"));
  struct Step {
    std::vector<int> chord;
    int page;
  };
  const Step steps[] = {
      {{LEFT_ALT, DIGIT_ROW_2}, 2},
      {{LEFT_ALT, DIGIT_ROW_1}, 1},
      {{LEFT_ALT, LEFT_SHIFT, DIGIT_ROW_2}, 2},
      {{LEFT_ALT, LEFT_SHIFT, DIGIT_ROW_1}, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("keys " + std::to_string(step.chord.back()) + " with " +
                 std::to_string(step.chord.size() - 1) + " modifiers");
    ASSERT_TRUE(press_keys(title_, {step.chord}));
    EXPECT_TRUE(session_->wait_for_page(title_, step.page, 20s)) << session_->error();
  }

  // The road's search and play read the program's texts in the test's own language.
  ASSERT_TRUE(speak_as_program("fr"));
  const std::string player = play_first(*session_);
  ASSERT_FALSE(player.empty());
  EXPECT_TRUE(press_and_hear(player, {{DIGIT_ROW_1}}, position_text(10)));
  EXPECT_TRUE(press_and_hear(player, {{DIGIT_ROW_5}}, position_text(50)));
  // Shift with the "1" key types a 1, as a French user types digits.
  EXPECT_TRUE(press_and_hear(player, {{LEFT_SHIFT, DIGIT_ROW_1}}, position_text(10)));
  // AltGr with the "(" and ")" keys types "[" and "]": slower, faster, and the position stays.
  const std::size_t mark = speech_.spoken().size();
  EXPECT_TRUE(press_and_hear(player, {{ALTGR, DIGIT_ROW_5}}, speed_text(0.75)));
  EXPECT_TRUE(press_and_hear(player, {{ALTGR, MINUS_KEY}}, speed_text(1.0)));
  EXPECT_FALSE(any_line_contains(speech_.spoken(), mark, position_text(50)))
      << joined_lines(speech_.spoken());
  EXPECT_TRUE(close_from_player(*program_, *session_, player));
}

/// The Arabic (101) layout alone, and as the second of "us,ara" with Arabic active.
class ArabicKeyboardWalk : public KeyboardLayoutWalk,
                           public ::testing::WithParamInterface<std::pair<std::string, int>> {};

TEST_P(ArabicKeyboardWalk, TheKeysOfCtrlDAndAltFDownloadAndStoreTheFavorite) {
  vt::test::YtdlpStandIn ytdlp(road_.ytdlp_path());
  ASSERT_TRUE(start("ar", GetParam().first, GetParam().second));
  // Searched for as an Arabic user does, by the keys of Ctrl+L and of "قطط" (cats). Latin letters
  // typed by name on a layout without them go through a key remapped for each letter, which the
  // program may read before it has the new map: letters were lost.
  const std::string query = "قطط";
  ASSERT_TRUE(press_keys(title_, {{LEFT_CTRL, KEY_L}, {KEY_R}, {KEY_QUOTE}, {KEY_QUOTE}, {RETURN}}));
  ASSERT_TRUE(wait_for_rows());
  // The search's own "Searching for" may reach the speech log after its rows are focused: it is
  // heard before the mark, so that one heard after it can only be a search the keys ran.
  const std::string searching = vt::test::as_spoken(text("searching_for", {{"query", query}}));
  ASSERT_TRUE(any_line_contains(wait_spoken(searching, 0), 0, searching)) << joined_lines(speech_.spoken());
  const vt::test::RoadVideo& video = MainRoad::videos()[0];
  const std::size_t mark = speech_.spoken().size();

  EXPECT_TRUE(press_and_hear(title_, {{LEFT_ALT, KEY_F}}, text("fav_added", {{"title", video.title}})));
  // The stand-in's download ends at once: its end is heard, which may cut off "added".
  EXPECT_TRUE(
      press_and_hear(title_, {{LEFT_CTRL, KEY_D}}, text("dl_complete_title", {{"title", video.title}})));
  // Alt+F stored the favourite and nothing else: no search ran (the Search button's Alt key).
  EXPECT_FALSE(any_line_contains(speech_.spoken(), mark, searching)) << joined_lines(speech_.spoken());
  ASSERT_TRUE(close());

  vt::persistence::DataManager data;
  const std::vector<vt::Record> favorites = data.get_all_favorites();
  ASSERT_EQ(favorites.size(), 1u);
  EXPECT_EQ(favorites.front().value("id", ""), video.id);
  const std::vector<vt::test::YtdlpStandIn::Call> calls = ytdlp.calls();
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                          [&](const vt::test::YtdlpStandIn::Call& call) {
                            return std::any_of(call.args.begin(), call.args.end(),
                                               [&](const std::string& arg) {
                                                 return arg.find(video.id) != std::string::npos;
                                               });
                          }))
      << "no download of " << video.id;
}

TEST_P(ArabicKeyboardWalk, TheKeysOfTheSquareBracketsChangeTheSpeedInThePlayer) {
  ASSERT_TRUE(start("ar", GetParam().first, GetParam().second));
  const std::string player = play_searched({{LEFT_CTRL, KEY_L}, {KEY_R}, {KEY_QUOTE}, {KEY_QUOTE}, {RETURN}});
  ASSERT_FALSE(player.empty());
  // The layout types د and ج there: the keys mean what the US layout types on them.
  EXPECT_TRUE(press_and_hear(player, {{RIGHT_BRACKET}}, speed_text(1.25)));
  EXPECT_TRUE(press_and_hear(player, {{LEFT_BRACKET}}, speed_text(1.0)));
  EXPECT_TRUE(close_from_player(*program_, *session_, player));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ArabicKeyboardWalk,
                         ::testing::Values(std::pair<std::string, int>{"ara", 0},
                                           std::pair<std::string, int>{"us,ara", 1}),
                         [](const ::testing::TestParamInfo<std::pair<std::string, int>>& info) {
                           return info.param.second == 0 ? std::string("ArabicAlone")
                                                         : std::string("ArabicAfterUs");
                         });

TEST_F(KeyboardLayoutWalk, ArabicAltKeyOfTheReadMeButtonOpensTheReadMe) {
  // A desktop that opens files with this xdg-open, which notes what it is asked to open.
  vt::test::TempDir opener;
  const auto opened = opener.path() / "opened";
  const auto script =
      opener.write_file("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  vt::test::ScopedEnv with_opener("PATH",
                                  (opener.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  ASSERT_TRUE(start("ar", "ara"));
  ASSERT_TRUE(press_keys(title_, {{LEFT_ALT, DIGIT_ROW_8}}));
  ASSERT_TRUE(session_->wait_for_page(title_, 8, 20s)) << session_->error();
  // Its letters were all taken by the frame's keys and the other buttons: it takes ت.
  const std::vector<AccessibleNode> nodes = session_->tree(title_);
  const AccessibleNode* readme = vt::test::find_node(nodes, "push button", text("help_open_readme"));
  ASSERT_NE(readme, nullptr) << vt::test::describe(nodes);
  EXPECT_EQ(readme->key_binding, "<Alt>Arabic_teh") << vt::test::describe(*readme);
  // The key opens the read-me, once, and nothing else: no other button's key or frame shortcut.
  const std::string said = text("help_opened_item", {{"item", text("help_item_readme")}});
  EXPECT_TRUE(press_and_hear(title_, {{LEFT_ALT, KEY_J}}, said));
  for (int i = 0; i < 100 && !std::filesystem::exists(opened); ++i) std::this_thread::sleep_for(50ms);
  const std::string asked = vt::test::read_file(opened);
  EXPECT_NE(asked.find("README.ar.md"), std::string::npos) << asked;
  EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 1) << asked;
  EXPECT_TRUE(close());
}

TEST_F(KeyboardLayoutWalk, TurkishAltIReachesTheDownloadFolderField) {
  // Under a Turkish C locale, as a Turkish desktop has: there İ lower-cases to a plain i.
  vt::test::ScopedCLocale turkish("tr_TR.UTF-8");
  ASSERT_TRUE(turkish.ok()) << turkish.error();
  vt::test::ScopedEnv all("LC_ALL", std::string("tr_TR.UTF-8"));
  ASSERT_TRUE(start("tr", "tr"));
  ASSERT_TRUE(press_keys(title_, {{LEFT_ALT, DIGIT_ROW_6}}));
  ASSERT_TRUE(session_->wait_for_page(title_, 6, 20s)) << session_->error();
  // The page opens on the field: the key is pressed from the next control.
  const std::string field = text("dl_current_path");
  const auto in_field = [&](const AccessibleNode& node) { return node.role == "text" && node.name == field; };
  ASSERT_TRUE(session_->press(title_, {"Tab"})) << session_->error();
  const auto away =
      session_->wait_for_focus([&](const AccessibleNode& node) { return !in_field(node); }, 20s);
  ASSERT_TRUE(away && !in_field(*away)) << vt::test::describe(session_->tree(title_));
  ASSERT_TRUE(press_keys(title_, {{LEFT_ALT, TURKISH_I}}));
  const auto focus = session_->wait_for_focus(in_field, 20s);
  EXPECT_TRUE(focus && in_field(*focus))
      << (focus ? vt::test::describe(*focus) : std::string("no focus")) << "\n"
      << vt::test::describe(session_->tree(title_));
  EXPECT_TRUE(close());
}

TEST_F(KeyboardLayoutWalk, TurkishAltGrNineRaisesTheSpeedAndLeavesThePosition) {
  vt::test::ScopedCLocale turkish("tr_TR.UTF-8");
  ASSERT_TRUE(turkish.ok()) << turkish.error();
  vt::test::ScopedEnv all("LC_ALL", std::string("tr_TR.UTF-8"));
  ASSERT_TRUE(start("tr", "tr"));
  // Searched by the keys of Ctrl+L and of "otters", which Turkish Q has where the US layout does.
  const std::string player =
      play_searched({{LEFT_CTRL, KEY_L}, {32}, {28}, {28}, {26}, {KEY_R}, {39}, {RETURN}});
  ASSERT_FALSE(player.empty());
  const std::size_t mark = speech_.spoken().size();
  EXPECT_TRUE(press_and_hear(player, {{ALTGR, DIGIT_ROW_9}}, speed_text(1.25)));
  EXPECT_FALSE(any_line_contains(speech_.spoken(), mark, position_text(90)))
      << joined_lines(speech_.spoken());
  EXPECT_TRUE(close_from_player(*program_, *session_, player));
}

/// English on the US layout and French on AZERTY.
class PlayerAltKeysWalk : public KeyboardLayoutWalk,
                          public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(PlayerAltKeysWalk, AltLOpensThePlayersMenuAndNoShortcutActsOnTheMainWindowsRow) {
  const auto& [language, layout] = GetParam();
  ASSERT_TRUE(start(language, layout));
  ASSERT_TRUE(speak_as_program(language));
  const std::string player = play_first(*session_);
  ASSERT_FALSE(player.empty());
  // Paused, so that no end of the clip moves on to the next video meanwhile.
  ASSERT_TRUE(press_and_hear(player, {{SPACE}}, text("player_paused")));
  // The main window's selected row is another one than the video playing.
  ASSERT_TRUE(session_->press(title_, {"Down"})) << session_->error();
  const vt::Record results =
      vt::test::wait_for_table(*session_, text("accessible_search_results"),
                               [](const vt::Record& t) { return t.value("focused_row", -1) == 1; });
  ASSERT_EQ(results.value("focused_row", -1), 1) << results.dump();

  // Alt+L is the Alt key of the player's Lyrics menu in English, its Playback menu in French:
  // the menu opens on its first item (GTK marks an open menu and its item selected).
  const std::string menu = text(language == "fr" ? "menu_playback" : "menu_lyrics");
  const std::string first_item = text(language == "fr" ? "menu_play_pause" : "menu_show_lyrics");
  ASSERT_TRUE(session_->press(player, {"alt+l"})) << session_->error();
  const auto opened = [&] {
    const std::vector<AccessibleNode> nodes = session_->tree(player);
    const AccessibleNode* title = vt::test::find_node(nodes, "menu", menu);
    const AccessibleNode* item = vt::test::find_node(nodes, "menu item", first_item);
    return title != nullptr && item != nullptr && title->has_state("selected") && item->has_state("selected");
  };
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!opened() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(opened()) << menu << " not open\n" << vt::test::describe(session_->tree(player));
  // Esc closes the menu, and the player's keys are the player's again.
  ASSERT_TRUE(session_->press(player, {"Escape"})) << session_->error();

  // The main window's other shortcuts for a row and a page, pressed in the player; then a key
  // of the player's, heard once every key before it was handled.
  const std::size_t mark = speech_.spoken().size();
  ASSERT_TRUE(session_->press(player, {"alt+d", "alt+u", "alt+f", "ctrl+d", "ctrl+q", "alt+2"}))
      << session_->error();
  ASSERT_TRUE(session_->press(player, {"Up"})) << session_->error();
  const std::string volume = text("volume_set", {{"volume", ""}});
  EXPECT_TRUE(any_line_contains(wait_spoken(volume, mark), mark, volume)) << joined_lines(speech_.spoken());
  const vt::test::RoadVideo& selected = MainRoad::videos()[1];
  EXPECT_FALSE(any_line_contains(speech_.spoken(), mark, selected.title)) << joined_lines(speech_.spoken());
  EXPECT_TRUE(session_->wait_for_page(title_, 1, 5s)) << "Alt+2 left the main window's page alone";
  EXPECT_TRUE(close_from_player(*program_, *session_, player));

  EXPECT_EQ(road_.api().requests_to("POST", "videos/rate").size(), 0u) << "no rating of any row";
  vt::persistence::DataManager data;
  EXPECT_EQ(data.get_all_favorites().size(), 0u);
  for (const std::string& call : road_.ytdlp_calls()) {
    EXPECT_EQ(call.find(selected.id), std::string::npos) << "no download of the selected row: " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, PlayerAltKeysWalk,
                         ::testing::Values(std::pair<std::string, std::string>{"en", "us"},
                                           std::pair<std::string, std::string>{"fr", "fr"}),
                         [](const ::testing::TestParamInfo<std::pair<std::string, std::string>>& info) {
                           return info.param.first == "fr" ? std::string("FrenchAzerty")
                                                           : std::string("EnglishUs");
                         });

/// A key that starts a compose sequence of the toolkit's input method, pressed where the user
/// types no text.
struct ComposeKeyCase {
  std::string name;
  std::string language;
  std::string layout;
  std::string options;              // XKB options ("compose:ralt")
  std::vector<int> start;           // the X key codes of the key (a chord for Ctrl+Shift+U)
  int key_m;                        // the key code of M on the layout
  std::string second_menu;          // the key of a second menu opened by Alt+L ("" for none)
  std::vector<int> slower, faster;  // the chords that type "[" and "]"
};

void PrintTo(const ComposeKeyCase& c, std::ostream* out) { *out << c.name; }

class ComposeKeyWalk : public KeyboardLayoutWalk, public ::testing::WithParamInterface<ComposeKeyCase> {
 protected:
  /// Whether the menu titled `menu` of the window `window` is open: its title and one of its
  /// items selected, as GTK marks an open menu.
  bool menu_open(const std::string& window, const std::string& menu) {
    const std::vector<AccessibleNode> nodes = session_->tree(window);
    const AccessibleNode* title = vt::test::find_node(nodes, "menu", menu);
    if (title == nullptr || !title->has_state("selected")) return false;
    return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
      return node.role == "menu item" && node.has_state("selected") &&
             node.path.rfind(title->path + "/", 0) == 0;
    });
  }
  /// Whether the menu bar of `window` has `menu` selected (F10: a title selected, none open).
  bool title_selected(const std::string& window, const std::string& menu) {
    const std::vector<AccessibleNode> nodes = session_->tree(window);
    const AccessibleNode* title = vt::test::find_node(nodes, "menu", menu);
    return title != nullptr && title->has_state("selected");
  }
  bool no_menu_selected(const std::string& window) {
    const std::vector<AccessibleNode> nodes = session_->tree(window);
    return !nodes.empty() && std::none_of(nodes.begin(), nodes.end(), [](const AccessibleNode& node) {
      return (node.role == "menu" || node.role == "menu item") && node.has_state("selected");
    });
  }
  ::testing::AssertionResult eventually(const std::function<bool()>& holds, const std::string& what,
                                        const std::string& window) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!holds() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    if (holds()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << "\n" << vt::test::describe(session_->tree(window));
  }
};

TEST_P(ComposeKeyWalk, AKeyThatComposesInThePlayerLeavesItsMenusAndKeysAsTheyWere) {
  const ComposeKeyCase& c = GetParam();
  ASSERT_TRUE(start(c.language, c.layout, 0, c.options));
  ASSERT_TRUE(speak_as_program(c.language));
  const std::string player = play_first(*session_);
  ASSERT_FALSE(player.empty());
  ASSERT_TRUE(press_and_hear(player, {{SPACE}}, text("player_paused")));

  const std::string media = text("menu_media");
  ASSERT_TRUE(press_keys(player, {c.start}));
  ASSERT_TRUE(press_keys(player, {{LEFT_ALT, c.key_m}}));
  EXPECT_TRUE(eventually([&] { return menu_open(player, media); }, media + " not open", player));
  // Esc leaves the menu, and only the menu.
  ASSERT_TRUE(press_keys(player, {{ESCAPE}}));
  EXPECT_TRUE(eventually([&] { return no_menu_selected(player); }, "a menu still selected", player));
  EXPECT_TRUE(session_->wait_until_active(player, 5s)) << "the player closed: " << session_->error();

  if (!c.second_menu.empty()) {
    ASSERT_TRUE(press_keys(player, {c.start, {LEFT_ALT, KEY_L}}));
    const std::string second = text(c.second_menu);
    EXPECT_TRUE(eventually([&] { return menu_open(player, second); }, second + " not open", player));
    ASSERT_TRUE(press_keys(player, {{ESCAPE}}));
    EXPECT_TRUE(eventually([&] { return no_menu_selected(player); }, "a menu still selected", player));
  }
  ASSERT_TRUE(press_keys(player, {c.start, {F10}}));
  EXPECT_TRUE(eventually([&] { return title_selected(player, media); }, "F10 selected no title", player));
  ASSERT_TRUE(press_keys(player, {{ESCAPE}}));
  EXPECT_TRUE(eventually([&] { return no_menu_selected(player); }, "a menu still selected", player));
  EXPECT_TRUE(session_->wait_until_active(player, 5s)) << "the player closed: " << session_->error();

  // After the key the player's own keys act once each.
  ASSERT_TRUE(press_keys(player, {c.start}));
  const std::size_t mark = speech_.spoken().size();
  EXPECT_TRUE(press_and_hear(player, {c.slower}, speed_text(0.75)));
  EXPECT_TRUE(press_and_hear(player, {c.faster}, speed_text(1.0)));
  EXPECT_TRUE(press_and_hear(player, {{SPACE}}, text("player_resumed")));
  std::this_thread::sleep_for(1s);
  const std::vector<std::string> heard = speech_.spoken();
  for (const std::string& said : {speed_text(0.75), speed_text(1.0)}) {
    EXPECT_EQ(std::count_if(heard.begin() + static_cast<std::ptrdiff_t>(mark), heard.end(),
                            [&](const std::string& line) { return line.find(said) != std::string::npos; }),
              1)
        << said << "\n"
        << joined_lines(heard);
  }
  EXPECT_TRUE(close_from_player(*program_, *session_, player));
}

/// The Alt key `node` answers: its binding ("<Alt>c"), or the key a list says after its name
/// ("Téléchargements Alt+c"); "" when none.
std::string alt_key_of(const AccessibleNode& node) {
  if (node.key_binding.rfind("<Alt>", 0) == 0) return node.key_binding.substr(5);
  const std::size_t at = node.name.rfind(" Alt+");
  return at == std::string::npos ? std::string() : node.name.substr(at + 5);
}

TEST_F(ComposeKeyWalk, ADeadKeyInTheListsFieldsButtonsAndDialogsLeavesTheirAltKeysWorking) {
  {
    // A session, which a question asks before deleting.
    vt::persistence::DataManager data;
    ASSERT_TRUE(data.save_playback_session("Soir", vt::Record{{"current", vt::Record{{"title", "Soir"}}}}));
    data.shutdown();
  }
  road_.api().serve_account().add_video(
      vt::test::FakeVideo{MainRoad::videos()[0].id, MainRoad::videos()[0].title});
  (void)road_.api().serve_account().add_comment_thread(MainRoad::videos()[0].id, "heron", "Les loutres",
                                                       {"Oui"});
  ASSERT_TRUE(start("fr", "fr"));
  ASSERT_TRUE(speak_as_program("fr"));
  constexpr int CIRCUMFLEX = 34;

  // In `window`, the dead key, then the Alt key of the node `target` picks: the focus moves to
  // it (into its rows, for a list).
  const auto dead_key_then_alt_key = [&](const std::string& window, const std::string& what,
                                         const std::function<bool(const AccessibleNode&)>& target) {
    SCOPED_TRACE(what);
    const std::vector<AccessibleNode> nodes = session_->tree(window);
    const auto found = std::find_if(nodes.begin(), nodes.end(), target);
    ASSERT_NE(found, nodes.end()) << vt::test::describe(nodes);
    const std::string key = alt_key_of(*found);
    ASSERT_FALSE(key.empty()) << vt::test::describe(*found);
    ASSERT_TRUE(press_keys(window, {{CIRCUMFLEX}}));
    ASSERT_TRUE(session_->press(window, {"alt+" + key})) << session_->error();
    const std::string path = found->path;
    const auto focus = session_->wait_for_focus(
        [&](const AccessibleNode& node) { return node.path.rfind(path, 0) == 0; }, 20s);
    EXPECT_TRUE(focus && focus->path.rfind(path, 0) == 0)
        << "Alt+" << key << " after the dead key left the focus on "
        << (focus ? vt::test::describe(*focus) : std::string("nothing"));
  };
  const auto named = [](std::string role, std::string name) {
    return [role, name](const AccessibleNode& node) { return node.role == role && node.name == name; };
  };
  const auto list_of = [](std::string name) {
    return [name](const AccessibleNode& node) {
      return node.role == "table" && node.name.rfind(name + " Alt+", 0) == 0;
    };
  };

  // The Search page's list of results, then the search field's label.
  ASSERT_TRUE(session_->press(title_, {"ctrl+l", "o", "t", "t", "e", "r", "s", "Return"}))
      << session_->error();
  ASSERT_TRUE(wait_for_rows());
  dead_key_then_alt_key(title_, "the results", named("text", text("lbl_search_term")));

  // The Downloads page opens on its folder, a field that cannot be changed: then its list.
  ASSERT_TRUE(press_keys(title_, {{LEFT_ALT, DIGIT_ROW_6}}));
  ASSERT_TRUE(session_->wait_for_page(title_, 6, 20s)) << session_->error();
  ASSERT_TRUE(session_->wait_for_focus(named("text", text("dl_current_path")), 20s)) << session_->error();
  dead_key_then_alt_key(title_, "the download folder", list_of(text("accessible_downloads_list")));

  // The Sessions page's buttons, then its list.
  ASSERT_TRUE(press_keys(title_, {{LEFT_ALT, DIGIT_ROW_5}}));
  ASSERT_TRUE(session_->wait_for_page(title_, 5, 20s)) << session_->error();
  (void)vt::test::wait_for_table(
      *session_,
      vt::test::find_node_with_key(session_->tree(title_), "table", text("accessible_sessions_list"))->name,
      [](const vt::Record& t) { return t.value("rows", 0) == 1; });
  ASSERT_TRUE(session_->press(title_, {"Tab"})) << session_->error();
  ASSERT_TRUE(session_->wait_for_focus([](const AccessibleNode& n) { return n.role == "push button"; }, 20s));
  dead_key_then_alt_key(title_, "a button of the page", list_of(text("accessible_sessions_list")));

  // A question's buttons: its No, by its Alt key, keeps the session.
  const std::string question = text("sessions_delete_title");
  ASSERT_TRUE(session_->press(title_, {"Delete"})) << session_->error();
  ASSERT_TRUE(session_->wait_for_window(question)) << session_->error();
  ASSERT_TRUE(session_->focus_on(question, "push button", text("stock_button_no")).has_value());
  {
    const std::vector<AccessibleNode> nodes = session_->tree(question);
    const AccessibleNode* no = vt::test::find_node(nodes, "push button", text("stock_button_no"));
    ASSERT_NE(no, nullptr) << vt::test::describe(nodes);
    ASSERT_FALSE(alt_key_of(*no).empty()) << vt::test::describe(*no);
    ASSERT_TRUE(press_keys(question, {{CIRCUMFLEX}}));
    ASSERT_TRUE(session_->press(question, {"alt+" + alt_key_of(*no)})) << session_->error();
    EXPECT_TRUE(session_->wait_until_active(title_)) << "the question's No did not answer";
  }
  vt::persistence::DataManager stored;
  EXPECT_EQ(stored.get_playback_sessions().size(), 1u);
  stored.shutdown();

  // The comments of the video playing: from their list, the Alt key of Add comment.
  const std::string player = play_first(*session_);
  ASSERT_FALSE(player.empty());
  ASSERT_TRUE(press_and_hear(player, {{SPACE}}, text("player_paused")));
  const std::string comments = text("dlg_comments_title", {{"title", MainRoad::videos()[0].title}});
  ASSERT_TRUE(session_->press(player, {"c"})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(comments)) << session_->error();
  ASSERT_TRUE(session_->wait_for_focus(
      [](const AccessibleNode& n) {
        return n.role == "table" || n.role == "table cell" || n.role == "tree table";
      },
      20s));
  {
    const std::vector<AccessibleNode> nodes = session_->tree(comments);
    const AccessibleNode* add = vt::test::find_node(nodes, "push button", text("comments_add_comment"));
    ASSERT_NE(add, nullptr) << vt::test::describe(nodes);
    ASSERT_TRUE(press_keys(comments, {{CIRCUMFLEX}}));
    ASSERT_TRUE(session_->press(comments, {"alt+" + alt_key_of(*add)})) << session_->error();
    EXPECT_TRUE(session_->wait_until_active(text("comments_add_comment"))) << "Add comment did not open";
    ASSERT_TRUE(session_->press(text("comments_add_comment"), {"Escape"})) << session_->error();
  }
  ASSERT_TRUE(session_->wait_until_active(comments)) << session_->error();
  ASSERT_TRUE(session_->press(comments, {"Escape"})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(player)) << session_->error();
  EXPECT_TRUE(close_from_player(*program_, *session_, player));
}

TEST_F(ComposeKeyWalk, TheSearchFieldStillComposesWithTheComposeKeyAndTheUnicodeEntry) {
  ASSERT_TRUE(start("en", "us", 0, "compose:ralt"));
  const std::string field = text("lbl_search_term");
  const auto search_field = [&](const AccessibleNode& node) {
    return node.role == "text" && node.name == field;
  };
  ASSERT_TRUE(press_keys(title_, {{LEFT_CTRL, KEY_L}}));
  ASSERT_TRUE(session_->wait_for_focus(search_field, 20s)) << session_->error();
  const auto field_reads = [&](const std::string& wanted) {
    return eventually(
        [&] {
          const std::vector<AccessibleNode> nodes = session_->tree(title_);
          const auto found = std::find_if(nodes.begin(), nodes.end(), search_field);
          return found != nodes.end() && found->text == wanted;
        },
        "the search field does not read " + wanted, title_);
  };
  // Compose, ' and e give é; Ctrl+Shift+U, e, 9 and Space give U+00E9 again.
  ASSERT_TRUE(press_keys(title_, {{RIGHT_ALT}, {KEY_QUOTE}, {KEY_E}}));
  EXPECT_TRUE(field_reads("é"));
  ASSERT_TRUE(press_keys(title_, {{LEFT_CTRL, LEFT_SHIFT, KEY_U}, {KEY_E}, {DIGIT_ROW_9}, {SPACE}}));
  EXPECT_TRUE(field_reads("éé"));
  EXPECT_TRUE(close());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ComposeKeyWalk,
    ::testing::Values(ComposeKeyCase{"FrenchCircumflex",
                                     "fr",
                                     "fr",
                                     "",
                                     {34},
                                     47,
                                     "menu_playback",
                                     {ALTGR, DIGIT_ROW_5},
                                     {ALTGR, MINUS_KEY}},
                      ComposeKeyCase{"SpanishAcute", "es", "es", "", {48}, 58, "", {ALTGR, 34}, {ALTGR, 35}},
                      ComposeKeyCase{"ComposeOnRightAlt",
                                     "en",
                                     "us",
                                     "compose:ralt",
                                     {RIGHT_ALT},
                                     58,
                                     "menu_lyrics",
                                     {LEFT_BRACKET},
                                     {RIGHT_BRACKET}},
                      ComposeKeyCase{"ComposeOnMenuKeyAzerty",
                                     "fr",
                                     "fr",
                                     "compose:menu",
                                     {MENU_KEY},
                                     47,
                                     "menu_playback",
                                     {ALTGR, DIGIT_ROW_5},
                                     {ALTGR, MINUS_KEY}},
                      ComposeKeyCase{"UnicodeEntry",
                                     "en",
                                     "us",
                                     "",
                                     {LEFT_CTRL, LEFT_SHIFT, KEY_U},
                                     58,
                                     "menu_lyrics",
                                     {LEFT_BRACKET},
                                     {RIGHT_BRACKET}}),
    [](const ::testing::TestParamInfo<ComposeKeyCase>& info) { return info.param.name; });

}  // namespace
