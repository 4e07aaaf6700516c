// SPDX-License-Identifier: MIT
// The transport controls against a recording core: volume and speed at their limits, pause
// and replay after the end of the track, seeks and jumps, a core without the property and a
// core that refuses the write; and the player's clock texts both ways.
#include "player_components/playback_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/translations.h"
#include "headless_player.h"
#include "player_components/player_debug.h"

namespace {

using vt::player::ControllerSlot;
using vt::player::MpvValue;
using vt::player::PlaybackControls;

// Puts a real PlaybackControls into its slot of a headless player. A test sets core properties,
// calls a control, then compares three places: the core's property, the player's runtime state and
// the texts from said(). "volume" and "speed" are deliberately not among the starting properties,
// so a test that needs them sets them first.
struct Controls {
  Controls() {
    auto& hub = *player.hub;
    // The hub's controller table owns the controls through the unique_ptr; the raw pointer fetched
    // back next is only borrowed and must not be deleted or used once the player is gone.
    hub.controllers.set(ControllerSlot::PlaybackControls, std::make_unique<PlaybackControls>(hub));
    controls = hub.controllers.get_as<PlaybackControls>(ControllerSlot::PlaybackControls);
    player.core->options_are_properties = true;
    // A length above zero lets seeks and jumps through; the test of tracks without a length
    // overwrites it.
    player.core->properties["duration"] = 212.6;
    player.core->properties["time-pos"] = 125.9;
    player.core->properties["pause"] = false;
    player.core->properties["mute"] = false;
    // Drops what was journaled while the player was set up, because the replay test compares the
    // whole journal, first with nothing and then with a single entry.
    player.journal->clear();
  }
  /// What was spoken since the last call, after running what was posted.
  std::vector<std::string> said() {
    // Speech may still be waiting as a posted task, so the queue runs before the spoken texts are
    // copied; the other way round the newest text would be missed.
    player.dispatcher->run_pending();
    auto spoken = player.spoken_copy();
    // With two texts already returned and three spoken in all, only the third comes back. This
    // relies on the player's list of spoken texts growing and never being cleared during a test.
    std::vector<std::string> fresh(spoken.begin() + static_cast<std::ptrdiff_t>(seen), spoken.end());
    seen = spoken.size();
    return fresh;
  }
  vt::player::PlayerRuntimeState& state() { return player.hub->state; }
  // Copies the value out under the core's lock. The lookup by operator[] adds a name that is not
  // there yet, so it suits only names already set or written; otherwise a missing property turns
  // into an empty one, which the controls treat differently.
  MpvValue property(const std::string& name) {
    std::lock_guard lock(player.core->mutex);
    return player.core->properties[name];
  }
  // Setting nullptr is not the same as leaving a property out: an empty value makes the controls
  // fall back to a default, while a missing one is spoken as unavailable audio.
  void set_property(const std::string& name, MpvValue value) {
    std::lock_guard lock(player.core->mutex);
    player.core->properties[name] = std::move(value);
  }

