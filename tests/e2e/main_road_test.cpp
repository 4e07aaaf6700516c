// SPDX-License-Identifier: MIT
// The main road of the real program, walked with keys alone as a screen-reader user walks it:
// the program starts signed in on a desktop of its own; the user types a query into the search
// box and presses Enter, reads the result rows, moves down a row and presses Enter; the player
// opens and plays, Space pauses, Escape returns to the list with the focus on the row it left,
// and the program closes cleanly. Each step checks what the program spoke (the private
// speech-dispatcher's file) and what a screen reader reads (the focused control over AT-SPI).
#include "e2e/main_road.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

/// What the program says at start when the stored sign-in opens ("login_success").
constexpr const char* SIGNED_IN = "Sign-in complete.";
/// What it says when it does not ("not_logged_in").
constexpr const char* NOT_SIGNED_IN = "You are not signed in";

/// Reads the result table until `accept` takes it (bounded); the last answer.
template <typename Accept>
vt::Record wait_for_table(AtspiSession& session, Accept accept, const std::vector<int>& rows = {}) {
  vt::Record table;
  for (int i = 0; i < 300; ++i) {
    table = session.table("Search results", rows);
    if (accept(table)) break;
    std::this_thread::sleep_for(50ms);
  }
  return table;
}

int focused_row(const vt::Record& table) { return table.value("focused_row", -1); }

bool in_search_box(const AccessibleNode& node) {
  return node.role == "text" &&
         (node.name == "Search" || node.labelled_by == std::vector<std::string>{"Search"});
}

TEST(MainRoad, StartsSignedInWithTheSearchBoxReadableAndClosesCleanly) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  const auto spoken = [&speech] { return speech.spoken(); };
  const std::string title = MainRoad::main_title();

  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road.error_log();
  auto heard = vt::test::wait_for_line(spoken, SIGNED_IN, 0);
  EXPECT_TRUE(vt::test::any_line_contains(heard, 0, SIGNED_IN)) << vt::test::joined_lines(heard);
  EXPECT_FALSE(vt::test::any_line_contains(heard, 0, NOT_SIGNED_IN)) << vt::test::joined_lines(heard);
  EXPECT_NE(vt::test::find_node(nodes, "table", "Search results"), nullptr) << vt::test::describe(nodes);
  auto focus = session.wait_for_focus(in_search_box);
  EXPECT_TRUE(focus.has_value() && in_search_box(*focus))
      << "the focus starts in the search box: " << (focus ? vt::test::describe(*focus) : "no focus");

  // Tab away, then Ctrl+L: back in the search box.
  ASSERT_TRUE(session.press(title, {"Tab"})) << session.error();
  focus = session.wait_for_focus([](const AccessibleNode& n) { return !in_search_box(n); });
  ASSERT_TRUE(session.press(title, {"ctrl+l"})) << session.error();
  focus = session.wait_for_focus(in_search_box);
  ASSERT_TRUE(focus.has_value() && in_search_box(*focus))
      << (focus ? vt::test::describe(*focus) : "no focus");

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
  EXPECT_EQ(road.error_log().find("[ERROR]"), std::string::npos) << road.error_log();
}

