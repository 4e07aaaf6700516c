// SPDX-License-Identifier: MIT
// The main road of the real program, walked with keys alone as a screen-reader user walks it:
// the program starts signed in on a desktop of its own; the user types a query into the search
// box and presses Enter, reads the result rows, moves down a row and presses Enter; the player
// opens and plays, Space pauses, Escape returns to the list with the focus on the row it left,
// and the program closes cleanly. Each step checks what the program spoke (the private
// speech-dispatcher's file) and what a screen reader reads (the focused control over AT-SPI).
#include "e2e/main_road.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

/// What the program says once its main window is up ("app_ready"). A stored sign-in is opened
/// by the start-up preparation, which says nothing when it succeeds: that the program is
/// signed in shows in the search, which carries the stored token.
using vt::test::READY;
/// What it says when it does not ("not_logged_in").
constexpr const char* NOT_READY = "You are not signed in";

/// Reads the result table until `accept` takes it (bounded); the last answer.
template <typename Accept>
vt::Record wait_for_results(AtspiSession& session, Accept accept, const std::vector<int>& rows = {}) {
  vt::Record table;
  for (int i = 0; i < 300; ++i) {
    table = session.table("Search results", rows);
    if (accept(table)) break;
    std::this_thread::sleep_for(50ms);
  }
  return table;
}

int focused_row(const vt::Record& table) { return table.value("focused_row", -1); }

using vt::test::in_search_box;

