// SPDX-License-Identifier: MIT
// The end of a track headless: the end-reason table, one advance for two end signals racing on
// two threads, and an error end spoken once that moves on only by list autoplay.
#include "player_components/event_controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "headless_player.h"

namespace {

using vt::player::MpvValue;
using vt::player::PlayerEventController;

struct Fixture {
  vt::test::HeadlessPlayer player{
      {}, [](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
        return std::unique_ptr<vt::player::PlayerController>(std::make_unique<PlayerEventController>(p));
      }};
  PlayerEventController& events() {
    return player.hub->controller<PlayerEventController>(vt::player::ControllerSlot::EventController);
  }
  std::size_t advances() {
    const auto entries = player.journal->copy();
    return std::count(entries.begin(), entries.end(), "navigation_controller.play_next_on_eof()");
  }
  void playing() {
    player.hub->state.is_loading = false;
    player.hub->state.playback_fully_started = true;
    player.hub->state.eof_handled_for_current_track = false;
  }
};

TEST(EndOfTrack, EndReasonTable) {
  const std::pair<MpvValue, const char*> cases[] = {
      {MpvValue{{"reason", 0}}, "eof"},
      {MpvValue{{"event", {{"reason", 4}}}}, "error"},
      {MpvValue{{"reason", 3}, {"event", {{"reason", 0}}}}, "quit"},
      {MpvValue{{"reason", nullptr}, {"event", {{"reason", 0}}}}, "eof"},
      {MpvValue{{"reason", 7}}, "unknown"},
      {MpvValue{{"reason", "eof"}}, "eof"},
      {MpvValue{{"reason", ""}}, "unknown"},
      {MpvValue::object(), "unknown"},
      {MpvValue(), "unknown"},
      {MpvValue{{"reason", 5}}, "redirect"},
      {MpvValue{{"reason", -1}}, "unknown"},
  };
  for (const auto& [payload, expected] : cases)
    EXPECT_EQ(vt::player::extract_end_file_reason(payload), expected) << payload;
}

TEST(EndOfTrack, EofReachedThenEndFileAdvanceOnce) {
  Fixture f;
  f.playing();
  f.events().handle_eof_reached("eof-reached", true);
  EXPECT_TRUE(f.player.hub->state.eof_reached_flag.load());
  f.events().handle_end_file(MpvValue{{"reason", "eof"}});
  f.player.dispatcher->run_pending();
  EXPECT_EQ(f.advances(), 1u);

  // Loading, not yet confirmed, repeat one, or an ignored reason: no advance.
  Fixture g;
  g.events().handle_eof_reached("eof-reached", true);
  g.playing();
  g.player.hub->state.current_repeat_mode.set("one");
  g.events().handle_eof_reached("eof-reached", true);
  EXPECT_TRUE(g.player.hub->state.eof_reached_flag.load());
  g.player.hub->state.current_repeat_mode.set("off");
  for (const char* reason : {"abort", "quit", "redirect", "restart"})
    g.events().handle_end_file(MpvValue{{"reason", reason}});
  g.events().handle_eof_reached("eof-reached", nullptr);
  g.events().handle_eof_reached("eof-reached", false);
  EXPECT_FALSE(g.player.hub->state.eof_reached_flag.load());
  g.player.dispatcher->run_pending();
  EXPECT_EQ(g.advances(), 0u);
}

TEST(EndOfTrack, TwoThreadsRacingEofAndEndFileAdvanceExactlyOncePerTrack) {
  Fixture f;
  constexpr int TRACKS = 500;
  for (int track = 0; track < TRACKS; ++track) {
    f.playing();
    std::thread event_thread([&] { f.events().handle_eof_reached("eof-reached", true); });
    f.events().handle_end_file(MpvValue{{"reason", 0}});
    event_thread.join();
    f.player.dispatcher->run_pending();
    ASSERT_EQ(f.advances(), static_cast<std::size_t>(track + 1)) << "track " << track;
  }
}

TEST(EndOfTrack, AnErrorIsSpokenOnceAndTheTrackAdvancesOnlyByListAutoplay) {
  Fixture f;
  f.playing();
  f.player.port.loading.start(30000, true);
  f.events().handle_end_file(MpvValue{{"reason", 4}});
  f.events().handle_end_file(MpvValue{{"reason", "error"}});
  EXPECT_EQ(f.player.spoken_copy(), std::vector<std::string>{vt::_("player_playback_error")});
  EXPECT_TRUE(f.player.hub->state.unplayable_current_track.load());
  EXPECT_FALSE(f.player.port.loading.running());
  f.events().handle_end_file(MpvValue{{"reason", "eof"}});
  f.player.dispatcher->run_pending();
  // List autoplay (on by default) moves past the failed track once; the later end signal
  // adds nothing.
  EXPECT_EQ(f.advances(), 1u);

  // With list autoplay off the failed track stays where it is.
  Fixture quiet;
  quiet.player.hub->player_settings().autoplay_next_from_app_list = false;
  quiet.playing();
  quiet.events().handle_end_file(MpvValue{{"reason", "error"}});
  quiet.events().handle_end_file(MpvValue{{"reason", "eof"}});
  quiet.player.dispatcher->run_pending();
  EXPECT_EQ(quiet.advances(), 0u);

  // While the core is being rebuilt an error end changes nothing.
  Fixture g;
  g.player.hub->state.mpv_recovery_in_progress = true;
  g.events().handle_end_file(MpvValue{{"reason", "error"}});
  EXPECT_TRUE(g.player.spoken_copy().empty());
}

}  // namespace
