// SPDX-License-Identifier: MIT
// The audible-output monitor and its recovery ladder on a fake core, a fake clock and the
// window's fake one-shot timer: a track is confirmed only when its position advances with an
// output open, silent output climbs reload, restart and rebuild once each before the track is
// given up, and a failing audio output in libmpv's log starts the reload at once.
#include <gtest/gtest.h>

#include "core/translations.h"
#include "headless_player.h"
#include "player_components/audio_device_controller.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::player::AudioDeviceController;
using vt::player::ControllerSlot;

const Record AUDIO_TRACKS = Record::array({Record{{"id", 1}, {"type", "audio"}, {"selected", true}},
                                           Record{{"id", 1}, {"type", "video"}, {"selected", true}}});

class AudioOutputHealthTest : public ::testing::Test {
 public:
  AudioOutputHealthTest()
      : player_({}, {}, nullptr, [](vt::player::PlayerDependencies&, vt::player::ControllerFactories& f) {
          f[static_cast<std::size_t>(ControllerSlot::AudioDeviceController)] =
              [](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
                return std::unique_ptr<vt::player::PlayerController>(
                    std::make_unique<AudioDeviceController>(p));
              };
        }) {
    set("track-list", AUDIO_TRACKS);
    set("aid", 1);
    set("current-ao", "pulse");
    set("audio-out-params", Record{{"samplerate", 48000}});
    set("audio-device", "auto");
    set("time-pos", 10.0);
    set("pause", false);
    set("paused-for-cache", false);
    player_.hub->state.is_loading = true;
    player_.hub->state.current_source_url.set("https://media.test/clip.webm");
  }

  AudioDeviceController& monitor() {
    return player_.hub->controller<AudioDeviceController>(ControllerSlot::AudioDeviceController);
  }
  void set(const std::string& name, const Record& value) {
    std::lock_guard lock(player_.core->mutex);
    player_.core->properties[name] = value;
  }
  void unset(const std::string& name) {
    std::lock_guard lock(player_.core->mutex);
    player_.core->properties.erase(name);
  }
  /// Moves the clock and fires the armed check, as the window's timer would.
  void check_after(std::chrono::milliseconds elapsed) {
    ASSERT_TRUE(player_.port.health.running()) << "no check armed";
    EXPECT_EQ(player_.port.health.interval_ms(), AudioDeviceController::HEALTH_CHECK_MS);
    EXPECT_TRUE(player_.port.health.one_shot());
    player_.clock->advance(elapsed);
    player_.port.health.stop();
    monitor().on_health_timer();
  }
  bool journal_has(const std::string& entry) {
    for (const std::string& line : player_.journal->copy())
      if (line == entry) return true;
    return false;
  }
  std::vector<std::string> async_commands() {
    std::lock_guard lock(player_.core->mutex);
    return player_.core->async_commands;
  }
  bool confirmed() { return journal_has("property_controller.confirm_playback_ready()"); }

  vt::test::HeadlessPlayer player_;
};

