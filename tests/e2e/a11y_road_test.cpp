// SPDX-License-Identifier: MIT
// The real program where a screen-reader user used to be left without a word or without the
// keyboard: a withdrawn sign-in at start, a link answered with "Show search results", and a
// playback resumed at start. What it speaks (the private speech-dispatcher's file), what a
// screen reader reads over AT-SPI, and what it leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;
namespace fs = std::filesystem;

using vt::test::in_search_box;

class A11yRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(screen_reader_.ok()) << "the screen reader's stand-in did not start";
  }

  std::vector<std::string> spoken() const { return speech_.spoken(); }
  bool heard(const std::string& text, std::size_t from, std::chrono::milliseconds timeout = 20s) const {
    const auto lines = vt::test::wait_for_line([this] { return speech_.spoken(); }, text, from, timeout);
    return vt::test::any_line_contains(lines, from, text);
  }
  std::string context() const { return vt::test::joined_lines(spoken()) + road_.error_log(); }

  /// Starts the program; its main window opens active.
  void start() {
    session_.reset();
    program_ = std::make_unique<WindowProgram>(MainRoad::program_path());
    session_ = std::make_unique<AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->wait_for_window(title_, 60s)) << session_->error() << "\n" << road_.error_log();
  }
  /// Types `text` into the search box (cleared first) and presses Enter.
  void search_for(const std::string& text) {
    ASSERT_TRUE(session_->press(title_, {"ctrl+l"})) << session_->error();
    ASSERT_TRUE(session_->wait_for_focus(in_search_box).has_value());
    std::vector<std::string> keys = {"ctrl+a", "BackSpace"};
    for (char c : text) {
      switch (c) {
        case ':':
          keys.emplace_back("colon");
          break;
        case '/':
          keys.emplace_back("slash");
          break;
        case '.':
          keys.emplace_back("period");
          break;
        case '?':
          keys.emplace_back("question");
          break;
        case '=':
          keys.emplace_back("equal");
          break;
        case ' ':
          keys.emplace_back("space");
          break;
        default:
          keys.emplace_back(1, c);
      }
    }
    keys.emplace_back("Return");
    ASSERT_TRUE(session_->press(title_, keys)) << session_->error();
  }
  /// Waits until the result list has the focus on row `row`; the table as last read.
  vt::Record wait_for_focused_row(int row) {
    vt::Record table;
    for (int i = 0; i < 300; ++i) {
      table = session_->table("Search results", {row});
      if (table.value("focused_row", -2) == row) break;
      std::this_thread::sleep_for(50ms);
    }
    return table;
  }
  void close_cleanly(const std::string& window) {
    ASSERT_TRUE(session_->press(window, {"alt+F4"})) << session_->error();
    const auto status = program_->wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
    EXPECT_EQ(*status, 0) << road_.error_log();
  }
  [[nodiscard]] fs::path token_file() const {
    return fs::path(road_.app().app_data_dir()) / "youtube_token.dat";
  }

  MainRoad road_;
  vt::test::SpeechdSandbox speech_;
  vt::test::ScreenReaderStandIn screen_reader_;
  std::unique_ptr<WindowProgram> program_;
  std::unique_ptr<AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
};

TEST_F(A11yRoad, AWithdrawnSignInIsSaidAtStartAndEndsAsASignOut) {
  // The stored access token has expired and the account has withdrawn the refresh token.
  road_.save_token(-1h);
  road_.tokens().refuse("invalid_grant", "Token has been expired or revoked.");
  ASSERT_TRUE(fs::exists(token_file()));
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(heard(vt::test::first_sentence(vt::_("auth_sign_in_expired")), 0)) << context();
  // Signed out as a sign-out leaves it: no token file, "Not signed in" in the status bar.
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_TRUE(vt::test::wait_for_signed_out_status(*session_)) << vt::test::describe(session_->tree(title_));
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));

  // The next start knows it is signed out at once and never asks the token endpoint again.
  const std::size_t refreshes = road_.tokens().request_count();
  const std::size_t mark = spoken().size();
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(heard(vt::test::first_sentence(vt::_("not_logged_in")), mark)) << context();
  std::this_thread::sleep_for(3s);  // past the start-up preparation
  EXPECT_EQ(road_.tokens().request_count(), refreshes);
  EXPECT_FALSE(
      vt::test::any_line_contains(spoken(), mark, vt::test::first_sentence(vt::_("auth_sign_in_expired"))))
      << context();
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

