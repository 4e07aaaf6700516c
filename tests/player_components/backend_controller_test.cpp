// SPDX-License-Identifier: MIT
// The backend's creation order, option setters, observers, commands and failure paths, on a
// recording mpv layer.
#include <gtest/gtest.h>

#include "fake_mpv.h"
#include "player_components/player_debug.h"
#include "player_stand_in.h"

namespace {

using vt::player::MpvValue;
using vt::test::FakeMpvCore;
using vt::test::FakeMpvLayer;
using vt::test::PlayerStandIn;

// Each test gets a new recording layer and a player built on it. Some tests call SetUp() again
// inside a loop to get a fresh pair; members not assigned there, such as locale_ok_ and the
// collected lines, carry over.
class BackendControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is global and captures this fixture, so TearDown() has to remove it before the
    // fixture is destroyed.
    vt::player::set_debug_sink_for_testing([this](std::string_view line) { debug_.emplace_back(line); });
    layer_ = std::make_shared<FakeMpvLayer>();
    player_ = PlayerStandIn::make(layer_, config());
  }
  void TearDown() override {
    // The debug switch is global too. Left on, it would make a later test that expects no debug
    // lines fail.
    vt::player::set_debug_player_for_testing(false);
    vt::player::set_debug_sink_for_testing({});
  }

  vt::player::MpvBackendConfig config() {
    // Starts from the program's default configuration and replaces only the hooks that would reach
    // the machine or the log, so the option values under test are the real ones.
    vt::player::MpvBackendConfig config = vt::player::default_mpv_backend_config();
    config.ytdlp_path = [] { return std::string("/opt/vt/tools/yt-dlp"); };
    config.ensure_js_runtime_on_path = [this] {
      ++js_runtime_calls_;
      return true;
    };
    // The flag is read when the hook is called, not when the configuration is built, so a test can
    // flip it after the player exists.
    config.ensure_c_numeric_locale = [this] { return locale_ok_; };
    config.warning = [this](std::string_view message) { warnings_.emplace_back(message); };
    return config;
  }
  // Goes through layer_ on each call, so it follows along when a test replaces the layer.
  FakeMpvCore& core() { return *layer_->core; }

  std::shared_ptr<FakeMpvLayer> layer_;
  std::shared_ptr<PlayerStandIn> player_;
  std::vector<std::string> debug_, warnings_;
  int js_runtime_calls_ = 0;
  bool locale_ok_ = true;
};

