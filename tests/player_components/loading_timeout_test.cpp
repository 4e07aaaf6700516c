// SPDX-License-Identifier: MIT
// A load that misses its deadline, headless: the log line, the track marked unplayable, the
// age-restricted retry taking it over, and the next-step decision after a failed track.
#include "player_components/loading_timeout.h"

#include <gtest/gtest.h>

#include "navigation_fixture.h"
#include "player_components/event_controller.h"
#include "support/temp_env.h"
#include "utils/error_logger.h"

namespace {

using vt::ErrorLogger;
using vt::player::ControllerSlot;
using vt::player::PlayerEventController;
using vt::test::NavigationPlayer;
using vt::test::texts;

// The factory hands the controller only the player core and leaves the MpvLayer argument unused.
// The tests that go through on_loading_timeout() or try_play_next_after_timeout() pass it, because
// there the real event controller has to act.
vt::player::ControllerFactory real_events() {
  return [](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
    return std::unique_ptr<vt::player::PlayerController>(std::make_unique<PlayerEventController>(p));
  };
}

class LoadingTimeoutTest : public ::testing::Test {
 protected:
  // Reset before and after each test, so no logger state passes from one to the next. app_ is a
  // member, so its directory exists before SetUp and outlasts TearDown.
  void SetUp() override { ErrorLogger::reset_for_testing(); }
  void TearDown() override { ErrorLogger::reset_for_testing(); }
  // Reads the file again on each call, so a check sees what was logged up to that moment.
  [[nodiscard]] std::string log() const { return vt::test::read_file(app_.app_data_dir() / "errors.log"); }

  vt::test::TempAppData app_;
};

TEST(LoadingTimeoutLine, Form) {
  using vt::player::loading_timeout_log_line;
  // Seconds are rounded to one decimal, not cut off: 30.04 gives 30.0, and 19.96 below gives 20.0.
  // A missing id and an empty one both read "unknown".
  EXPECT_EQ(loading_timeout_log_line("resolution", 30.04, std::nullopt),
            "Player startup timed out during resolution after 30.0s for video unknown");
  EXPECT_EQ(loading_timeout_log_line("stream-start", 19.96, std::string()),
            "Player startup timed out during stream-start after 20.0s for video unknown");
  EXPECT_EQ(loading_timeout_log_line("resolution", 0.0, std::string("dQw4w9WgXcQ")),
            "Player startup timed out during resolution after 0.0s for video dQw4w9WgXcQ");
}

TEST_F(LoadingTimeoutTest, ATimedOutLoadIsLoggedMarkedSpokenAndFollowedByTheNextStep) {
  NavigationPlayer f(true, true, real_events());
  // "a" is the current entry, which makes "b" the one an advance has to load.
  f.show_list({"a", "b"}, "a");
  *f.diagnostics = {"stream-start", 60.04};
  // Without a load in progress the deadline would be ignored. The two lines after this set what
  // the handler must undo, so the false checks below prove a change.
  f.state().is_loading = true;
  f.state().playback_fully_started = true;
  f.player.port.loading.start(20000, true);

  f.player.hub->on_loading_timeout();  // the window's timer handler
  EXPECT_NE(log().find("WARNING"), std::string::npos) << log();
  EXPECT_NE(log().find("Player startup timed out during stream-start after 60.0s for video a"),
            std::string::npos)
      << log();
  EXPECT_FALSE(f.state().is_loading.load());
  EXPECT_FALSE(f.state().playback_fully_started.load());
  EXPECT_TRUE(f.state().unplayable_current_track.load());
  EXPECT_FALSE(f.player.port.loading.running());
  EXPECT_EQ(f.player.spoken_copy(), texts({"player_loading_timeout"}));
  // Nothing is loaded inside the handler itself; the advance waits in the dispatcher until
  // run_pending().
  EXPECT_TRUE(f.loaded_ids().empty());

  // The next step is posted: repeat off and list autoplay on go on to the next video.
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.loaded_ids(), std::vector<std::string>{"b"});
  EXPECT_EQ(f.player.spoken_copy(), texts({"player_loading_timeout"}));
}

TEST_F(LoadingTimeoutTest, ADeadlineAfterTheLoadEndedOrWhileClosingChangesNothing) {
  for (const bool closing : {false, true}) {
    NavigationPlayer f(true, true, real_events());
    f.state().is_loading = closing;  // not loading, or loading while the window closes
    f.state().is_closing = closing;
    f.player.hub->on_loading_timeout();
    f.player.dispatcher->run_pending();
    EXPECT_TRUE(f.player.spoken_copy().empty());
    EXPECT_FALSE(f.state().unplayable_current_track.load());
  }
  // Both rounds write to the fixture's one directory, so a single check after the loop covers
  // them.
  EXPECT_EQ(log().find("timed out"), std::string::npos) << log();
}