/// The walk in steps; each step checks what was spoken and what a screen reader reads.
class MainRoadWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(screen_reader_.ok()) << "the screen reader's stand-in did not start";
  }

  std::vector<std::string> spoken() const { return speech_.spoken(); }
  std::vector<std::string> wait_spoken(const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout = 20s) const {
    return vt::test::wait_for_line([this] { return speech_.spoken(); }, text, from, timeout);
  }

  /// The program starts signed in; the main window opens with the focus in the search box.
  void start_signed_in() {
    program_ = std::make_unique<WindowProgram>(MainRoad::program_path());
    session_ = std::make_unique<AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    const auto nodes = session_->open_window(title_);
    ASSERT_TRUE(session_->ok()) << session_->error() << "\n" << road_.error_log();
    const auto heard = wait_spoken(READY, 0);
    EXPECT_TRUE(vt::test::any_line_contains(heard, 0, READY)) << vt::test::joined_lines(heard);
    EXPECT_FALSE(vt::test::any_line_contains(heard, 0, NOT_READY)) << vt::test::joined_lines(heard);
    EXPECT_NE(vt::test::find_node(nodes, "table", "Search results"), nullptr) << vt::test::describe(nodes);
    const auto focus = session_->wait_for_focus(in_search_box);
    EXPECT_TRUE(focus.has_value() && in_search_box(*focus))
        << "the focus starts in the search box: " << (focus ? vt::test::describe(*focus) : "no focus");
  }

  /// Ctrl+L, the query and Enter, typed as soon as the window is up, before the start-up
  /// preparation has opened the stored sign-in: the search waits for it instead of asking to
  /// sign in; it is announced, the rows arrive whole, the first one focused.
  void search_and_read_rows() {
    ASSERT_TRUE(session_->press(title_, {"ctrl+l"})) << session_->error();
    const auto focus = session_->wait_for_focus(in_search_box);
    ASSERT_TRUE(focus.has_value() && in_search_box(*focus))
        << (focus ? vt::test::describe(*focus) : "no focus");
    const std::size_t mark = spoken().size();
    std::vector<std::string> keys;
    for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
    keys.emplace_back("Return");
    ASSERT_TRUE(session_->press(title_, keys)) << session_->error();
    const vt::Record table = wait_for_results(
        *session_, [&](const vt::Record& t) { return t.value("rows", 0) == 3 && focused_row(t) == 0; },
        {0, 1, 2});
    ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << "\n"
                                         << vt::test::joined_lines(spoken()) << road_.error_log();
    EXPECT_EQ(focused_row(table), 0) << table.dump();
    const std::string cells = table.contains("cells") ? table["cells"].dump() : std::string();
    for (const auto& video : videos_) {
      EXPECT_NE(cells.find(video.title), std::string::npos) << cells;
      EXPECT_NE(cells.find(video.channel), std::string::npos) << cells;
      EXPECT_NE(cells.find(video.duration), std::string::npos) << cells;
    }
    const auto heard = wait_spoken(MainRoad::QUERY, mark, 5s);
    EXPECT_TRUE(vt::test::any_line_contains(heard, mark, MainRoad::QUERY)) << "the search is announced\n"
                                                                           << vt::test::joined_lines(heard);
    bool searched = false;
    for (const vt::test::RecordedRequest& request : road_.api().requests()) {
      if (request.path.size() < 7 || request.path.substr(request.path.size() - 7) != "/search") continue;
      searched = true;
      EXPECT_EQ(request.param("q"), MainRoad::QUERY);
      EXPECT_EQ(request.header("Authorization"), "Bearer ya29.road-access")
          << "signed in from the stored token";
    }
    EXPECT_TRUE(searched);
  }

  /// Down: the second row is focused.
  void move_down() {
    ASSERT_TRUE(session_->press(title_, {"Down"})) << session_->error();
    const vt::Record table =
        wait_for_results(*session_, [](const vt::Record& t) { return focused_row(t) == 1; });
    ASSERT_EQ(focused_row(table), 1) << table.dump();
    EXPECT_NE(table.value("focused_cells", vt::Record()).dump().find(videos_[1].title), std::string::npos)
        << table.dump();
  }

  /// Enter: the player opens on that video and plays the loopback clip.
  void open_player() {
    const std::size_t mark = spoken().size();
    ASSERT_TRUE(session_->press(title_, {"Return"})) << session_->error();
    std::string why;
    player_title_ = vt::test::wait_for_window_titled(*session_, videos_[1].title, title_, &why);
    ASSERT_FALSE(player_title_.empty()) << "no player window: " << why << "\n" << road_.error_log();
    ASSERT_TRUE(session_->wait_until_active(player_title_)) << session_->error();
    const auto heard = wait_spoken("Playing", mark, 30s);
    EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "Loading")) << vt::test::joined_lines(heard);
    ASSERT_TRUE(vt::test::any_line_contains(heard, mark, "Playing " + videos_[1].title))
        << "playback started\n"
        << vt::test::joined_lines(heard) << "\n"
        << road_.error_log();
    EXPECT_GE(road_.clip_requests(), 1U);
    const auto calls = road_.ytdlp_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.front().find(videos_[1].id), std::string::npos) << calls.front();
    // Playing, the player keeps the keyboard: libmpv draws inside the window and opens none of
    // its own, and the named video panel holds the focus.
    const auto focus = session_->wait_for_focus([](const AccessibleNode& n) { return n.name == "Video"; });
    ASSERT_TRUE(focus.has_value()) << "nothing focused in the player";
    EXPECT_EQ(focus->role, "panel") << vt::test::describe(*focus);
    EXPECT_EQ(focus->name, "Video") << vt::test::describe(*focus);
    const auto window = session_->tree(player_title_);
    ASSERT_FALSE(window.empty()) << session_->error();
    EXPECT_TRUE(window.front().has_state("active")) << "the player window is still the active one\n"
                                                    << vt::test::describe(window);
  }

  /// Space pauses.
  void pause() {
    const std::size_t mark = spoken().size();
    ASSERT_TRUE(session_->press(player_title_, {"space"})) << session_->error();
    const auto heard = wait_spoken("Paused", mark, 10s);
    EXPECT_TRUE(vt::test::any_line_contains(heard, mark, "Paused")) << vt::test::joined_lines(heard);
  }

  /// Escape: back in the list, on the row it left.
  void return_to_list() {
    ASSERT_TRUE(session_->press(player_title_, {"Escape"})) << session_->error();
    ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
    const auto focus = session_->wait_for_focus([](const AccessibleNode& n) { return n.role == "table"; });
    ASSERT_TRUE(focus.has_value()) << "nothing focused after Escape";
    EXPECT_EQ(focus->role, "table") << vt::test::describe(*focus);
    EXPECT_EQ(focus->name, "Search results") << vt::test::describe(*focus);
    const vt::Record table = session_->table("Search results");
    EXPECT_EQ(focused_row(table), 1) << table.dump();
  }

  /// Alt+F4 (the window manager's close): the program ends by itself, with status 0.
  void close_cleanly() {
    ASSERT_TRUE(session_->press(title_, {"alt+F4"})) << session_->error();
    const auto status = program_->wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
    EXPECT_EQ(*status, 0) << road_.error_log();
  }

  MainRoad road_;
  vt::test::SpeechdSandbox speech_;
  vt::test::ScreenReaderStandIn screen_reader_;
  std::unique_ptr<WindowProgram> program_;
  std::unique_ptr<AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
  const std::vector<vt::test::RoadVideo>& videos_ = MainRoad::videos();
  std::string player_title_;
};