TEST_F(AudioOutputHealthTest, ATrackIsConfirmedOnlyWhenItsPositionAdvancesWithAnOutputOpen) {
  struct Case {
    const char* what;
    double next_position;
    std::function<void(AudioOutputHealthTest&)> output;
    bool audible;
  };
  const Case cases[] = {
      {"advances 0.04 s with an output", 10.04, {}, true},
      {"advances only 0.02 s", 10.02, {}, false},
      {"jumps back", 9.5, {}, false},
      {"null output driver", 10.5, [](AudioOutputHealthTest& t) { t.set("current-ao", "NULL"); }, false},
      {"no output parameters", 10.5,
       [](AudioOutputHealthTest& t) { t.set("audio-out-params", Record::object()); }, false},
      {"no audio track selected", 10.5, [](AudioOutputHealthTest& t) { t.set("aid", "no"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_.journal->clear();
    monitor().reset_health();
    set("time-pos", 10.0);
    ASSERT_TRUE(monitor().begin_readiness_check());
    set("time-pos", c.next_position);
    if (c.output) c.output(*this);
    check_after(500ms);
    EXPECT_EQ(confirmed(), c.audible);
    // Silent within the grace: the check is armed again, nothing is repaired yet.
    EXPECT_EQ(monitor().check_pending(), !c.audible);
    EXPECT_FALSE(monitor().recovery_attempted());
    set("current-ao", "pulse");
    set("audio-out-params", Record{{"samplerate", 48000}});
    set("aid", 1);
  }
}

TEST_F(AudioOutputHealthTest, NoExpectedSoundLetsTheCallerConfirmAndAPauseHoldsTheClock) {
  for (const Record& tracks :
       {Record::array(), Record::array({Record{{"type", "audio"}, {"selected", false}}})}) {
    set("track-list", tracks);
    EXPECT_FALSE(monitor().begin_readiness_check()) << tracks.dump();
    EXPECT_FALSE(player_.port.health.running());
  }
  // An audio entry without "selected" counts as selected.
  set("track-list", Record::array({Record{{"id", 2}, {"type", "audio"}}}));
  EXPECT_TRUE(monitor().begin_readiness_check());

  // Paused: no sample is taken and the check is armed again, however long the pause.
  set("pause", true);
  check_after(5000ms);
  EXPECT_TRUE(monitor().check_pending());
  EXPECT_FALSE(monitor().recovery_attempted());
  // A pause notification stops the check; resuming while loading starts it again.
  monitor().on_pause_changed(true);
  EXPECT_FALSE(monitor().check_pending());
  set("pause", false);
  monitor().on_pause_changed(false);
  EXPECT_TRUE(monitor().check_pending());

  // A check armed for the previous track does nothing after the next one began.
  monitor().reset_health();
  monitor().on_health_timer();
  EXPECT_FALSE(confirmed());
}

TEST_F(AudioOutputHealthTest, SilentOutputClimbsTheLadderOnceEachThenTheTrackIsGivenUp) {
  set("time-pos", 0.2);
  ASSERT_TRUE(monitor().begin_readiness_check());
  for (int i = 0; i < 3; ++i) check_after(500ms);
  EXPECT_FALSE(monitor().recovery_attempted()) << "1.5 s is within the grace";

  // Stage 1 at 2.0 s: the selected audio track is reloaded.
  check_after(500ms);
  EXPECT_TRUE(monitor().recovery_attempted());
  EXPECT_EQ(async_commands().back(), "('audio-reload', 1)");
  EXPECT_TRUE(monitor().check_pending());

  // Still silent 2.0 s later at 0.2 s: the entry is restarted, the player loads again.
  for (int i = 0; i < 4; ++i) check_after(500ms);
  EXPECT_TRUE(monitor().media_reload_attempted());
  EXPECT_EQ(async_commands().back(), "('playlist-play-index', 'current', 'preserve-options')");
  EXPECT_TRUE(journal_has("media_loading_controller.restart_loading_deadline()"));
  EXPECT_TRUE(player_.hub->state.is_loading.load());
  EXPECT_FALSE(monitor().check_pending()) << "the restarted entry's start begins the next check";

  // Its start begins a new check; silent again, and the backend cannot rebuild (no source):
  // the track is given up.
  player_.hub->state.current_source_url.set("");
  ASSERT_TRUE(monitor().begin_readiness_check());
  for (int i = 0; i < 4; ++i) check_after(500ms);
  EXPECT_TRUE(monitor().core_reload_attempted());
  EXPECT_TRUE(player_.hub->state.audio_output_failed.load());
  EXPECT_TRUE(journal_has("event_controller.mark_track_unplayable(audio-output," +
                          vt::_("player_playback_error") + ")"));
  EXPECT_FALSE(monitor().check_pending());

  // The user resumes: one more reload, then straight to the failure when still silent.
  const std::size_t sent = async_commands().size();
  monitor().retry_output();
  EXPECT_FALSE(player_.hub->state.audio_output_failed.load());
  EXPECT_EQ(async_commands().size(), sent + 1);
  EXPECT_EQ(async_commands().back(), "('audio-reload', 1)");
  for (int i = 0; i < 4; ++i) check_after(500ms);
  EXPECT_TRUE(player_.hub->state.audio_output_failed.load());
  EXPECT_EQ(async_commands().size(), sent + 1) << "no second restart or rebuild";

  // A new track clears the ladder.
  monitor().reset_health();
  EXPECT_FALSE(monitor().recovery_attempted());
  EXPECT_FALSE(monitor().media_reload_attempted());
  EXPECT_FALSE(monitor().core_reload_attempted());
  EXPECT_FALSE(player_.hub->state.audio_output_failed.load());
}

TEST_F(AudioOutputHealthTest, AFailingAudioOutputInTheLogReloadsAtOnceAndOnlyOnce) {
  struct Case {
    std::vector<std::string> values;
    bool recovers;
  };
  const Case cases[] = {
      {{"error", "ao/pulse", "Failed to connect to server"}, true},
      {{"error", "AO", "COULD NOT open device"}, true},
      {{"warn", "ao/alsa", "Error opening output"}, true},
      {{"error", "ao/pulse", "underrun"}, false},
      {{"error", "vo/gpu", "failed to init"}, false},
      {{"error", "ao/pulse"}, false},
  };
  for (const Case& c : cases) {
    monitor().reset_health();
    const std::string message = c.values.size() > 2 ? c.values[2] : std::string();
    monitor().handle_mpv_log(c.values[0], c.values[1], message);
    player_.dispatcher->run_pending();
    EXPECT_EQ(monitor().recovery_attempted(), c.recovers) << c.values[1] << ": " << message;
  }
  // A second failure line during the track only restarts the clock.
  monitor().reset_health();
  monitor().handle_mpv_log("error", "ao/pulse", "failed");
  player_.dispatcher->run_pending();
  const std::size_t sent = async_commands().size();
  monitor().handle_mpv_log("error", "ao/pulse", "failed");
  player_.dispatcher->run_pending();
  EXPECT_EQ(async_commands().size(), sent);

  // A line about the previous track is dropped when it arrives.
  monitor().handle_mpv_log("error", "ao/pulse", "failed");
  monitor().reset_health();
  player_.dispatcher->run_pending();
  EXPECT_FALSE(monitor().recovery_attempted());
}

TEST_F(AudioOutputHealthTest, AReloadWithoutASelectedTrackSelectsOneAndTheDiagnosticsNameTheOutput) {
  set("aid", "no");
  player_.hub->state.current_video_id.set(std::string("abc123"));
  monitor().handle_mpv_log("error", "ao/pulse", "failed");
  player_.dispatcher->run_pending();
  EXPECT_EQ(async_commands().back(), "('audio-reload',)");
  const std::string line = monitor().diagnostic_context();
  EXPECT_EQ(line.rfind("video=abc123, aid=", 0), 0u) << line;
  EXPECT_NE(line.find("selected_audio=[1]"), std::string::npos) << line;
  EXPECT_NE(line.find("ao=pulse"), std::string::npos) << line;
  // A read that fails makes the whole line say so.
  unset("track-list");
  EXPECT_EQ(monitor().diagnostic_context().rfind("audio diagnostics unavailable: ", 0), 0u);
}

}  // namespace