// The grant revoked, or the OAuth client withdrawn, while the held access token is still valid:
// the Data API answers 401 and the refresh that follows is refused. Met by the start-up's first
// request or by a search, the sign-in ends as a sign-out (no token file, "Not signed in"), it is
// said once, and the search never says "unexpected error".
TEST_F(A11yRoad, ASignInRevokedWhileItsTokenIsValidIsSaidOnceAndEnds) {
  struct Case {
    const char* what;
    const char* error;
    int status;
    std::vector<std::string> refused;  ///< the resources the API answers 401
    bool at_start;                     ///< the start-up's first request meets it
  };
  // The search alone first: the routes of the second case include it.
  const Case cases[] = {
      {"a search meets it, the client withdrawn", "invalid_client", 401, {"search"}, false},
      {"the start meets it, the grant revoked",
       "invalid_grant",
       400,
       {"subscriptions", "playlists", "channels", "videos", "search"},
       true},
  };
  const std::string expired = vt::test::first_sentence(vt::_("auth_sign_in_expired"));
  const std::string unexpected = vt::test::first_sentence(vt::_("search_failed_unexpected"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road_.save_token(1h);
    road_.withdraw_sign_in(c.refused, c.error, c.status);
    const std::size_t mark = spoken().size();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(heard(vt::test::first_sentence(vt::test::READY), mark)) << context();
    if (c.at_start) ASSERT_TRUE(heard(expired, mark)) << context();
    ASSERT_NO_FATAL_FAILURE(search_for(MainRoad::QUERY));
    if (c.at_start) {
      // Signed out by then: the search asks for a sign-in, as after a sign-out.
      ASSERT_TRUE(session_->wait_for_window(vt::_("login_required"))) << session_->error() << context();
      ASSERT_TRUE(session_->press(vt::_("login_required"), {"Return"})) << session_->error();
      ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
    } else {
      // The search met it: what is heard is the end of the sign-in, not a failed search.
      EXPECT_TRUE(heard(expired, mark)) << context();
    }
    std::this_thread::sleep_for(1s);  // anything the search would still say
    EXPECT_FALSE(vt::test::any_line_contains(spoken(), mark, unexpected)) << context();
    EXPECT_EQ(vt::test::lines_containing(spoken(), mark, expired), 1U) << context();
    EXPECT_FALSE(fs::exists(token_file()));
    EXPECT_TRUE(vt::test::wait_for_signed_out_status(*session_))
        << vt::test::describe(session_->tree(title_));
    ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
  }
}

TEST_F(A11yRoad, ShowSearchResultsForAPastedLinkFocusesTheFirstRow) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(search_for("https://www.youtube.com/watch?v=otterVid001"));
  const std::string dialog = vt::_("search_link_title");
  const auto nodes = session_->open_window(dialog);
  ASSERT_TRUE(session_->ok()) << session_->error();
  const AccessibleNode* show = vt::test::find_node(nodes, "push button", vt::_("search_link_show_results"));
  ASSERT_NE(show, nullptr) << vt::test::describe(nodes);
  ASSERT_EQ(show->key_binding.rfind("<Alt>", 0), 0U);
  ASSERT_TRUE(session_->press(dialog, {"alt+" + show->key_binding.substr(5)})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  // As after a typed search: the list has the focus, on its first row, never the Back button.
  const vt::Record table = wait_for_focused_row(0);
  EXPECT_EQ(table.value("focused_row", -2), 0) << table.dump() << context();
  const auto focus = session_->wait_for_focus(
      [](const AccessibleNode& n) { return n.role == "table" || n.role == "table cell"; });
  ASSERT_TRUE(focus.has_value()) << "nothing focused";
  EXPECT_NE(focus->name, vt::_("btn_back")) << vt::test::describe(*focus);
  EXPECT_TRUE(focus->role == "table" || focus->role == "table cell") << vt::test::describe(*focus);
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

TEST_F(A11yRoad, AResumedPlaybackTakesTheKeyboardAsAPlayerOpenedByEnter) {
  const auto& video = MainRoad::videos()[1];
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(search_for(MainRoad::QUERY));
  ASSERT_EQ(wait_for_focused_row(0).value("focused_row", -2), 0) << context();
  ASSERT_TRUE(session_->press(title_, {"Down", "Return"})) << session_->error();
  std::string why;
  std::string player = vt::test::wait_for_window_titled(*session_, video.title, title_, &why);
  ASSERT_FALSE(player.empty()) << "no player window: " << why << "\n" << context();
  ASSERT_TRUE(heard("Playing " + video.title, 0, 30s)) << context();
  // The program ends while it plays: the next start offers to resume.
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));

  const std::size_t mark = spoken().size();
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string question = vt::_("recovery_prompt_title");
  const auto nodes = session_->open_window(question);
  ASSERT_TRUE(session_->ok()) << session_->error() << "\n" << road_.error_log();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().role, "alert") << vt::test::describe(nodes);
  ASSERT_TRUE(session_->press(question, {"Return"})) << session_->error();  // Yes, the default

  player = vt::test::wait_for_window_titled(*session_, video.title, title_, &why);
  ASSERT_FALSE(player.empty()) << "no player window: " << why << "\n" << context();
  ASSERT_TRUE(heard("Playing " + video.title, mark, 30s)) << context();
  // The restored player is the active window and its video panel holds the keyboard, with no
  // Alt+Tab first: Space pauses it.
  ASSERT_TRUE(session_->wait_until_active(player)) << session_->error();
  const auto focus = session_->wait_for_focus([](const AccessibleNode& n) { return n.name == "Video"; });
  ASSERT_TRUE(focus.has_value() && focus->name == "Video")
      << (focus ? vt::test::describe(*focus) : "nothing focused") << "\n"
      << context();
  const std::size_t before_space = spoken().size();
  ASSERT_TRUE(session_->press(player, {"space"})) << session_->error();
  EXPECT_TRUE(heard("Paused", before_space, 10s)) << context();
  ASSERT_TRUE(session_->press(player, {"Escape"})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

}  // namespace