TEST_F(MainRoadWalk, StartsSignedInWithTheSearchBoxFocusedAndClosesCleanly) {
  ASSERT_NO_FATAL_FAILURE(start_signed_in());
  // Tab away, then Ctrl+L: back in the search box.
  ASSERT_TRUE(session_->press(title_, {"Tab"})) << session_->error();
  (void)session_->wait_for_focus([](const AccessibleNode& n) { return !in_search_box(n); });
  ASSERT_TRUE(session_->press(title_, {"ctrl+l"})) << session_->error();
  const auto focus = session_->wait_for_focus(in_search_box);
  ASSERT_TRUE(focus.has_value() && in_search_box(*focus))
      << (focus ? vt::test::describe(*focus) : "no focus");
  ASSERT_NO_FATAL_FAILURE(close_cleanly());
  EXPECT_EQ(road_.error_log().find("[ERROR]"), std::string::npos) << road_.error_log();
}

TEST_F(MainRoadWalk, SearchReadsTheRowsAndDownMovesToTheNext) {
  ASSERT_NO_FATAL_FAILURE(start_signed_in());
  ASSERT_NO_FATAL_FAILURE(search_and_read_rows());
  ASSERT_NO_FATAL_FAILURE(move_down());
  ASSERT_NO_FATAL_FAILURE(close_cleanly());
}

// Every opening of the player makes a new libmpv core in the same process; the second must
// start playing as the first did (libmpv's own list of video outputs, which fell to SDL without
// a GPU, left a second core loading for ever: "Loading" was said, "Playing" never).
TEST_F(MainRoadWalk, OpensThePlayerASecondTimeAfterReturningToTheList) {
  ASSERT_NO_FATAL_FAILURE(start_signed_in());
  ASSERT_NO_FATAL_FAILURE(search_and_read_rows());
  ASSERT_NO_FATAL_FAILURE(move_down());
  ASSERT_NO_FATAL_FAILURE(open_player());
  ASSERT_NO_FATAL_FAILURE(return_to_list());
  // Enter on the same row again: a player opens and plays once more, and keeps the keyboard.
  ASSERT_NO_FATAL_FAILURE(open_player());
  ASSERT_NO_FATAL_FAILURE(return_to_list());
  ASSERT_NO_FATAL_FAILURE(close_cleanly());
  EXPECT_EQ(road_.error_log().find("[ERROR]"), std::string::npos) << road_.error_log();
}

TEST_F(MainRoadWalk, KeysAloneSearchPlayPauseReturnAndClose) {
  ASSERT_NO_FATAL_FAILURE(start_signed_in());
  ASSERT_NO_FATAL_FAILURE(search_and_read_rows());
  ASSERT_NO_FATAL_FAILURE(move_down());
  ASSERT_NO_FATAL_FAILURE(open_player());
  ASSERT_NO_FATAL_FAILURE(pause());
  ASSERT_NO_FATAL_FAILURE(return_to_list());
  ASSERT_NO_FATAL_FAILURE(close_cleanly());
  // What the walk leaves behind: the search in the search history, the video in the playback
  // history.
  EXPECT_EQ(road_.stored_searches(), std::vector<std::string>{MainRoad::QUERY});
  EXPECT_EQ(road_.stored_plays(), std::vector<std::string>{videos_[1].id});
}

}  // namespace

namespace {

/// The process ids Orca itself counts as another Orca of this user when it starts (it asks
/// pgrep for processes named exactly "orca"), and refuses to start beside.
std::vector<int> orcas_to_orca() {
  std::vector<int> pids;
  const std::string command = "pgrep -u " + std::to_string(::getuid()) + " -x orca";
  if (FILE* out = ::popen(command.c_str(), "r")) {
    int pid = 0;
    while (std::fscanf(out, "%d", &pid) == 1) pids.push_back(pid);
    ::pclose(out);
  }
  return pids;
}

// The walks that make the program speak run beside each other and beside the walks of the
// real Orca: a stand-in must start at once whatever else runs, and must not be an Orca to Orca.
TEST(ScreenReaderStandIn, SeveralRunAtOnceAndNoneCountsAsAnotherScreenReader) {
  vt::test::ScreenReaderStandIn first;
  vt::test::ScreenReaderStandIn second;
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  const std::vector<int> counted = orcas_to_orca();
  for (int pid : {first.pid(), second.pid()}) {
    EXPECT_EQ(std::count(counted.begin(), counted.end(), pid), 0) << pid;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string first_argument;
    std::getline(cmdline, first_argument, '\0');
    EXPECT_EQ(first_argument, "orca") << "the program would not hear a screen reader";
  }
}

}  // namespace
