// SPDX-License-Identifier: MIT
// Adding a search result to one of the account's playlists in the real program, with keys
// alone: Shift+F10 on the first result row opens its context menu, the Alt key of its
// add-to-playlist entry lists the account's playlists in the picker (read over AT-SPI, the first one
// focused), Enter adds the video to it. What is spoken along the way, and what the Data API received: one
// existence check and one insert of that video into that playlist, with the sign-in token.
#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/fake_youtube_account.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;

TEST(PlaylistPickerWalk, AResultRowsMenuAddsItToAPlaylistChosenInThePicker) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());
  const vt::test::RoadVideo& video = MainRoad::videos()[0];
  vt::test::FakeYoutubeAccount& account = road.api().serve_account();
  account.add_video(vt::test::FakeVideo(video.id, video.title));
  const std::string playlist = account.add_playlist("Road trip");
  const auto spoken = [&] { return speech.spoken(); };
  const auto heard = [&](const std::string& text, std::size_t from) {
    return vt::test::any_line_contains(vt::test::wait_for_line(spoken, text, from, 30s), from, text);
  };

  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  (void)session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error() << road.error_log();
  ASSERT_TRUE(heard("Vellumtide is ready.", 0)) << vt::test::joined_lines(speech.spoken());

  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  const vt::Record results = vt::test::wait_for_table(session, "Search results", [](const vt::Record& table) {
    return table.value("rows", 0) == 3 && table.value("focused_row", -1) == 0;
  });
  ASSERT_EQ(results.value("rows", 0), 3) << results.dump() << road.error_log();

  // The row's menu, walked down to its add-to-playlist entry.
  ASSERT_TRUE(session.press(title, {"shift+F10"})) << session.error();
  const std::string entry = vt::_("menu_add_to_playlist");
  std::string key;
  for (int i = 0; i < 100 && key.empty(); ++i) {
    for (const AccessibleNode& node : session.tree()) {
      if (node.role == "menu item" && node.name.rfind(entry, 0) == 0) key = node.key_binding.substr(0, 1);
    }
    if (key.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(key.empty()) << "no add-to-playlist entry with an Alt key in the row's menu\n"
                            << vt::test::describe(session.tree());
  const std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {key})) << session.error();
  // The speech server hears the closing ellipsis as three dots.
  const std::string loading = vt::_("playlist_loading");
  EXPECT_TRUE(heard(loading.substr(0, loading.rfind("\u2026")), mark))
      << vt::test::joined_lines(speech.spoken());

  // The picker lists the account's playlist, focused; Enter adds to it.
  const std::string picker = vt::_("playlist_add_dialog_title");
  ASSERT_TRUE(session.wait_for_window(picker)) << session.error() << road.error_log();
  const std::string row = vt::_("playlist_item_display", {{"title", "Road trip"}, {"count", "0"}});
  // The list is named after its heading, with the heading's Alt key.
  std::string list_name;
  for (int i = 0; i < 100 && list_name.empty(); ++i) {
    const std::vector<AccessibleNode> nodes = session.tree(picker);
    if (const AccessibleNode* node =
            vt::test::find_node_with_key(nodes, "table", vt::_("playlist_select_label")))
      list_name = node->name;
    if (list_name.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(list_name.empty()) << vt::test::describe(session.tree(picker));
  const vt::Record list = vt::test::wait_for_table(session, list_name, [&](const vt::Record& table) {
    const vt::Record cells = table.value("focused_cells", vt::Record::array());
    return table.value("focused_row", -1) == 0 && !cells.empty() && cells[0] == row;
  });
  ASSERT_EQ(list.value("focused_row", -1), 0) << list.dump() << vt::test::describe(session.tree(picker));
  ASSERT_TRUE(session.press(picker, {"Return"})) << session.error();
  EXPECT_TRUE(heard(vt::_("playlist_added", {{"playlist", "Road trip"}}), mark))
      << vt::test::joined_lines(speech.spoken());

  EXPECT_EQ(account.playlist_videos(playlist), std::vector<std::string>{video.id});
  const auto checks = road.api().requests_to("GET", "playlistItems");
  const auto inserts = road.api().requests_to("POST", "playlistItems");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks.front().param("videoId"), video.id);
  EXPECT_EQ(checks.front().param("playlistId"), playlist);
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts.front().header("Authorization"), "Bearer ya29.road-access");

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
}

}  // namespace
