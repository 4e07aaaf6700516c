// SPDX-License-Identifier: MIT
// Bookmarks and the video information of a playing video in the real program, with keys alone:
// after a search, Enter plays the first result; B asks for a label in the prompt (typing
// replaces the offered one), says the bookmark was added and stores it under the video; Ctrl+B
// lists it in the bookmarks dialog, which a screen reader reads with the focus on the row, and
// Enter jumps there, says so and closes it. C opens the comments window once (a repeat raises
// it). I says it fetches the details and opens the information dialog. Escape closes each back
// to the player. And the quit right after the player closed, while its core still ends, ends the
// program cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/translations.h"
#include "e2e/spoken_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

/// The text of a translation up to its first placeholder: what every filled form begins with.
std::string prefix_of(const std::string& key) {
  const std::string text = vt::_(key);
  return text.substr(0, text.find('{'));
}

/// The player's time text of a whole-second position as the walk expects it: "0:07", "1:02:05".
std::string clock_text(long long seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

class PlayerInteractionsWalk : public vt::test::SpokenRoadTest {
 protected:
  /// The bookmarks the program stored for `video_id`: "label" each, by position.
  static std::vector<vt::Record> stored_bookmarks(const std::string& video_id) {
    vt::persistence::DataManager data;
    auto rows = data.get_playback_bookmarks(video_id);
    data.shutdown();
    return rows;
  }

  const vt::test::RoadVideo& video_ = MainRoad::videos()[0];
};

TEST_F(PlayerInteractionsWalk, BookmarkAJumpBackAndReadTheInformationWithKeys) {
  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(open_ready(session));

  const std::string player_title = play_first(session);
  ASSERT_FALSE(player_title.empty());

  // B: the label prompt; typing replaces the offered label.
  ASSERT_TRUE(session.press(player_title, {"b"})) << session.error();
  const std::string prompt_title = vt::_("bookmark_add_title");
  ASSERT_TRUE(session.wait_until_active(prompt_title)) << session.error() << road_.error_log();
  const auto field = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(field.has_value()) << "nothing focused in the prompt";
  EXPECT_EQ(field->text.rfind(prefix_of("bookmark_default_label"), 0), 0u) << vt::test::describe(*field);
  std::size_t mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(prompt_title, {"D", "i", "v", "e", "Return"})) << session.error();
  auto heard = wait_spoken(prefix_of("bookmark_added"), mark);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, prefix_of("bookmark_added")))
      << vt::test::joined_lines(heard) << road_.error_log();
  const auto stored = stored_bookmarks(video_.id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].value("label", ""), "Dive");
  EXPECT_EQ(stored[0].value("title", ""), video_.title);
  const std::string time = clock_text(stored[0].value("position_seconds", 0LL));
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();

  // Ctrl+B: the list, focused on the bookmark; Enter jumps there and closes it.
  ASSERT_TRUE(session.press(player_title, {"ctrl+b"})) << session.error();
  const std::string list_title = vt::_("bookmarks_dialog_title");
  ASSERT_TRUE(session.wait_until_active(list_title)) << session.error() << road_.error_log();
  const std::string row = time + " - Dive";
  const auto focus = session.wait_for_focus([&](const AccessibleNode& n) { return n.name == row; });
  ASSERT_TRUE(focus.has_value()) << "the bookmark row is not focused";
  mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(list_title, {"Return"})) << session.error();
  const std::string jumped = vt::_("bookmark_jumped", {{"time", time}});
  heard = wait_spoken(jumped, mark);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, jumped)) << vt::test::joined_lines(heard);
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();

  // C: the comments of the playing video in their own window; a repeat raises that window;
  // Escape closes it back to the player.
  ASSERT_TRUE(session.press(player_title, {"c"})) << session.error();
  const std::string comments_title = vt::_("dlg_comments_title", {{"title", video_.title}});
  ASSERT_TRUE(session.wait_until_active(comments_title)) << session.error() << road_.error_log();
  ASSERT_TRUE(session.press(player_title, {"c"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(comments_title)) << session.error();
  ASSERT_TRUE(session.press(comments_title, {"Escape"})) << session.error();
  // A window of its own: the player takes the keys again when it is given the focus.
  ASSERT_TRUE(session.press(player_title, {})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();

  // I: the details are fetched and shown; Escape closes them.
  mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(player_title, {"i"})) << session.error();
  const std::string info_title = vt::_("dlg_video_info_title", {{"title", video_.title}});
  ASSERT_TRUE(session.wait_until_active(info_title)) << session.error() << road_.error_log();
  heard = wait_spoken(prefix_of("fetching_details"), mark);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, prefix_of("fetching_details")))
      << vt::test::joined_lines(heard);
  ASSERT_TRUE(session.press(info_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.press(player_title, {})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();

  EXPECT_TRUE(close_from_player(program, session, player_title));
}

}  // namespace

namespace {

/// The holds the preload made, one line each ("held <ms> kept" or "held <ms> gone").
std::vector<std::string> holds_in(const std::filesystem::path& log) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream text(vt::test::read_file(log));
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

// Escape closes the player; libmpv then ends its core on a thread of its own, and the program is
// closed at once, as a user who is done does (a volume just raised with it, which is kept). libmpv's video
// thread is held at the unmap of its window until the window is gone or 3 s have passed (tests/e2e/preload),
// as a core ends slowly on a loaded machine: the quit must wait for it, and take no window down under it.
TEST_F(PlayerInteractionsWalk, QuittingRightAfterThePlayerClosesEndsCleanly) {
  vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  vt::test::TempDir folder;
  const std::filesystem::path log = folder.path() / "holds.log";
  std::unique_ptr<WindowProgram> program;
  {
    const vt::test::ScopedEnv preload("LD_PRELOAD", std::string(VT_VIDEO_UNMAP_HOLD));
    const vt::test::ScopedEnv hold("VT_VIDEO_UNMAP_HOLD_MS", std::string("3000"));
    const vt::test::ScopedEnv held("VT_VIDEO_UNMAP_HOLD_LOG", log.string());
    program = std::make_unique<WindowProgram>(desktop, MainRoad::program_path());
  }
  AtspiSession session(*program);
  ASSERT_TRUE(open_ready(session));
  const std::string player_title = play_first(session);
  ASSERT_FALSE(player_title.empty());

  // Up raises the volume, a preference stored as it changes; the quit follows at once, and the
  // value is kept.
  const std::int64_t volume = vt::RegistryConfig(vt::config::APP_NAME).ReadInt("PlayerVolume", 70);
  ASSERT_TRUE(session.press(player_title, {"Up"})) << session.error();
  EXPECT_TRUE(close_from_player(*program, session, player_title));
  EXPECT_EQ(vt::RegistryConfig(vt::config::APP_NAME).ReadInt("PlayerVolume", -1), volume + 5);
  // The walk met what it is for: the video thread was held as the core ended, and its window was
  // still there when it let go of it.
  const std::vector<std::string> holds = holds_in(log);
  ASSERT_FALSE(holds.empty()) << "libmpv's video thread never reached its window's unmap";
  for (const std::string& line : holds) EXPECT_NE(line.find(" kept"), std::string::npos) << line;
}

}  // namespace
