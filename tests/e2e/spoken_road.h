// SPDX-License-Identifier: MIT
// The walks that listen to the program's own speech: the loopback road of main_road.h, a
// private speech-dispatcher, and the screen-reader stand-in that makes the program speak.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"

namespace vt::test {

class SpokenRoadTest : public ::testing::Test {
 protected:
  static constexpr const char* READY = "Vellumtide is ready.";

  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(screen_reader_.ok());
  }

  /// What was spoken by the time a line from index `from` on contains `text` (bounded).
  std::vector<std::string> wait_spoken(const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    return wait_for_line([this] { return speech_.spoken(); }, text, from, timeout);
  }

  /// Opens the main window in `session` and waits until the program says it is ready.
  ::testing::AssertionResult open_ready(AtspiSession& session) {
    if (!session.ok()) return ::testing::AssertionFailure() << session.error();
    (void)session.open_window(title_);
    if (!session.ok()) return ::testing::AssertionFailure() << session.error() << "\n" << road_.error_log();
    if (!any_line_contains(wait_spoken(READY, 0), 0, READY)) {
      return ::testing::AssertionFailure() << "never ready\n" << road_.error_log();
    }
    return ::testing::AssertionSuccess();
  }

  /// Searches and plays the first result (see play_first_search_result): the player window's
  /// title, or "" after a failure recorded in the test.
  std::string play_first(AtspiSession& session) {
    std::string why;
    std::string player_title = play_first_search_result(
        session, [this] { return speech_.spoken(); }, why);
    if (player_title.empty()) ADD_FAILURE() << why << "\n" << road_.error_log();
    return player_title;
  }

  /// Escape from the player back to the main window, then Alt+F4: the program must end
  /// cleanly.
  ::testing::AssertionResult close_from_player(WindowProgram& program, AtspiSession& session,
                                               const std::string& player_title) {
    using std::chrono::seconds;
    if (!session.press(player_title, {"Escape"}) || !session.wait_until_active(title_) ||
        !session.press(title_, {"alt+F4"})) {
      return ::testing::AssertionFailure() << session.error() << road_.error_log();
    }
    const auto status = program.wait_for_exit(seconds(30));
    if (!status) return ::testing::AssertionFailure() << "the program did not end\n" << road_.error_log();
    if (*status != 0) return ::testing::AssertionFailure() << "exit status " << *status << road_.error_log();
    return ::testing::AssertionSuccess();
  }

  MainRoad road_;
  SpeechdSandbox speech_;
  ScreenReaderStandIn screen_reader_;
  const std::string title_ = MainRoad::main_title();
};

}  // namespace vt::test
