// SPDX-License-Identifier: MIT
// The spoken player status: the sentence in its shortest and longest forms, what the end of the
// track will bring by the order of its rules, and the play queue's mode names.
#include "player_components/status_report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/config.h"
#include "core/translations.h"
#include "fake_mpv.h"
#include "player_components/player_window.h"
#include "recording_controllers.h"
#include "services/playback/playlist_navigation.h"

namespace {

using vt::player::ControllerSlot;
using vt::player::PlayerStatusReporter;

/// A player hub on a fake core with recording controllers, the real status reporter and,
/// unless told otherwise, a play queue of its own.
struct Status {
  // The speak callback captures this and the hub receives the address of queue, so a Status has to
  // stay where it was built: a copy or move would leave the hub writing to the old object. With
  // with_queue false the hub gets a null playlist manager, although the member queue still exists.
  explicit Status(bool with_queue = true) {
    vt::player::PlayerDependencies deps;
    deps.speak_callback = [this](const std::string& text, bool interrupt) {
      spoken.push_back(text);
      interrupts.push_back(interrupt);
    };
    deps.player_settings = std::make_shared<vt::PlayerSettings>();
    deps.playlist_manager = with_queue ? &queue : nullptr;
    hub = std::make_shared<vt::player::PlayerHub>(std::move(deps));
    hub->backend_host = hub;
    hub->self_ref = hub;
    hub->set_window_alive(true);
    vt::player::PlayerWindowOptions options;
    // This assignment fills the whole factory table, so the real reporter must be put into its
    // slot afterwards; the other way round the table would overwrite it.
    options.factories = vt::test::recording_controller_factories(journal);
    options.factories[static_cast<std::size_t>(ControllerSlot::StatusReporter)] =
        [](vt::player::PlayerCore& player, const std::shared_ptr<vt::player::MpvLayer>&) {
          return std::unique_ptr<vt::player::PlayerController>(
              std::make_unique<PlayerStatusReporter>(player));
        };
    options.backend_config.warning = [](std::string_view) {};
    vt::player::attach_player_controllers(*hub, layer,
                                          vt::player::default_player_controller_factories(options));
    hub->state.mpv.set(core);
    // The hub's controllers own the reporter through the unique_ptr made by the factory. This
    // pointer is only borrowed and is valid as long as the hub keeps that slot filled.
    reporter = hub->controllers.get_as<PlayerStatusReporter>(ControllerSlot::StatusReporter);
    // The title "Song" and the volume 80 reappear literally in the expected sentence, so changing
    // either here breaks the comparison there.
    hub->state.current_title.set("Song");
    hub->state.volume = 80;
  }
  vt::player::PlayerRuntimeState& state() { return hub->state; }
  vt::PlayerSettings& settings() { return hub->player_settings(); }