TEST_F(BackendControllerTest, CreatesTheCoreWithItsOptionsInOrder) {
  // Volume, speed, mute and height are set before initialize(), because creation reads them from
  // the player. They return below as volume=150, speed=1.25, mute=yes and the 480 limit in
  // ytdl-format.
  player_->state.volume = 150;
  player_->state.speed = 1.25;
  player_->state.muted = true;
  player_->values->max_video_height = 480;
  player_->backend->initialize();

  EXPECT_EQ(js_runtime_calls_, 1);
  const std::vector<std::string> creation{"input-default-bindings=no",
                                          "input-vo-keyboard=no",
                                          "input-terminal=no",
                                          "osc=no",
                                          "load-stats-overlay=no",
                                          "load-osd-console=no",
                                          "ytdl=yes",
                                          "idle=yes",
                                          "wid=4242",
                                          "vo=gpu,x11",
                                          "gpu-context=x11egl",
                                          "keep-open=yes",
                                          "audio-client-name=Vellumtide",
                                          "title=${media-title} - Vellumtide",
                                          "volume-max=200"};
  // Comparing whole vectors also catches an option that was added, dropped or moved.
  // volume-max=200 is given at creation, ahead of the volume of 150 that needs it.
  EXPECT_EQ(layer_->creation_options, creation);
  // In yt-dlp's format syntax, the question mark in "height<=?480" also admits formats whose
  // height is unknown. Without it such streams would be filtered out.
  const std::vector<std::string> options{
      "script-opts=ytdl_hook-ytdl_path=/opt/vt/tools/yt-dlp,ytdl_hook-try_ytdl_first=yes",
      "ytdl-raw-options=ignore-config=",
      "vid=auto",
      "ytdl-format=bestvideo*[height<=?480]+bestaudio/best[height<=?480]/best",
      "ao=pipewire,pulse,alsa",
      "cache=yes",
      "cache-secs=90",
      "audio-exclusive=no",
      "audio-fallback-to-null=no",
      "gapless-audio=no",
      "reset-on-next-file=pause",
      "hwdec=auto-safe",
      "demuxer-max-bytes=40M",
      "demuxer-max-back-bytes=10M",
      "volume=150",
      "speed=1.25",
      "mute=yes",
      "loop-file=no",
      "loop-playlist=no"};
  EXPECT_EQ(core().option_texts(), options);
  // All of them before the core started, where a set does not wait for the running core.
  EXPECT_EQ(core().options_before_start, options.size());
  // A property read would have to wait for the running core, so initialize() must manage without
  // one.
  EXPECT_EQ(core().reads, std::vector<std::string>{}) << "nothing waits on the started core";
  EXPECT_EQ(core().registered_events,
            (std::vector<std::string>{"playback-restart", "start-file", "file-loaded", "end-file"}));
  EXPECT_EQ(player_->state.core().get(), layer_->core.get());

  // The observers and the audio devices reach the started core, and wait for it while it is busy:
  // they follow the first load, in their order.
  EXPECT_EQ(core().observed, std::vector<std::string>{});
  // Subtitle options are configured during creation, but the subtitle observers wait for the first
  // load.
  EXPECT_EQ(player_->calls_copy(), std::vector<std::string>{"configure_subtitles"});
  player_->backend->load_file("https://www.youtube.com/watch?v=abcdefghijk");
  const std::vector<std::string> observed{"media-title", "metadata",    "playback-time", "pause",
                                          "duration",    "eof-reached", "sub-text"};
  // Six properties belong to the player; "sub-text" comes last, from the subtitle observers set up
  // after them.
  EXPECT_EQ(core().observed, observed);
  EXPECT_EQ(player_->calls_copy(),
            (std::vector<std::string>{"configure_subtitles", "setup_subtitle_observers"}));
}

TEST_F(BackendControllerTest, TheAudioDevicesComeBeforeTheLoadOnlyForASavedDevice) {
  // Listing the devices holds libmpv's core while it asks the sound servers: on the automatic
  // device the list waits for the track's start (or its end, when it fails), once per core; a
  // saved device must be set before the sound opens.
  const std::vector<std::string> devices{"get_initial_audio_devices", "apply_saved_audio_device"};
  struct Case {
    std::optional<std::string> saved;
    const char* first_event;  ///< nullptr: the devices came with the load
  };
  // No saved device and "auto" count the same, so both defer the listing. The second case also
  // shows that a failed track, which ends without ever starting, still triggers it.
  const Case cases[] = {{std::nullopt, "playback-restart"},
                        {std::string("auto"), "end-file"},
                        {std::string("pipewire/speakers"), nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.value_or("(none)"));
    // A new layer and player for each case, so the "once per core" counts start from zero.
    layer_ = std::make_shared<FakeMpvLayer>();
    player_ = PlayerStandIn::make(layer_, config());
    player_->values->audio_device = c.saved;
    player_->backend->initialize();
    player_->backend->load_file("https://www.youtube.com/watch?v=abcdefghijk");
    auto calls = player_->calls_copy();
    const bool with_load =
        std::search(calls.begin(), calls.end(), devices.begin(), devices.end()) != calls.end();
    const auto count_observed = [&] {
      return std::count(core().observed.begin(), core().observed.end(), "audio-device-list");
    };
    EXPECT_EQ(with_load, c.first_event == nullptr);
    EXPECT_EQ(count_observed(), c.first_event == nullptr ? 1 : 0);
    if (c.first_event != nullptr) {
      core().fire_event(c.first_event);
      // The event only posts the work; the device calls appear after the posted queue has run.
      player_->run_posted();
      calls = player_->calls_copy();
      EXPECT_NE(std::search(calls.begin(), calls.end(), devices.begin(), devices.end()), calls.end());
      EXPECT_EQ(count_observed(), 1);
    }
    // Later starts and loads on the same core list nothing again.
    core().fire_event("playback-restart");
    // By now the core has seen another start and is about to get a second load, the two occasions
    // that could list the devices. Both counts must still be 1.
    player_->run_posted();
    player_->backend->load_file("https://www.youtube.com/watch?v=bcdefghijkl");
    calls = player_->calls_copy();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "get_initial_audio_devices"), 1);
    EXPECT_EQ(count_observed(), 1);
  }
}