TEST(MainRoad, KeysAloneSearchPlayPauseReturnAndClose) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  const auto spoken = [&speech] { return speech.spoken(); };
  const std::string title = MainRoad::main_title();
  const auto& videos = MainRoad::videos();

  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();

  // The main window opens, signed in, with the focus in the Search page.
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road.error_log();
  auto heard = vt::test::wait_for_line(spoken, SIGNED_IN, 0);
  EXPECT_TRUE(vt::test::any_line_contains(heard, 0, SIGNED_IN)) << vt::test::joined_lines(heard);

  // Ctrl+L: the search box, read by its label.
  ASSERT_TRUE(session.press(title, {"ctrl+l"})) << session.error();
  auto focus = session.wait_for_focus(in_search_box);
  ASSERT_TRUE(focus.has_value() && in_search_box(*focus))
      << (focus ? vt::test::describe(*focus) : "no focus");

  // The query and Enter: the rows arrive, the first one focused.
  std::size_t mark = speech.spoken().size();
  std::vector<std::string> keys;
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session.press(title, keys)) << session.error();
  vt::Record table = wait_for_table(
      session, [&](const vt::Record& t) { return t.value("rows", 0) == 3 && focused_row(t) == 0; },
      {0, 1, 2});
  ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << "\n" << road.error_log();
  EXPECT_EQ(focused_row(table), 0) << table.dump();
  for (std::size_t i = 0; i < videos.size(); ++i) {
    const std::string cells = table["cells"].dump();
    EXPECT_NE(cells.find(videos[i].title), std::string::npos) << cells;
    EXPECT_NE(cells.find(videos[i].channel), std::string::npos) << cells;
    EXPECT_NE(cells.find(videos[i].duration), std::string::npos) << cells;
  }
  heard = vt::test::wait_for_line(spoken, MainRoad::QUERY, mark, 5s);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, MainRoad::QUERY)) << "the search is announced\n"
                                                                         << vt::test::joined_lines(heard);
  bool searched = false;
  for (const vt::test::RecordedRequest& request : road.api().requests()) {
    if (request.path.size() < 7 || request.path.substr(request.path.size() - 7) != "/search") continue;
    searched = true;
    EXPECT_EQ(request.param("q"), MainRoad::QUERY);
    EXPECT_EQ(request.header("Authorization"), "Bearer ya29.road-access")
        << "signed in from the stored token";
  }
  EXPECT_TRUE(searched);

  // Down: the second row.
  ASSERT_TRUE(session.press(title, {"Down"})) << session.error();
  table = wait_for_table(session, [](const vt::Record& t) { return focused_row(t) == 1; });
  ASSERT_EQ(focused_row(table), 1) << table.dump();
  EXPECT_NE(table["focused_cells"].dump().find(videos[1].title), std::string::npos) << table.dump();

  // Enter: the player opens on that video and plays the loopback clip.
  mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  const std::string player_title = vt::test::wait_for_window_titled(session, videos[1].title, title);
  ASSERT_FALSE(player_title.empty()) << "no player window\n" << session.error() << "\n" << road.error_log();
  ASSERT_TRUE(session.wait_until_active(player_title)) << session.error();
  heard = vt::test::wait_for_line(spoken, "Playing", mark, 30s);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "Loading")) << vt::test::joined_lines(heard);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, "Playing " + videos[1].title))
      << "playback started\n"
      << vt::test::joined_lines(heard) << "\n"
      << road.error_log();
  EXPECT_GE(road.clip_requests(), 1U);
  const auto calls = road.ytdlp_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls.front().find(videos[1].id), std::string::npos) << calls.front();
  focus = session.focused();
  ASSERT_TRUE(focus.has_value());
  EXPECT_FALSE(focus->role == "table" && focus->name == "Search results") << "the player has the focus";

  // Space pauses.
  mark = speech.spoken().size();
  ASSERT_TRUE(session.press(player_title, {"space"})) << session.error();
  heard = vt::test::wait_for_line(spoken, "Paused", mark, 10s);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "Paused")) << vt::test::joined_lines(heard);

  // Escape: back in the list, on the row it left.
  ASSERT_TRUE(session.press(player_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(title)) << session.error();
  focus = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "table"; });
  ASSERT_TRUE(focus.has_value()) << "nothing focused after Escape";
  EXPECT_EQ(focus->role, "table") << vt::test::describe(*focus);
  EXPECT_EQ(focus->name, "Search results") << vt::test::describe(*focus);
  table = session.table("Search results");
  EXPECT_EQ(focused_row(table), 1) << table.dump();

  // Alt+F4 (the window manager's close): the program ends by itself, with status 0.
  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
}

}  // namespace
