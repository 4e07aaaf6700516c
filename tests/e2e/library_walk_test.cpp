// SPDX-License-Identifier: MIT
// The Library page in the real program, walked with keys alone: Alt+9 shows the account's
// playlists with the liked videos at the head (the list named after its section, with an Alt
// key of its own), the list's Alt key moves the focus into it, Enter on the liked row opens the
// liked videos in the shared list (its title spoken, its rows read over AT-SPI), and Enter on
// the first of them plays it, which the database keeps in the playback history.
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/fake_read_service.h"
#include "support/fake_youtube_account.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::test::AtspiSession;
using vt::test::FakeResponse;
using vt::test::FakeYoutubeAccount;
using vt::test::MainRoad;
using vt::test::table_cell;
using vt::test::wait_for_table;

/// The name of the first table whose name starts with `prefix`, or "".
std::string table_named(AtspiSession& session, const std::string& window, const std::string& prefix) {
  for (const vt::test::AccessibleNode& node : session.tree(window)) {
    if (node.role == "table" && node.name.rfind(prefix, 0) == 0) return node.name;
  }
  return {};
}

TEST(LibraryWalk, AltNineShowsTheLikedVideosAndEnterPlaysOne) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());

  // The account likes the walk's three videos and owns one playlist of its own.
  FakeYoutubeAccount& account = road.api().serve_account();
  for (const vt::test::RoadVideo& video : MainRoad::videos()) {
    vt::test::FakeVideo liked(video.id, video.title);
    liked.channel_title = video.channel;
    liked.duration = video.duration_iso;
    account.add_video(liked);
  }
  for (const vt::test::RoadVideo& video : MainRoad::videos())
    (void)account.add_to_playlist(FakeYoutubeAccount::LIKED_PLAYLIST, video.id);
  (void)account.add_playlist("Road songs");
  // The signed-in channel names its liked list as the account does.
  Record channel = Record::parse(vt::test::canned_api_body("channels_list.json"));
  channel["items"][0]["contentDetails"]["relatedPlaylists"]["likes"] = FakeYoutubeAccount::LIKED_PLAYLIST;
  road.api().route("GET", "channels", {FakeResponse(200, channel.dump())});

  vt::test::WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error() << "\n" << road.error_log();

  // Alt+9: the Library page, its list named after "My playlists" with an Alt key, the liked
  // videos first and the account's playlist after them.
  ASSERT_TRUE(session.press(title, {"alt+9"})) << session.error();
  // The page is built on its first showing and its list named once its section settles.
  std::string list_name;
  Record table = Record::object();
  for (int i = 0; i < 300 && table.value("rows", 0) != 2; ++i) {
    std::this_thread::sleep_for(50ms);
    list_name = table_named(session, title, vt::_("library_section_playlists"));
    if (!list_name.empty()) table = session.table(list_name, {0, 1});
  }
  ASSERT_FALSE(list_name.empty()) << vt::test::describe(session.tree(title)) << road.error_log();
  ASSERT_EQ(table.value("rows", 0), 2) << list_name << "\n" << table.dump() << "\n" << road.error_log();
  EXPECT_EQ(table_cell(table, 0, 0), vt::_("library_liked_playlist_title")) << table.dump();
  EXPECT_EQ(table_cell(table, 1, 0), "Road songs") << table.dump();
  const std::size_t alt = list_name.find("Alt+");
  ASSERT_NE(alt, std::string::npos) << list_name;
  const std::string list_key = "alt+" + std::string(1, static_cast<char>(std::tolower(list_name[alt + 4])));

  // The list's Alt key moves the focus into it, on its first row.
  ASSERT_TRUE(session.press(title, {list_key})) << session.error();
  const auto in_list = [&list_name](const vt::test::AccessibleNode& node) {
    return (node.role == "table" && node.name == list_name) || node.role == "table cell";
  };
  const auto focused = session.wait_for_focus(in_list, 10s);
  ASSERT_TRUE(focused.has_value() && in_list(*focused))
      << list_key << " should reach " << list_name << " but focused "
      << (focused ? vt::test::describe(*focused) : "nothing") << "\n"
      << vt::test::describe(session.tree(title));

  // Enter on the liked row: the liked videos fill the shared list and their title is spoken.
  std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"Home", "Return"})) << session.error();
  const std::string liked_title = vt::_("library_liked_playlist_title");
  auto heard = vt::test::wait_for_line([&] { return speech.spoken(); }, liked_title, mark);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "3 items: " + liked_title))
      << vt::test::joined_lines(heard) << road.error_log();
  table = wait_for_table(
      session, "Search results",
      [](const Record& t) { return t.value("rows", 0) == 3 && t.value("focused_row", -1) == 0; }, {0, 1, 2});
  ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << "\n" << road.error_log();
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(table_cell(table, row, 0), MainRoad::videos()[static_cast<std::size_t>(row)].title)
        << table.dump();
  bool asked_liked = false;
  for (const vt::test::RecordedRequest& request : road.api().requests_to("GET", "playlistItems"))
    asked_liked = asked_liked || request.param("playlistId") == FakeYoutubeAccount::LIKED_PLAYLIST;
  EXPECT_TRUE(asked_liked) << "the liked list was read from the account";

  // Enter on the first liked video plays it; Escape comes back from the player.
  mark = speech.spoken().size();
  const std::string first = MainRoad::videos()[0].title;
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  std::string why;
  const std::string player = vt::test::wait_for_window_titled(session, first, title, &why);
  ASSERT_FALSE(player.empty()) << "no player window: " << why << "\n" << road.error_log();
  heard = vt::test::wait_for_line([&] { return speech.spoken(); }, "Playing " + first, mark, 30s);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "Playing " + first)) << vt::test::joined_lines(heard);
  ASSERT_TRUE(session.wait_until_active(player)) << session.error();
  ASSERT_TRUE(session.press(player, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
  EXPECT_EQ(road.error_log().find("[ERROR]"), std::string::npos) << road.error_log();
  // The play is stored for the playback history.
  const std::vector<std::string> plays = road.stored_plays();
  ASSERT_FALSE(plays.empty()) << road.error_log();
  EXPECT_EQ(plays.front(), MainRoad::videos()[0].id);
}

}  // namespace