// Enter to playback: once the core has started, the first call that waits for it is the load
// itself; the next load on the same core registers nothing again.
TEST_F(BackendControllerTest, TheFirstLoadIsTheFirstCallOnTheStartedCore) {
  player_->backend->initialize();
  // The journal opens with one entry for each option set before the start, so this count is also
  // the index of the first call made on the started core.
  const std::size_t started = core().options_before_start;
  player_->backend->load_file("https://www.youtube.com/watch?v=abcdefghijk");
  player_->backend->load_file("https://www.youtube.com/watch?v=bcdefghijkl");
  std::vector<std::string> after_start(core().journal.begin() + static_cast<long>(started),
                                       core().journal.end());
  ASSERT_GE(after_start.size(), 2U);
  EXPECT_EQ(after_start[0], "command ('loadfile', 'https://www.youtube.com/watch?v=abcdefghijk')");
  EXPECT_EQ(after_start.back(), "command ('loadfile', 'https://www.youtube.com/watch?v=bcdefghijkl')");
  // Two loads but one registration; observing again would deliver each change twice.
  EXPECT_EQ(std::count(after_start.begin(), after_start.end(), "observe media-title"), 1);
}

// The first load is also the check that a new core answers: a core that refuses it is given up
// as one that failed to start (the box, the slot freed, the window taken down, the core let go),
// once the load's caller has returned. A refusal on a core that has answered before is only
// logged.
TEST_F(BackendControllerTest, ACoreRefusingItsFirstLoadIsGivenUpAsAFailedStart) {
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first load" : "a later load");
    // GoogleTest has already run SetUp() once. Running it again gives each pass a core that has
    // not answered any load yet.
    SetUp();
    player_->backend->initialize();
    // This load succeeds, which marks the core as one that has answered. The refusal below is then
    // an ordinary failed command.
    if (!first) player_->backend->load_file("https://www.youtube.com/watch?v=abcdefghijk");
    core().command_error = vt::player::MpvError(-12, "core does not answer");
    player_->backend->load_file("https://www.youtube.com/watch?v=bcdefghijkl");
    // The teardown is posted, not done inside load_file(), because the caller may still use the
    // core when the call returns.
    EXPECT_NE(player_->state.core(), nullptr) << "nothing is taken down under the caller";
    player_->run_posted();
    const auto calls = player_->calls_copy();
    const auto box = std::find_if(calls.begin(), calls.end(),
                                  [](const std::string& call) { return call.rfind("box: ", 0) == 0; });
    if (!first) {
      EXPECT_EQ(box, calls.end());
      EXPECT_NE(player_->state.core(), nullptr);
      continue;
    }
    ASSERT_NE(box, calls.end());
    EXPECT_NE(box->find("core does not answer"), std::string::npos) << *box;
    // Guards the two steps past the box below, which would otherwise read beyond the end of the
    // list.
    ASSERT_GE(calls.end() - box, 3);
    EXPECT_EQ(*(box + 1), "cleanup_instance");
    EXPECT_EQ(*(box + 2), "destroy_window");
    EXPECT_EQ(player_->state.core(), nullptr);
    // The core is terminated on a spawned thread, so its flags may be read only after that thread
    // has finished. The 30 seconds are just an upper limit.
    ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(30)));
    EXPECT_TRUE(core().detached) << "the abandoned core reaches nothing any more";
    EXPECT_TRUE(core().terminated);
  }
}

