// SPDX-License-Identifier: MIT
// Real key presses (xdotool on the window's own desktop) reaching the player's actions once
// each, and after F10 moving in the menu bar until Esc leaves it; and, while a track
// loads, the screen reader's and the menus' keys passing the loading gate without a word: Ctrl
// alone, Tab, Alt with a menu's key and F10.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  if (!std::filesystem::exists(file)) return lines;
  std::istringstream in(vt::test::read_file(file));
  for (std::string line; std::getline(in, line);) {
    // The update timer's ticks are not the keys' doing.
    if (line.rfind("property_controller.update_position", 0) == 0 ||
        line.rfind("audio_device_controller.audit_playback", 0) == 0)
      continue;
    lines.push_back(line);
  }
  return lines;
}

/// The file's lines once it has `count` of them (or what it has after a generous wait).
std::vector<std::string> wait_for_lines(const std::filesystem::path& file, std::size_t count,
                                        std::chrono::seconds bound = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (lines_of(file).size() < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Anything a key ran twice would arrive now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return lines_of(file);
}

TEST(PlayerKeysAtspi, RealKeysReachTheirActionsOnceAndAfterF10TheMenuBarsUntilEsc) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "actions.txt";
  const std::string title = vt::_("player_window_title");
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("player_keys"), {file.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  (void)session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.press(title, {"space", "Right", "shift+Left", "5", "bracketright", "backslash",
                                    "ctrl+b", "shift+t", "l", "s"}))
      << session.error();
  const std::vector<std::string> expected = {
      "playback_controls.toggle_play_pause()", "playback_controls.seek_relative(5)",
      "playback_controls.seek_relative(-30)",  "playback_controls.jump_to_percentage(50)",
      "playback_controls.change_speed(0.25)",  "playback_controls.reset_speed()",
      "bookmark_controller.show_dialog()",     "subtitle_manager.cycle_track()",
      "lyrics_manager.show_lyrics_dialog()",   "status_reporter.speak()"};
  EXPECT_EQ(wait_for_lines(file, expected.size()), expected);

  // F10 selects the Media menu: Right moves to Playback, Down into it, Enter chooses its first
  // item; none of them seeks or changes the volume. Esc then leaves the bar, not the player,
  // and the keys are the player's again.
  ASSERT_TRUE(session.press(title, {"F10", "Right", "Down", "Return", "F10", "Escape", "Up"}))
      << session.error();
  std::vector<std::string> then = expected;
  then.insert(then.end(), {"playback_controls.toggle_play_pause()", "playback_controls.change_volume(5)"});
  EXPECT_EQ(wait_for_lines(file, then.size()), then);
}

TEST(PlayerKeysAtspi, WhileLoadingTheReadersAndTheMenusKeysStillWork) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "actions.txt";
  const std::string title = vt::_("player_window_title");
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("player_keys"), {file.string(), "loading"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  ASSERT_TRUE(session.press(title, {"Control_L", "Tab", "space", "F6"})) << session.error();
  EXPECT_EQ(wait_for_lines(file, 2), (std::vector<std::string>{"speak: " + vt::_("player_not_ready"),
                                                               "audio_device_controller.show_dialog()"}))
      << "Ctrl alone and Tab pass without a word; Space is refused; F6 gets through";

  // Alt with a menu's key is the menus' own: the gate lets it pass without a word.
  const AccessibleNode* media = vt::test::find_node(nodes, "menu", vt::_("menu_media"));
  ASSERT_NE(media, nullptr) << vt::test::describe(nodes);
  ASSERT_EQ(media->key_binding.rfind("<Alt>", 0), 0u) << media->key_binding;
  ASSERT_TRUE(session.press(title, {"alt+" + media->key_binding.substr(5)})) << session.error();
  EXPECT_EQ(wait_for_lines(file, 3, std::chrono::seconds(2)),
            (std::vector<std::string>{"speak: " + vt::_("player_not_ready"),
                                      "audio_device_controller.show_dialog()"}))
      << "nothing refused, nothing run";

  // F10 is the menu bar's too; Esc then leaves the bar and leaves the window open.
  ASSERT_TRUE(session.press(title, {"F10", "Escape"})) << session.error();
  EXPECT_EQ(wait_for_lines(file, 3, std::chrono::seconds(2)),
            (std::vector<std::string>{"speak: " + vt::_("player_not_ready"),
                                      "audio_device_controller.show_dialog()"}))
      << "nothing refused, nothing run, the window not closed";
}

}  // namespace