TEST_F(LoadingTimeoutTest, TheAgeRestrictedRetryCanTakeTheTrackOver) {
  // No list is shown and no video is current, hence "unknown" in the log line.
  NavigationPlayer f;
  f.state().is_loading = true;
  int marked = 0;
  vt::player::TrackFailureSteps steps;
  steps.retry_age_restricted_track = [] { return true; };
  steps.handle_unplayable_track = [&](const std::string&, const std::string&) { ++marked; };
  vt::player::time_out_loading(*f.player.hub, steps);
  // A retry that returns true owns the load from here: the track is not marked, is_loading stays
  // true and no next step is posted. The timeout is logged all the same.
  EXPECT_EQ(marked, 0);
  EXPECT_TRUE(f.state().is_loading.load());
  EXPECT_EQ(f.player.dispatcher->run_pending(), 0u);
  EXPECT_NE(log().find("for video unknown"), std::string::npos) << log();

  // Declined: the track is marked with the retry's message and the next step is posted.
  std::vector<std::pair<std::string, std::string>> marks;
  steps.retry_age_restricted_track = [] { return false; };
  steps.age_restriction_message = [](const std::string& message) { return "age: " + message; };
  steps.handle_unplayable_track = [&](const std::string& source, const std::string& message) {
    marks.emplace_back(source, message);
  };
  // The accepted retry left is_loading true, so this second call again meets a load in progress.
  vt::player::time_out_loading(*f.player.hub, steps);
  EXPECT_EQ(marks, (std::vector<std::pair<std::string, std::string>>{
                       {"timeout", "age: " + vt::_("player_loading_timeout")}}));
  EXPECT_FALSE(f.state().is_loading.load());
  EXPECT_EQ(f.player.dispatcher->run_pending(), 1u);
}

TEST_F(LoadingTimeoutTest, NextStepAfterAFailedTrack) {
  struct Case {
    bool unplayable;
    const char* repeat;
    bool autoplay;
    bool advances;
    bool speaks_no_autoplay;
  };
  // A marked track advances only with repeat off and autoplay on, and is silent otherwise, so
  // repeat "one" or "all" cannot bring it back. For an unmarked track, "all" advances even without
  // autoplay, while "off" without autoplay stays and says so.
  const Case cases[] = {
      {true, "all", true, false, false},  {true, "one", true, false, false},
      {true, "off", true, true, false},   {true, "off", false, false, false},
      {false, "all", false, true, false}, {false, "off", true, true, false},
      {false, "off", false, false, true}, {false, "one", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unplayable ? "unplayable" : "not marked") + ", repeat " + c.repeat +
                 (c.autoplay ? ", autoplay" : ""));
    NavigationPlayer f;
    f.show_list({"a", "b"}, "a");
    f.state().unplayable_current_track = c.unplayable;
    f.state().current_repeat_mode.set(c.repeat);
    f.settings().autoplay_next_from_app_list = c.autoplay;
    // Set to the opposite value, so a decision that read this setting instead would fail the rows
    // where autoplay decides, such as marked, off, autoplay on.
    f.settings().autoplay_next_in_playlist = !c.autoplay;  // plays no part here
    vt::player::play_next_after_failure(*f.player.hub);
    // No run_pending() is needed: play_next_after_failure() decides and loads at once, whereas
    // time_out_loading() posts its next step.
    EXPECT_EQ(f.loaded_ids(), c.advances ? std::vector<std::string>{"b"} : std::vector<std::string>{});
    EXPECT_EQ(f.player.spoken_copy(),
              c.speaks_no_autoplay ? texts({"player_end_video_no_autoplay"}) : std::vector<std::string>{});
  }
}

TEST_F(LoadingTimeoutTest, AFailingNextStepIsLoggedAndGoesNoFurther) {
  vt::test::HeadlessPlayer f{{}, real_events()};
  f.journal->failing.insert("navigation_controller.play_next_on_eof()");
  // Repeat "all" on an unmarked track leads to play_next_on_eof(), the call set to fail above.
  f.hub->state.current_repeat_mode.set("all");
  // The failure must end inside this call: an exception that escaped would fail the test before
  // the log is read.
  f.hub->controller<PlayerEventController>(ControllerSlot::EventController).try_play_next_after_timeout();
  EXPECT_NE(
      log().find(
          "Player timeout navigation failed: stand-in failure: navigation_controller.play_next_on_eof()"),
      std::string::npos)
      << log();

  // A window that closed before the posted step ran: nothing happens.
  f.journal->clear();
  // Repeat is still "all", which would otherwise ask for the next video, so the empty journal is
  // due to is_closing alone.
  f.hub->state.is_closing = true;
  vt::player::play_next_after_failure(*f.hub);
  EXPECT_TRUE(f.journal->copy().empty());
}

}  // namespace