  vt::test::HeadlessPlayer player;
  PlaybackControls* controls = nullptr;
  // Number of spoken texts that said() has already handed out.
  std::size_t seen = 0;
};

// Gives a braced list a type, since EXPECT_EQ cannot deduce one from bare braces.
std::vector<std::string> texts(std::initializer_list<std::string> list) { return list; }

// Both ends are reached by a step that would overshoot: 198 + 5 = 203 is held at 200, and 3 - 5 =
// -2 is held at 0. The core's property, the window's volume and the spoken number must agree.
TEST(PlaybackControls, VolumeStaysWithinZeroToTwoHundredAndIsSpokenFromTheCore) {
  Controls c;
  c.set_property("volume", 198.0);
  c.controls->change_volume(5);
  EXPECT_EQ(c.property("volume"), 200.0);
  EXPECT_EQ(c.state().volume.load(), 200);
  EXPECT_EQ(c.said(), texts({vt::_("volume_set", {{"volume", 200}})}));
  c.controls->change_volume(5);
  EXPECT_EQ(c.property("volume"), 200.0);
  EXPECT_EQ(c.said(), texts({vt::_("volume_set", {{"volume", 200}})})) << "held at the limit, spoken again";

  c.set_property("volume", 3.0);
  c.controls->change_volume(-5);
  EXPECT_EQ(c.property("volume"), 0.0);
  EXPECT_EQ(c.said(), texts({vt::_("volume_set", {{"volume", 0}})}));

  // Above libmpv's own default maximum of 130 the value is kept as set.
  c.set_property("volume", 130.0);
  c.controls->change_volume(5);
  EXPECT_EQ(c.state().volume.load(), 135);

  // A core that cannot give its volume right now: the window's volume counts.
  c.set_property("volume", nullptr);
  // The property exists but is empty, so the step starts from the window's 70 and writes 75.
  c.state().volume = 70;
  c.controls->change_volume(5);
  EXPECT_EQ(c.property("volume"), 75.0);
  // Holds one flag for each spoken text, so this covers every announcement made in the test.
  EXPECT_TRUE(std::all_of(c.player.interrupts.begin(), c.player.interrupts.end(), [](bool i) { return !i; }))
      << "nothing cuts off speech under way";
}

TEST(PlaybackControls, AMissingPropertyIsSpokenAndARefusedWriteIsSilent) {
  Controls c;
  // No volume or speed property at all.
  c.controls->change_volume(5);
  c.controls->change_speed(0.25);
  c.controls->reset_speed();
  const std::string unavailable = vt::_("player_audio_unavailable");
  // One message per call: three controls, three identical texts, none of them merged.
  EXPECT_EQ(c.said(), texts({unavailable, unavailable, unavailable}));

  // The core refuses the write: nothing changes on the window, nothing is saved or spoken.
  c.set_property("volume", 50.0);
  c.set_property("speed", 1.0);
  c.state().volume = 50;
  // Reading still works and only the writes fail, so each control gets past its lookup and stops
  // at the refusal.
  c.player.core->rejected_options = {"volume", "speed", "pause"};
  std::vector<std::string> lines;
  vt::player::set_debug_player_for_testing(true);
  // The text is copied because a string_view may not outlive the call. The sink refers to the
  // local vector, so it has to be removed again before the test returns.
  vt::player::set_debug_sink_for_testing([&](std::string_view line) { lines.emplace_back(line); });
  c.controls->change_volume(5);
  c.controls->change_speed(0.25);
  c.controls->toggle_play_pause();
  vt::player::set_debug_player_for_testing(false);
  vt::player::set_debug_sink_for_testing({});
  EXPECT_TRUE(c.said().empty());
  EXPECT_EQ(c.state().volume.load(), 50);
  EXPECT_EQ(c.state().speed.load(), 1.0);
  EXPECT_FALSE(c.state().paused.load());
  // An assertion that ends the test, because the checks below index the three lines.
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 tests for a prefix; the error text after it is left open.
  EXPECT_EQ(lines[0].rfind("Error changing volume: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Error changing speed: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Error toggling pause: ", 0), 0u) << lines[2];

  // Without a core: volume and speed speak, the others stay silent.
  c.player.hub->state.mpv.set(nullptr);
  c.controls->change_volume(5);
  c.controls->toggle_mute();
  c.controls->toggle_play_pause();
  c.controls->seek_relative(5);
  c.controls->restart();
  EXPECT_EQ(c.said(), texts({unavailable}));
}

TEST(PlaybackControls, SpeedStaysWithinItsLimitsAndIsSpokenWithTwoDecimals) {
  struct Case {
    std::optional<double> speed;
    double delta;
    double expected;
    const char* spoken;
  };
  // The first four cases sit at or run into the limits 0.25 and 4.0 or step freely between them.
  // The last has no speed to start from: it counts as 1.0, so adding 0.25 gives 1.25.
  const Case cases[] = {{3.75, 0.25, 4.0, "4.00"},   {4.0, 0.25, 4.0, "4.00"},
                        {0.25, -0.25, 0.25, "0.25"}, {1.0, 0.25, 1.25, "1.25"},
                        {0.75, -0.25, 0.5, "0.50"},  {std::nullopt, 0.25, 1.25, "1.25"}};
  for (const Case& k : cases) {
    Controls c;
    // An unknown speed is stored as an empty value, not left out, since a missing property would
    // be answered with the unavailable message.
    c.set_property("speed", k.speed ? MpvValue(*k.speed) : MpvValue());
    c.controls->change_speed(k.delta);
    // Exact comparison holds here because multiples of 0.25 have exact binary representations.
    EXPECT_EQ(c.property("speed"), k.expected);
    EXPECT_EQ(c.state().speed.load(), k.expected);
    EXPECT_EQ(c.said(), texts({vt::_("speed_set", {{"speed", std::string(k.spoken)}})})) << k.spoken;
  }
  Controls c;
  c.set_property("speed", 1.0);
  c.controls->reset_speed();
  EXPECT_EQ(c.said(), texts({vt::_("speed_set", {{"speed", std::string("1.00")}})})) << "spoken all the same";
}

TEST(PlaybackControls, SpeedIsSpokenWithTheLanguagesDecimalSeparator) {
  // The language is shared by the whole process. Restoring it in a destructor also covers the
  // early return of a failing ASSERT_TRUE, which would otherwise leave later tests in another
  // language.
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } back_to_english;
  const struct {
    const char* language;
    const char* changed;
    const char* reset;
  } cases[] = {
      {"fr", "1,25", "1,00"}, {"tr", "1,25", "1,00"}, {"es", "1,25", "1,00"}, {"en", "1.25", "1.00"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.language);
    ASSERT_TRUE(vt::set_language(k.language));
    Controls c;
    c.set_property("speed", 1.0);
    c.controls->change_speed(0.25);
    c.controls->reset_speed();
    // The sentence around the number comes from the same translation table on both sides, so what
    // is really checked is the separator in the number.
    EXPECT_EQ(c.said(), texts({vt::_("speed_set", {{"speed", std::string(k.changed)}}),
                               vt::_("speed_set", {{"speed", std::string(k.reset)}})}));
  }
}