// Each track sets its media mode: the options reach the core only when they change, so the
// first track after the core's creation waits for nothing.
TEST_F(BackendControllerTest, TheMediaModeIsSetOnTheCoreOnlyWhenItChanges) {
  player_->backend->initialize();
  // Creation has already set the video options, so the tests below look only at what is added
  // after this count.
  const std::size_t at_start = core().options.size();
  player_->backend->set_media_mode("video");
  // No argument keeps the current mode, here "video", so nothing is sent.
  player_->backend->set_media_mode(std::nullopt);
  EXPECT_EQ(core().options.size(), at_start);
  player_->backend->set_media_mode("Audio");
  // Modes are compared without regard to case: "Audio" and "audio" together send one pair of
  // options.
  player_->backend->set_media_mode("audio");
  const auto options = core().option_texts();
  EXPECT_EQ(std::vector<std::string>(options.begin() + static_cast<long>(at_start), options.end()),
            (std::vector<std::string>{"vid=no", "ytdl-format=bestaudio/best"}));
  // A refused set is tried again on the next track.
  core().rejected_options = {"vid"};
  // This set is refused, so the mode must not be remembered as applied; otherwise the identical
  // call below would be skipped as unchanged.
  player_->backend->set_media_mode("video");
  core().rejected_options.clear();
  player_->backend->set_media_mode("video");
  EXPECT_EQ(core().option_texts().back(),
            "ytdl-format=bestvideo*[height<=?720]+bestaudio/best[height<=?720]/best");
}

TEST_F(BackendControllerTest, ARejectedRuntimeOptionDoesNotStopTheOthers) {
  vt::player::set_debug_player_for_testing(true);
  // The refusals must be in place when the core is made, because initialize() creates it and sets
  // its options in one call.
  layer_->configure = [](FakeMpvCore& core) { core.rejected_options = {"cache-secs", "ao"}; };
  player_->backend->initialize();
  const auto options = core().option_texts();
  // These options come after the refused ones in the creation order, so finding them shows that
  // the sequence went on.
  EXPECT_EQ(std::count(options.begin(), options.end(), "audio-exclusive=no"), 1);
  EXPECT_EQ(std::count(options.begin(), options.end(), "demuxer-max-back-bytes=10M"), 1);
  // The two spellings are intended: the line names the setting with an underscore, while the
  // core's error names the mpv option with a hyphen.
  EXPECT_NE(std::find(debug_.begin(), debug_.end(),
                      "MPV option failed: cache_secs = 90, error: option rejected: cache-secs"),
            debug_.end());
  EXPECT_NE(std::find(debug_.begin(), debug_.end(),
                      "MPV audio backend failed 'pipewire,pulse,alsa': option rejected: ao"),
            debug_.end());
}

TEST_F(BackendControllerTest, FailuresOfCreationShowABoxFreeTheSlotAndThrow) {
  struct Case {
    std::function<void()> arrange;
    std::string box;
    std::string error;
    bool core_made;
  };
  const Case cases[] = {
      {[this] { player_->panel_handle = 0; }, "player_init_failed_core",
       "MPV Core Init Failed: Player video panel handle is unavailable.", false},
      {[this] { locale_ok_ = false; }, "player_init_failed_core",
       "MPV Core Init Failed: Could not initialize the numeric locale for MPV.", false},
      {[this] { layer_->unavailable = true; }, "player_init_failed_mpv",
       "fake-mpv import failed: libmpv could not be loaded", false},
  };
  for (const Case& c : cases) {
    // The flag belongs to the fixture and SetUp() does not restore it, so it would carry the
    // locale failure into the next case. The panel handle and the layer's flag come back with the
    // new objects.
    locale_ok_ = true;
    SetUp();
    c.arrange();
    try {
      player_->backend->initialize();
      // Reached only when initialize() returns normally. Without it, a missing exception would let
      // the case pass unnoticed.
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const vt::Error& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    const auto calls = player_->calls_copy();
    ASSERT_GE(calls.size(), 3U) << c.error;
    // Counted from the end, since earlier calls may come before the failure. The order is fixed:
    // the user is told first, then the slot is freed, then the window goes.
    EXPECT_EQ(calls[calls.size() - 3].rfind("box: ", 0), 0U) << c.error;
    EXPECT_EQ(calls[calls.size() - 2], "cleanup_instance");
    EXPECT_EQ(calls.back(), "destroy_window");
    EXPECT_EQ(player_->state.core(), nullptr) << "no core is left in the destroyed window";
    if (c.core_made) {
      ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(30)));
      EXPECT_TRUE(core().detached) << "the abandoned core reaches nothing any more";
      EXPECT_TRUE(core().terminated);
    }
  }
}

