// SPDX-License-Identifier: MIT
// The favourite toggle in the real program, with keys alone: after a search, Alt+F on the first
// result row says the video was added, and once the program has closed the favourites table
// holds it, with the details the row carried.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/main_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"
#include "translations.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

constexpr const char* READY = "Vellumtide is ready.";

TEST(FavoriteToggleWalk, AltFOnAResultRowStoresTheFavorite) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());
  const std::string title = MainRoad::main_title();
  const vt::test::RoadVideo& video = MainRoad::videos()[0];

  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  (void)session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road.error_log();
  const auto spoken = [&] { return speech.spoken(); };
  ASSERT_TRUE(vt::test::any_line_contains(vt::test::wait_for_line(spoken, READY, 0, 20s), 0, READY));

  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  vt::Record results;
  for (int i = 0; i < 300; ++i) {
    results = session.table("Search results", {0});
    if (results.value("rows", 0) == 3 && results.value("focused_row", -1) == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(results.value("rows", 0), 3) << results.dump() << road.error_log();

  const std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"alt+f"})) << session.error();
  const std::string added = vt::_("fav_added", {{"title", video.title}});
  const auto heard = vt::test::wait_for_line(spoken, added, mark, 30s);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, added))
      << vt::test::joined_lines(heard) << road.error_log();

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();

  vt::persistence::DataManager data;
  const std::vector<vt::Record> favorites = data.get_all_favorites();
  ASSERT_EQ(favorites.size(), 1u);
  EXPECT_EQ(favorites.front().value("id", ""), video.id);
  EXPECT_EQ(favorites.front().value("title", ""), video.title);
  EXPECT_EQ(favorites.front().value("channel", ""), video.channel);
}

}  // namespace