  vt::services::PlaylistManager queue;
  std::shared_ptr<vt::test::ControllerJournal> journal = std::make_shared<vt::test::ControllerJournal>();
  std::shared_ptr<vt::test::FakeMpvLayer> layer = std::make_shared<vt::test::FakeMpvLayer>();
  std::shared_ptr<vt::test::FakeMpvCore> core = std::make_shared<vt::test::FakeMpvCore>();
  std::shared_ptr<vt::player::PlayerHub> hub;
  PlayerStatusReporter* reporter = nullptr;
  std::vector<std::string> spoken;
  std::vector<bool> interrupts;
};

TEST(PlayerStatus, TheShortestSentenceHasNinePartsAndTheLongestThirteen) {
  Status s;
  // With repeat off and autoplay off, nothing follows the track: the end part says stop and the
  // autoplay part says off.
  s.settings().autoplay_next_from_app_list = false;
  // The whole vector is compared, so this pins the order as well as the wording. The time parts
  // are absent because the core has not been given a position or duration yet.
  EXPECT_EQ(
      s.reporter->build_parts(),
      (std::vector<std::string>{
          vt::_("player_status_playing"), vt::_("player_status_track", {{"title", std::string("Song")}}),
          vt::_("player_status_end_stop"),
          vt::_("player_status_repeat_label", {{"mode", vt::_("player_status_repeat_off_label")}}),
          vt::_("player_status_autoplay_label", {{"state", vt::_("player_status_off")}}),
          vt::_("player_status_volume_label", {{"volume", 80}}),
          vt::_("player_status_speed_label", {{"speed", std::string("1.00")}}), "Subtitles off",
          "No lyrics"}));

  // Four optional parts get switched on from here: the audio failure, the muted state, the
  // position and the duration. Added to the nine above they make thirteen.
  s.state().audio_output_failed = true;
  s.state().muted = true;
  s.state().speed = 0.25;
  // The fraction is dropped, not rounded: 125.9 seconds is 2 * 60 + 5 and reads 2:05, never 2:06.
  // The duration 3725 is 3600 + 2 * 60 + 5 and reads 1:02:05, with the minutes padded once there
  // are hours.
  s.core->properties["time-pos"] = 125.9;
  s.core->properties["duration"] = 3725.0;
  const auto parts = s.reporter->build_parts();
  // An ASSERT, because the indexed checks below would read past the end of a shorter vector.
  ASSERT_EQ(parts.size(), 13u);
  EXPECT_EQ(parts[1], vt::_("player_audio_unavailable")) << "right after the state word";
  EXPECT_EQ(parts[3], vt::_("player_status_position_label", {{"time", std::string("2:05")}}));
  EXPECT_EQ(parts[4], vt::_("player_status_duration_label", {{"time", std::string("1:02:05")}}));
  // The volume was at index 5 in the short sentence; the audio failure and both time parts push it
  // to 8, which puts the muted part at 9 and the speed at 10.
  EXPECT_EQ(parts[9], vt::_("player_status_muted_label")) << "between volume and speed";
  EXPECT_EQ(parts[10], vt::_("player_status_speed_label", {{"speed", std::string("0.25")}}));

  s.reporter->speak();
  std::string sentence;
  // The separator goes between parts only, so the sentence has no closing full stop. It must
  // arrive as one utterance that does not interrupt what is being spoken.
  for (const auto& part : parts) sentence += (sentence.empty() ? "" : ". ") + part;
  EXPECT_EQ(s.spoken, std::vector<std::string>{sentence});
  EXPECT_EQ(s.interrupts, std::vector<bool>{false});
}

TEST(PlayerStatus, TheSpeedTakesTheLanguagesDecimalSeparator) {
  // The language is shared by the whole process, so the destructor puts English back even when a
  // failed ASSERT leaves the test early. Otherwise later tests that expect literal English text
  // would fail.
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } back_to_english;
  const std::pair<const char*, const char*> cases[] = {{"fr", "0,75"}, {"tr", "0,75"}, {"ar", "0.75"}};
  for (const auto& [language, shown] : cases) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(vt::set_language(language));
    Status s;
    s.state().speed = 0.75;
    const auto parts = s.reporter->build_parts();
    // Both the label and the number depend on the language, so the expected text is looked up
    // while that language is active. Only its presence is checked, not its place.
    EXPECT_NE(std::find(parts.begin(), parts.end(),
                        vt::_("player_status_speed_label", {{"speed", std::string(shown)}})),
              parts.end());
  }
}

TEST(PlayerStatus, LoadingAndUnknownTimesLeaveTheTimePartsOut) {
  Status s;
  s.state().is_loading = true;
  // A null position and a zero duration both count as unknown. Neither becomes a 0:00 part, so the
  // count stays at nine.
  s.core->properties["time-pos"] = nullptr;
  s.core->properties["duration"] = 0.0;
  const auto parts = s.reporter->build_parts();
  EXPECT_EQ(parts.front(), vt::_("player_status_loading"));
  EXPECT_EQ(parts.size(), 9u);
}