TEST(PlaybackControls, SpaceReplaysAnEndedTrackAndThenPausesAsUsual) {
  Controls c;
  auto& s = c.state();
  // The state of a track that has ended and was also marked unplayable; a replay has to clear all
  // four flags, or the track would still count as finished.
  s.eof_reached_flag = true;
  s.eof_handled_for_current_track = true;
  s.unplayable_current_track = true;
  s.unplayable_announced = true;
  c.set_property("pause", true);
  c.controls->toggle_play_pause();
  // The replay is a single seek to the start, with no new load.
  EXPECT_EQ(c.player.commands(), texts({"('seek', 0, 'absolute')"}));
  EXPECT_EQ(c.property("pause"), false);
  EXPECT_FALSE(s.paused.load());
  EXPECT_FALSE(s.eof_reached_flag || s.eof_handled_for_current_track || s.unplayable_current_track ||
               s.unplayable_announced);
  EXPECT_EQ(c.said(), texts({vt::_("player_replaying")}));
  EXPECT_TRUE(c.player.journal->copy().empty()) << "a replay does not retry the audio output";

  c.controls->toggle_play_pause();
  EXPECT_EQ(c.property("pause"), true);
  EXPECT_TRUE(s.paused.load());
  EXPECT_EQ(c.said(), texts({vt::_("player_paused")}));

  // A resume gives the audio output one more try before it is spoken.
  c.controls->toggle_play_pause();
  // The replay and the pause before this added nothing to the journal, so the one entry belongs to
  // the resume.
  EXPECT_EQ(c.player.journal->copy(), texts({"audio_device_controller.retry_output()"}));
  EXPECT_EQ(c.said(), texts({vt::_("player_resumed")}));

  // A pause state the core cannot give counts as playing.
  c.set_property("pause", nullptr);
  c.controls->toggle_play_pause();
  EXPECT_EQ(c.said(), texts({vt::_("player_paused")}));

  // The fixture starts unmuted, so two calls go to muted and back.
  c.controls->toggle_mute();
  c.controls->toggle_mute();
  EXPECT_EQ(c.said(), texts({vt::_("muted"), vt::_("unmuted")}));
}