TEST_F(BackendControllerTest, MediaModeRepeatModeAndHeightFollowThePlayer) {
  player_->backend->initialize();
  // Finds the newest option with the given prefix by walking backwards, as the recorded list keeps
  // growing through the test. An empty result means it was never set.
  auto last = [this](const std::string& prefix) {
    const auto options = core().option_texts();
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return *it;
    }
    return std::string();
  };
  struct ModeCase {
    std::string before;
    std::optional<std::string> argument;
    std::string after;
  };
  // No argument keeps a known mode, but an unknown one such as "strange" falls back to video, and
  // so does the unknown argument "music". Capital letters are accepted and stored in lower case.
  const ModeCase modes[] = {
      {"audio", std::nullopt, "audio"}, {"strange", std::nullopt, "video"}, {"video", "Audio", "audio"},
      {"audio", "music", "video"},      {"video", "AUDIO", "audio"},
  };
  for (const ModeCase& c : modes) {
    // Changes the player's state without telling the core. In the first case the core still has
    // vid=auto while the state says audio, and vid=no must follow: the decision to send compares
    // with what the core was given, not with the state.
    player_->state.current_media_mode.set(c.before);
    player_->backend->set_media_mode(c.argument);
    EXPECT_EQ(player_->state.current_media_mode.get(), c.after);
    EXPECT_EQ(last("vid="), c.after == "audio" ? "vid=no" : "vid=auto");
  }
  // With no height stored the limit is 720, and the same default applies below when there is no
  // main window to ask.
  player_->values->max_video_height.reset();
  player_->backend->set_media_mode("video");
  EXPECT_EQ(last("ytdl-format="), "ytdl-format=bestvideo*[height<=?720]+bestaudio/best[height<=?720]/best");
  player_->values.reset();  // no main window
  EXPECT_EQ(player_->backend->get_max_video_height(), 720);

  vt::player::set_debug_player_for_testing(true);
  player_->settings.autoplay_next_from_app_list = true;
  player_->state.current_repeat_mode.set("one");
  player_->backend->apply_repeat_mode();
  // Repeating one track is left to mpv's loop-file. The playlist loop stays off so that the two do
  // not compete.
  EXPECT_EQ(last("loop-file="), "loop-file=inf");
  EXPECT_EQ(last("loop-playlist="), "loop-playlist=no");
  EXPECT_TRUE(player_->settings.autoplay_next_from_app_list) << "the flags are left as they are";
  EXPECT_EQ(debug_.back(), "Disabling autoplay due to repeat one mode");
  player_->state.current_repeat_mode.set("all");
  player_->backend->apply_repeat_mode();
  // The earlier "inf" has to be taken back, or the core would go on repeating the current file.
  EXPECT_EQ(last("loop-file="), "loop-file=no");
}

TEST_F(BackendControllerTest, WithoutACoreSettersAndCommandsDoNothing) {
  // The switch is on so that the empty debug list below proves real silence and not merely
  // suppressed lines.
  vt::player::set_debug_player_for_testing(true);
  player_->backend->apply_media_mode();
  player_->backend->apply_repeat_mode();
  player_->backend->set_audio_output_backend(vt::Record("pulse"));
  EXPECT_FALSE(
      player_->backend->safe_command({std::string("seek"), std::int64_t{5}, std::string("relative")}));
  EXPECT_FALSE(player_->backend->safe_command_async({std::string("audio-reload")}));
  EXPECT_TRUE(debug_.empty());
  EXPECT_TRUE(warnings_.empty());
  // With no core to end, no thread is started and the result is null.
  EXPECT_EQ(player_->backend->shutdown_core(), nullptr);
}