TEST(PlayerStatus, TheEndOfTrackFollowsUnplayableThenRepeatThenAutoplay) {
  struct Case {
    bool unplayable;
    const char* repeat;
    bool autoplay;
    const char* list_type;  // null: no collection
    const char* expected;
  };
  // Each row leaves lower rules tempting: the first has repeat, autoplay and a playlist all set
  // and still ends in stop, because unplayable wins. The third repeats all with no collection, and
  // the last has a playlist but stops because autoplay is off.
  const Case cases[] = {
      {true, "one", true, "playlist", "player_status_end_stop"},
      {false, "one", true, "playlist", "player_status_end_repeat_one"},
      {false, "all", true, nullptr, "player_status_end_repeat_all"},
      {false, "off", true, "playlist", "player_status_end_autoplay_playlist"},
      {false, "off", true, "channel", "player_status_end_autoplay_channel"},
      {false, "off", true, nullptr, "player_status_end_autoplay"},
      {false, "off", false, "playlist", "player_status_end_stop"},
  };
  for (const Case& c : cases) {
    // A new fixture for each row keeps a collection loaded by one row from leaking into the next.
    Status s;
    s.state().unplayable_current_track = c.unplayable;
    s.state().current_repeat_mode.set(c.repeat);
    s.settings().autoplay_next_from_app_list = c.autoplay;
    // A null list_type leaves the queue untouched, which gives the plain autoplay text that names
    // neither a playlist nor a channel.
    if (c.list_type) {
      s.queue.load_search_results(std::vector<vt::Record>{vt::Record{{"id", "a"}, {"title", "A"}}}, "",
                                  nullptr, vt::Record{{"type", c.list_type}, {"id", "x"}, {"title", "X"}});
    }
    const auto parts = s.reporter->build_parts();
    EXPECT_EQ(parts[2], vt::_(c.expected)) << c.expected;
    // An end that repeats says the repeat; it is not said a second time ("Repeat this track").
    const std::string mode_key = std::string("player_status_repeat_") + c.repeat + "_label";
    const std::string repeat_part = vt::_("player_status_repeat_label", {{"mode", vt::_(mode_key)}});
    // In the unplayable row the mode is "one" but the end part says stop, so the repeat mode has
    // not been mentioned yet and its own part must stay.
    const bool end_says_repeat = !c.unplayable && std::string(c.repeat) != "off";
    EXPECT_EQ(std::count(parts.begin(), parts.end(), repeat_part), end_says_repeat ? 0 : 1) << c.expected;
    if (c.unplayable)
      EXPECT_EQ(parts[0], vt::_("player_status_paused")) << "an unplayable track reads as paused";
  }
  Status odd;
  odd.state().current_repeat_mode.set("sometimes");
  // Index 3 is the repeat part as long as no audio failure or time parts come before it. A mode
  // outside off, one and all is read as unknown instead of being spoken raw.
  EXPECT_EQ(odd.reporter->build_parts()[3],
            vt::_("player_status_repeat_label", {{"mode", vt::_("unknown")}}));
}

TEST(PlayerStatus, WithoutACoreOnlyNotAvailableIsSpokenAndAFailureSpeaksItsOwnText) {
  Status s;
  s.hub->state.mpv.set(nullptr);
  s.reporter->speak();
  EXPECT_EQ(s.spoken, std::vector<std::string>{vt::_("player_not_available")});

  Status failing;
  // Emptying the lyrics slot makes building the sentence fail. The parts gathered before the
  // failure must not be spoken, so the error text is the one entry expected.
  failing.hub->controllers.set(ControllerSlot::LyricsManager, nullptr);
  failing.reporter->speak();
  EXPECT_EQ(failing.spoken, std::vector<std::string>{vt::_("error_player_status")})
      << "never part of a sentence";
}

TEST(PlayerStatus, ThePlayQueueModeIsCycledAndNamed) {
  Status s;
  // A queue that nobody has changed moves to search-only on the first toggle. The mode is checked
  // in the queue itself and in the announcement, so the two cannot drift apart.
  s.reporter->toggle_playlist_mode();
  EXPECT_EQ(s.queue.get_current_playback_mode(), vt::config::PLAYBACK_MODE_SEARCH_ONLY);
  EXPECT_EQ(s.spoken, std::vector<std::string>{
                          vt::_("player_playlist_mode", {{"mode", vt::_("playback_mode_search_only")}})});
  EXPECT_EQ(
      PlayerStatusReporter::playlist_mode_label(std::string(vt::config::PLAYBACK_MODE_HISTORY_THEN_SEARCH)),
      vt::_("playback_mode_history_then_search"));
  // Unlike the repeat mode, an unrecognised queue mode is passed through as it stands; only an
  // empty one becomes unknown.
  EXPECT_EQ(PlayerStatusReporter::playlist_mode_label("Shuffle"), "Shuffle");
  EXPECT_EQ(PlayerStatusReporter::playlist_mode_label(""), vt::_("unknown"));

  Status alone(false);
  alone.reporter->toggle_playlist_mode();
  EXPECT_TRUE(alone.spoken.empty()) << "no play queue: nothing happens";
}

}  // namespace