TEST(PlaybackControls, SeeksJumpsAndRestartsNeedALoadedTrackWithALength) {
  Controls c;
  c.controls->jump_to_percentage(30);
  c.controls->seek_relative(-10);
  c.controls->restart();
  // Three commands but only two texts below: a relative seek is sent without being spoken.
  EXPECT_EQ(c.player.commands(), texts({"('seek', 30, 'absolute-percent')", "('seek', -10.0, 'relative')",
                                        "('seek', 0, 'absolute')"}));
  EXPECT_EQ(
      c.said(),
      texts({vt::_("player_position", {{"position", std::string("30%")}, {"duration", std::string("100%")}}),
             vt::_("player_restarting")}));

  // While a track loads: nothing sent, nothing said.
  c.state().is_loading = true;
  c.controls->seek_relative(5);
  c.controls->jump_to_percentage(50);
  c.controls->restart();
  EXPECT_EQ(c.player.commands().size(), 3u);
  EXPECT_TRUE(c.said().empty());
  c.state().is_loading = false;

  // A stream whose length is 0 or unknown.
  for (MpvValue duration : {MpvValue(0.0), MpvValue()}) {
    c.set_property("duration", duration);
    c.controls->seek_relative(5);
    c.controls->jump_to_percentage(50);
    EXPECT_EQ(c.said(), texts({vt::_("player_not_available"), vt::_("player_not_available")}));
  }
  EXPECT_EQ(c.player.commands().size(), 3u);

  // A refused seek is the core's business: the restart still speaks.
  c.player.core->command_error = vt::player::MpvError(-12, "refused");
  // The length is still unknown from the loop above, so this also shows that a restart, unlike
  // seeks and jumps, does not depend on it.
  c.controls->restart();
  EXPECT_EQ(c.said(), texts({vt::_("player_restarting")}));
}

TEST(PlayerClockText, FormatsSecondsAsTheClockTheUserHears) {
  // Fractions are cut, not rounded, so 59.99 stays 0:59. Hours appear from 3600 on and are not
  // wrapped into days: 90000 / 3600 = 25. A negative time is shown as zero.
  const std::pair<double, const char*> cases[] = {{0, "0:00"},         {59.99, "0:59"},   {65, "1:05"},
                                                  {3599, "59:59"},     {3600, "1:00:00"}, {3725, "1:02:05"},
                                                  {90000, "25:00:00"}, {-0.5, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(vt::player::format_seconds(seconds), text) << seconds;
  EXPECT_EQ(vt::player::format_seconds(std::nullopt), vt::_("not_applicable"));
}

TEST(PlayerClockText, ReadsATypedTimeOrNothing) {
  // Parts are weighted by 60 without a range check: 1:75:00 is 3600 + 4500 = 8100, and 1:-30 is 60
  // - 30 = 30. Spaces around a part are ignored, but not inside one. Empty parts, more than three
  // parts, fractions and numbers too large for the type give nothing.
  const std::pair<const char*, std::optional<long long>> cases[] = {{"90", 90},
                                                                    {"1:30", 90},
                                                                    {" 1 : 30 ", 90},
                                                                    {"1:02:03", 3723},
                                                                    {"0:90", 90},
                                                                    {"1:75:00", 8100},
                                                                    {"1:-30", 30},
                                                                    {"-5", -5},
                                                                    {"+5", 5},
                                                                    {"0", 0},
                                                                    {"", std::nullopt},
                                                                    {"1.5", std::nullopt},
                                                                    {"1:30:", std::nullopt},
                                                                    {"1:2:3:4", std::nullopt},
                                                                    {"::", std::nullopt},
                                                                    {"abc", std::nullopt},
                                                                    {"+-5", std::nullopt},
                                                                    {"1:3 0", std::nullopt},
                                                                    {"99999999999999999999", std::nullopt}};
  for (const auto& [text, seconds] : cases)
    EXPECT_EQ(vt::player::parse_time_string(text), seconds) << '"' << text << '"';
}

}  // namespace