TEST_F(BackendControllerTest, RefusedObservationsAndEventsAreOnlyDebugLines) {
  vt::player::set_debug_player_for_testing(true);
  // One refusal of each kind, to show that they are handled differently.
  layer_->configure = [](FakeMpvCore& core) {
    core.rejected_observations = {"media-title"};
    core.rejected_events = {"start-file"};
  };
  player_->backend->initialize();
  player_->backend->load_file("https://www.youtube.com/watch?v=abcdefghijk");
  EXPECT_EQ(core().observed.size(), 6U) << "five player properties and the subtitles";
  // Event registration stops at the first refusal: "start-file" fails, so "file-loaded" and
  // "end-file" are not tried. Observers, by contrast, are registered one by one, and only
  // "media-title" is missing.
  EXPECT_EQ(core().registered_events, std::vector<std::string>{"playback-restart"});
  EXPECT_NE(std::find(debug_.begin(), debug_.end(),
                      "Could not observe property 'media-title': cannot observe media-title"),
            debug_.end());
  EXPECT_NE(
      std::find(debug_.begin(), debug_.end(), "Could not set event callbacks: cannot register start-file"),
      debug_.end());
  // The event registered before the refusal must still reach the player.
  core().fire_event("playback-restart");
  EXPECT_EQ(player_->count_notes("playback-restart"), 1U);
}

TEST_F(BackendControllerTest, NotificationsRouteToThePlayerAndFilePhasesReachTheGuiThread) {
  player_->backend->initialize();
  player_->backend->load_file("https://www.youtube.com/watch?v=abcdefghijk");
  core().fire_event("playback-restart");  // the audio devices' observer follows the start
  player_->run_posted();
  core().fire_property("pause", true);
  core().fire_property("pause", false);
  core().fire_property("audio-device-list", MpvValue::array({{{"name", "auto"}, {"description", "Auto"}}}));
  EXPECT_TRUE(player_->has_note("pause", true));
  EXPECT_TRUE(player_->has_note("pause", false));
  EXPECT_EQ(player_->count_notes("audio-device-list"), 1U);

  // Values left by a previous track. The event handler has to clear them at once, before any
  // posted work runs, so they are checked ahead of run_posted().
  player_->state.eof_reached_flag = true;
  player_->state.eof_handled_for_current_track = true;
  player_->state.playback_fully_started = true;
  core().fire_event("start-file");
  EXPECT_FALSE(player_->state.eof_reached_flag);
  EXPECT_FALSE(player_->state.eof_handled_for_current_track);
  EXPECT_FALSE(player_->state.playback_fully_started);
  EXPECT_TRUE(player_->state.is_loading);
  EXPECT_FALSE(player_->has_call("media_loading_on_start_file")) << "only after the GUI thread runs it";
  core().fire_event("file-loaded");
  core().fire_event("end-file", MpvValue{{"reason", "eof"}});
  player_->run_posted();
  EXPECT_TRUE(player_->has_call("media_loading_on_start_file"));
  EXPECT_TRUE(player_->has_call("media_loading_on_file_loaded"));
  EXPECT_EQ(player_->count_notes("end-file"), 1U);

  // The window closes between the event and its phase: the phase does nothing.
  core().fire_event("file-loaded");
  // The window becomes unavailable after the phase was posted, so the check has to be made when
  // the phase runs. The count of 1 below is from the earlier event.
  player_->available = false;
  player_->run_posted();
  const auto calls = player_->calls_copy();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "media_loading_on_file_loaded"), 1);
}

TEST_F(BackendControllerTest, EventsWhileClosingResetFlagsButPostNothing) {
  vt::player::set_debug_player_for_testing(true);
  player_->backend->initialize();
  player_->available = false;
  player_->state.playback_fully_started = true;
  core().fire_event("start-file");
  core().fire_event("end-file", MpvValue{{"reason", "error"}});
  // Flags are plain state and are still updated while closing; only the work for the GUI thread is
  // held back.
  EXPECT_FALSE(player_->state.playback_fully_started);
  EXPECT_TRUE(player_->state.is_loading);
  EXPECT_EQ(player_->pending_posts(), 0U);
  // The last line is still the one from start-file, so the end-file event wrote none while the
  // player was closing.
  EXPECT_EQ(debug_.back(), "=== START-FILE EVENT - New media loading ===");
}

TEST_F(BackendControllerTest, AReleasedPlayerIsNeverCalledByItsCore) {
  player_->backend->initialize();
  // Holds the core past the player's release, as a late callback would find it.
  auto core = layer_->core;
  std::weak_ptr<PlayerStandIn> weak = player_;
  player_.reset();
  // The callbacks kept by the core must not own the player. A strong reference there would keep it
  // alive and fail this check.
  EXPECT_TRUE(weak.expired());
  // Nothing is asserted from here on: the calls simply have to return without touching the
  // released player.
  core->fire_property("pause", true);
  core->fire_event("start-file");
  core->fire_event("end-file");
  layer_->log("error", "ao", "gone");
}

TEST_F(BackendControllerTest, FailedCommandsLeaveTracesOnlyAsTheSwitchesSay) {
  player_->backend->initialize();
  core().command_error = vt::player::MpvError(-8, "mpv property does not exist: x");
  EXPECT_FALSE(
      player_->backend->safe_command({std::string("seek"), std::int64_t{5}, std::string("relative")}));
  EXPECT_TRUE(debug_.empty()) << "switch off: no trace";

  vt::player::set_debug_player_for_testing(true);
  struct Case {
    std::optional<vt::player::MpvError> error;
    std::optional<std::string> plain_failure;
    std::string line;
  };
  // The short warning needs both the code -8 and the "does not exist" text, in any letter case.
  // The second case has only the code and the third only the text, so both give the full error
  // line. A failure without a code leaves its place empty, hence the two spaces in the last line.
  const Case cases[] = {
      {vt::player::MpvError(-8, "MPV Property Does Not Exist"), std::nullopt,
       "MPV Warning: MPV Property Does Not Exist"},
      {vt::player::MpvError(-8, "something else"), std::nullopt,
       "MPV Command Error (seek): -8 - something else"},
      {vt::player::MpvError(-4, "property does not exist"), std::nullopt,
       "MPV Command Error (seek): -4 - property does not exist"},
      {std::nullopt, "no code at all", "MPV Command Error (seek):  - no code at all"},
  };
  for (const Case& c : cases) {
    // Both kinds of failure are assigned in every round, so the one from the previous case does
    // not linger.
    core().command_error = c.error;
    core().command_failure = c.plain_failure;
    EXPECT_FALSE(
        player_->backend->safe_command({std::string("seek"), std::int64_t{5}, std::string("relative")}));
    EXPECT_EQ(debug_.back(), c.line);
  }
  core().command_error.reset();
  core().command_failure.reset();
  // The result is an optional: a value means the command was accepted, even when the command
  // itself returns nothing of interest.
  EXPECT_TRUE(player_->backend->safe_command({std::string("stop")}).has_value());
}

TEST_F(BackendControllerTest, AsyncCommandsWarnWhenSubmissionOrCompletionFails) {
  player_->backend->initialize();
  // True only says that the command was queued. Its outcome arrives later through the completion
  // that the fake core stores.
  EXPECT_TRUE(player_->backend->safe_command_async({std::string("audio-reload"), std::int64_t{2}}));
  ASSERT_EQ(core().completions.size(), 1U);
  // The stored completion is called by hand, first as a success and then as a failure, to show
  // that only an error produces a warning.
  core().completions[0](std::nullopt, MpvValue());
  EXPECT_TRUE(warnings_.empty());
  core().completions[0](vt::player::MpvError(-12, "stalled"), MpvValue());
  EXPECT_EQ(warnings_.back(), "Async MPV command ('audio-reload', 2) failed: stalled");

  core().async_submit_error = vt::player::MpvError(-1, "queue full");
  EXPECT_FALSE(player_->backend->safe_command_async({std::string("audio-reload")}));
  // Commands are written as tuples, so a single argument keeps its trailing comma. This wording
  // tells a refused submission apart from a command that failed later.
  EXPECT_EQ(warnings_.back(), "Could not submit async MPV command ('audio-reload',): queue full");
}

TEST_F(BackendControllerTest, ShutdownDetachesAndTerminatesTheCoreOnItsOwnThread) {
  player_->backend->initialize();
  auto thread = player_->backend->shutdown_core();
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->name(), "MpvShutdown");
  // Detaching and terminating are checked only after the thread has ended; reading the flags
  // earlier would race with it.
  thread->wait();
  EXPECT_TRUE(core().detached);
  EXPECT_TRUE(core().terminated);
  // The player's slot is empty as well, so later commands find no core and do nothing.
  EXPECT_EQ(player_->state.core(), nullptr);
}

}  // namespace
