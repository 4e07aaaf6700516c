// SPDX-License-Identifier: MIT
// The backend's log routing and yt-dlp failure detection, its memory of age-restricted videos
// with the cookie-bearing options, the rebuild of a stalled core, and a player that closes while
// its core still reports, on a recording mpv layer and real threads.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "fake_mpv.h"
#include "player_components/player_debug.h"
#include "player_stand_in.h"
#include "support/refused_threads.h"

namespace {

using vt::player::MpvValue;
using vt::test::FakeMpvCore;
using vt::test::FakeMpvLayer;
using vt::test::PlayerStandIn;

// How the fake core records the yt-dlp options without cookies: the single key ignore-config with
// an empty value. Tests compare the last recorded option with it to see that the cookies are gone.
constexpr const char* NORMAL_RAW = "ytdl-raw-options=ignore-config=";

// Each test starts with an initialized player on a fake layer and one current video. Tests feed it
// through log() and backend(), then read what the fake core recorded, the calls the player noted
// and the messages collected in the lists below. A rebuild puts a new core in layer_->core, so a
// test that needs the old one must copy the pointer first.
class BackendRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is set outside the player and writes into this fixture, so TearDown must remove it
    // before debug_ goes away.
    vt::player::set_debug_sink_for_testing([this](std::string_view line) { debug_.emplace_back(line); });
    layer_ = std::make_shared<FakeMpvLayer>();
    player_ = PlayerStandIn::make(layer_, config());
    player_->backend->initialize();
    player_->state.current_video_id.set(std::string("vid00000001"));
    // Recovery refuses an empty source, and signals() looks for exactly this id and address.
    player_->state.current_source_url.set(std::string("https://www.youtube.com/watch?v=vid00000001"));
  }
  void TearDown() override {
    vt::player::set_debug_player_for_testing(false);
    vt::player::set_debug_sink_for_testing({});
  }
  // The callbacks write into this fixture's lists, so it must outlive each player made with this
  // config. The runtime and locale steps just report success, which keeps the tests independent of
  // the machine.
  vt::player::MpvBackendConfig config() {
    vt::player::MpvBackendConfig config = vt::player::default_mpv_backend_config();
    config.ytdlp_path = [] { return std::string("/opt/vt/tools/yt-dlp"); };
    config.ensure_js_runtime_on_path = [] { return true; };
    config.ensure_c_numeric_locale = [] { return true; };
    config.warning = [this](std::string_view message) { warnings_.emplace_back(message); };
    config.exception = [this](std::string_view message) { exceptions_.emplace_back(message); };
    return config;
  }
  vt::player::MpvBackendController& backend() { return *player_->backend; }
  void log(const std::string& level, const std::string& component, const std::string& message) {
    backend().log_message(level, component, message);
  }
  // Counts only signals that carry both the id and the address from SetUp; one for another video
  // would not show here.
  std::size_t signals() {
    return player_->count_calls("access failure: vid00000001 | https://www.youtube.com/watch?v=vid00000001");
  }

  std::shared_ptr<FakeMpvLayer> layer_;
  std::shared_ptr<PlayerStandIn> player_;
  std::vector<std::string> debug_, warnings_, exceptions_;
};

TEST_F(BackendRecoveryTest, LogClassifierTable) {
  // retry_attempted is the state before the message; the two flags and the warning are what the
  // message must leave behind.
  struct Case {
    const char* level;
    const char* component;
    const char* message;
    bool retry_attempted;
    bool age_flag;
    bool cookie_flag;
    const char* warning;  // empty: none
  };
  const Case cases[] = {
      // Only the yt-dlp hook's messages count, in any letter case of its name.
      {"error", "cplayer", "Sign in to confirm your age", false, false, false, ""},
      {"info", "ytdl_hook", "Please Confirm your age first", false, true, false, ""},
      {"error", "YTDL_hook", "ERROR:  Sign in to\tconfirm your age\n", false, true, false,
       "MPV yt-dlp: ERROR: Sign in to confirm your age"},
      // A cookie failure counts only once the cookie-bearing attempt began.
      {"info", "ytdl_hook", "Failed to load cookies", false, false, false, ""},
      {"info", "ytdl_hook", "Failed to load cookies", true, false, true, ""},
      // Age verification wins over a cookie failure in the same line.
      {"info", "ytdl_hook", "age-restricted; failed to load cookies", true, true, false, ""},
      {"v", "ytdl_hook", "youtube-dl failed: not found", false, false, false,
       "MPV yt-dlp: youtube-dl failed: not found"},
      {"Warn", "ytdl_hook", "No supported JavaScript runtime", false, false, false,
       "MPV yt-dlp: No supported JavaScript runtime"},
      {"error", "ytdl_hook", " \n\t ", false, false, false, ""},
      {"info", "ytdl_hook", "Playing from cache", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto& state = player_->state;
    // All rows share one player. A flag left over from the row before would spoil the comparison,
    // and a queued flag still set would hold back the next signal.
    state.age_restricted_failure = false;
    state.browser_cookie_failure = false;
    state.access_failure_handling_queued = false;
    state.age_auth_retry_attempted = c.retry_attempted;
    warnings_.clear();
    log(c.level, c.component, c.message);
    EXPECT_EQ(state.age_restricted_failure.load(), c.age_flag);
    EXPECT_EQ(state.browser_cookie_failure.load(), c.cookie_flag);
    // Either kind of failure queues the handling, and no other message does.
    EXPECT_EQ(state.access_failure_handling_queued.load(), c.age_flag || c.cookie_flag);
    if (std::string(c.warning).empty()) {
      // The streamed text is evaluated only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(warnings_.empty()) << warnings_.front();
    } else {
      // Runs of white space become one space and the ends are trimmed: "ERROR:  Sign in
      // to\tconfirm your age\n" is logged as "ERROR: Sign in to confirm your age" after the
      // prefix.
      EXPECT_EQ(warnings_, std::vector<std::string>{c.warning});
    }
  }
  // An age line also puts the current video in the backend's memory, which the resets between rows
  // do not touch.
  EXPECT_TRUE(backend().is_known_age_restricted("vid00000001"));
}

TEST_F(BackendRecoveryTest, FailureLinesAreLoggedOnceInARowAndCutAtAThousandCharacters) {
  // The second line differs from the first only in its spacing and counts as a repeat. The last
  // one is logged again because B came in between, so four lines give three warnings.
  for (const char* line : {"ERROR: A", "ERROR:   A", "ERROR: B", "ERROR: A"}) log("error", "ytdl_hook", line);
  EXPECT_EQ(warnings_, (std::vector<std::string>{"MPV yt-dlp: ERROR: A", "MPV yt-dlp: ERROR: B",
                                                 "MPV yt-dlp: ERROR: A"}));
  warnings_.clear();
  log("error", "ytdl_hook", std::string(3000, 'x'));
  ASSERT_EQ(warnings_.size(), 1U);
  // The limit applies to the message alone: 3000 characters become 1000, with the prefix added on
  // top.
  EXPECT_EQ(warnings_[0], "MPV yt-dlp: " + std::string(1000, 'x'));
}

TEST_F(BackendRecoveryTest, EveryMessageReachesBothListenersEvenWhenOneFailsAndTheDebugLine) {
  player_->listener_fails = true;
  vt::player::set_debug_player_for_testing(true);
  // Drops whatever was written before, so the comparison below sees the line of this one message.
  debug_.clear();
  log("warn", "ao/pulse", "Stream underrun\n");
  EXPECT_TRUE(player_->has_call("audio log: Stream underrun\n"));
  EXPECT_TRUE(player_->has_call("subtitle log: Stream underrun\n"));
  // The listeners get the text as it came, with its newline; the debug line has it cut off.
  EXPECT_EQ(debug_, std::vector<std::string>{"[MPV warn] ao/pulse: Stream underrun"});
  EXPECT_TRUE(warnings_.empty()) << "not the yt-dlp hook";
}

TEST_F(BackendRecoveryTest, TwoAgeLinesForOneTrackSignalOnce) {
  log("error", "ytdl_hook", "Sign in to confirm your age");
  log("error", "ytdl_hook", "This video may be inappropriate for some users");
  // The first line sets access_failure_handling_queued and posts the handling. The second finds
  // the flag set and posts nothing.
  EXPECT_EQ(player_->pending_posts(), 1U);
  player_->run_posted();
  // The signal is given by the posted work, so it can be counted only after run_posted().
  EXPECT_EQ(signals(), 1U);
  // Without an event controller nothing is posted, and the flag stays clear.
  player_->state.access_failure_handling_queued = false;
  player_->has_event_controller = false;
  log("error", "ytdl_hook", "Sign in to confirm your age");
  EXPECT_EQ(player_->pending_posts(), 0U);
  EXPECT_FALSE(player_->state.access_failure_handling_queued.load());
}

TEST_F(BackendRecoveryTest, AgeRestrictedMemoryKeepsTwoHundredNewestIds) {
  // The bound is inclusive: id0 to id200 are 201 ids, one more than the memory holds.
  for (int i = 0; i <= 200; ++i) backend().remember_age_restricted_video("id" + std::to_string(i));
  EXPECT_FALSE(backend().is_known_age_restricted("id0")) << "the 201st id drops the first";
  EXPECT_TRUE(backend().is_known_age_restricted("id1"));
  // Remembering the oldest again makes it the newest: 199 new ids keep it, the 200th drops it.
  backend().remember_age_restricted_video("  id1 ");
  // The memory now holds id2 to id200 and then id1 as the newest. The 199 new ids push out id2 to
  // id200, which leaves id1 and the new ones, 200 in all, so the next id drops id1.
  for (int i = 0; i < 199; ++i) backend().remember_age_restricted_video("new" + std::to_string(i));
  EXPECT_TRUE(backend().is_known_age_restricted("id1"));
  backend().remember_age_restricted_video("new199");
  // Asking about an id does not renew it: id1 was looked up just before new199 came and is dropped
  // all the same.
  EXPECT_FALSE(backend().is_known_age_restricted("id1"));
  backend().remember_age_restricted_video("   ");
  // An id that is blank after trimming is not stored as an empty one.
  EXPECT_FALSE(backend().is_known_age_restricted(""));
}

TEST_F(BackendRecoveryTest, PreparesCookiesOnlyForKnownVideosWithAStoredBrowser) {
  FakeMpvCore& core = *layer_->core;
  // Initialization has already set options, so the check below compares with this count and not
  // with zero.
  const std::size_t options_before = core.option_texts().size();
  EXPECT_FALSE(backend().prepare_access_for_video("vid00000001")) << "not known yet";
  backend().remember_age_restricted_video("vid00000001");
  EXPECT_FALSE(backend().prepare_access_for_video(" vid00000001 ")) << "no browser stored";
  EXPECT_EQ(core.option_texts().size(), options_before) << "the options stay in the normal form";
  EXPECT_FALSE(player_->state.age_auth_retry_attempted.load());

  player_->settings_store["AgeRestrictedPlaybackBrowser"] = " Firefox: dev-edition ";
  // The value is normalized on reading: outer spaces and the space after the colon go, and the
  // browser name becomes lower case, so " Firefox: dev-edition " gives "firefox:dev-edition".
  EXPECT_EQ(backend().get_authenticated_playback_browser(), "firefox:dev-edition");
  EXPECT_TRUE(backend().prepare_access_for_video(" vid00000001 "));
  // The cookie entry is added to the normal options, so ignore-config stays in force.
  EXPECT_EQ(core.option_texts().back(),
            "ytdl-raw-options=ignore-config=,cookies-from-browser=firefox:dev-edition");
  // The flag marks that the cookie-bearing attempt has begun; from then on a cookie failure in the
  // log counts, as the classifier table shows.
  EXPECT_TRUE(player_->state.age_auth_retry_attempted.load());
  backend().disable_authenticated_playback();
  EXPECT_EQ(core.option_texts().back(), NORMAL_RAW);

  // A stored value that does not validate reads as empty.
  player_->settings_store["AgeRestrictedPlaybackBrowser"] = "netscape";
  EXPECT_EQ(backend().get_authenticated_playback_browser(), "");
  player_->has_settings_store = false;
  EXPECT_EQ(backend().get_authenticated_playback_browser(), "");
}

TEST_F(BackendRecoveryTest, EnableFailsWithoutCoreOrWhenRefusedAndDisableLogsItsFailure) {
  player_->state.age_auth_retry_attempted = false;
  // The fake core now refuses this option, so enabling fails although the browser is a valid one.
  layer_->core->rejected_options.insert("ytdl-raw-options");
  EXPECT_FALSE(backend().enable_authenticated_playback("chrome:Profile 1"));
  // The cookies were never in force: there is nothing to restore, and nothing waits for the core.
  const std::size_t sets = layer_->core->options.size();
  backend().disable_authenticated_playback();
  EXPECT_EQ(layer_->core->options.size(), sets);
  ASSERT_EQ(warnings_.size(), 1U);
  // rfind with position 0 tests how the text starts; what follows the prefix is the reason of the
  // failure and is not compared.
  EXPECT_EQ(warnings_[0].rfind("Could not enable authenticated playback with chrome:Profile 1: ", 0), 0U);
  // Once they were, a refused restore is logged, and tried again before the next track.
  layer_->core->rejected_options.clear();
  EXPECT_TRUE(backend().enable_authenticated_playback("chrome:Profile 1"));
  layer_->core->rejected_options.insert("ytdl-raw-options");
  backend().disable_authenticated_playback();
  // The refused enable gave the first warning and the refused restore the second; the disable
  // between them had nothing to restore and logged nothing.
  ASSERT_EQ(warnings_.size(), 2U);
  EXPECT_EQ(warnings_[1].rfind("Could not restore normal playback extraction options: ", 0), 0U);
  layer_->core->rejected_options.clear();
  backend().disable_authenticated_playback();
  EXPECT_EQ(layer_->core->option_texts().back(), NORMAL_RAW);
  // The core accepts options again here, so it is the browser name that is refused.
  EXPECT_FALSE(backend().enable_authenticated_playback("lynx"));

  backend().remember_age_restricted_video("vid00000001");
  player_->settings_store["AgeRestrictedPlaybackBrowser"] = "chrome";
  // The video is known and a browser is stored, so the core is the one thing lacking. No attempt
  // begins, and the flag stays clear.
  player_->state.mpv.set(nullptr);
  EXPECT_FALSE(backend().prepare_access_for_video("vid00000001"));
  EXPECT_FALSE(player_->state.age_auth_retry_attempted.load());
}

TEST_F(BackendRecoveryTest, SavingTheBrowserValidatesStoresAndTellsTheDownloads) {
  EXPECT_FALSE(backend().save_authenticated_playback_browser("chrome:a\nb"));
  EXPECT_FALSE(backend().save_authenticated_playback_browser("lynx"));
  // A line break in the profile or an unsupported browser is refused before anything is written,
  // so the settings and the downloads keep what they had.
  EXPECT_TRUE(player_->settings_store.empty());
  EXPECT_FALSE(player_->has_call("download browser: chrome"));
  EXPECT_TRUE(backend().save_authenticated_playback_browser(" Chrome "));
  EXPECT_EQ(player_->settings_store["AgeRestrictedPlaybackBrowser"], "chrome");
  EXPECT_TRUE(player_->has_call("download browser: chrome"));
  player_->has_download_manager = false;
  // The download manager is optional: the browser is stored without one. The settings store is
  // required, as the last check shows.
  EXPECT_TRUE(backend().save_authenticated_playback_browser("brave"));
  EXPECT_EQ(player_->settings_store["AgeRestrictedPlaybackBrowser"], "brave");
  player_->has_settings_store = false;
  EXPECT_FALSE(backend().save_authenticated_playback_browser("brave"));
}

TEST_F(BackendRecoveryTest, RecoveryIsRefusedWithoutCoreSourceOrWhileRunningOrClosing) {
  auto& state = player_->state;
  state.current_source_url.set(std::string());
  EXPECT_FALSE(backend().recover_current_media_async());
  // The refusal has to come before the core is taken away, or the player would lose it with
  // nothing to load into a new one.
  EXPECT_NE(state.core(), nullptr) << "nothing changed";
  state.current_source_url.set(std::string("https://www.youtube.com/watch?v=vid00000001"));
  state.is_closing = true;
  EXPECT_FALSE(backend().recover_current_media_async());
  state.is_closing = false;
  state.mpv_recovery_in_progress = true;
  EXPECT_FALSE(backend().recover_current_media_async());
  state.mpv_recovery_in_progress = false;
  // A refused call must not touch the loading state, or the player would show a load that never
  // comes.
  EXPECT_FALSE(state.is_loading.load());
  EXPECT_FALSE(player_->has_call("restart_loading_deadline"));
}

TEST_F(BackendRecoveryTest, RebuildsAtTheLastKnownPositionWithoutReadingTheStalledCore) {
  // The last position the player knew, and the seek the reload must carry; no value means the
  // source starts from its beginning.
  struct Case {
    std::int64_t position;
    std::optional<double> seek;
  };
  // Position 95 is resumed with a seek to 95.0, while 1 and 0 give no seek. Each round stalls the
  // core that the round before built.
  for (const Case c : {Case{95, 95.0}, Case{1, std::nullopt}, Case{0, std::nullopt}}) {
    SCOPED_TRACE(c.position);
    auto& state = player_->state;
    state.seek_to_on_load.set(std::nullopt);
    state.last_known_position = c.position;
    // Paused on purpose, to show that the rebuilt core starts playing.
    state.paused = true;
    // This copy keeps the old core alive for the checks after layer_->core has been replaced.
    auto stalled = layer_->core;
    ASSERT_TRUE(backend().recover_current_media_async());
    EXPECT_FALSE(backend().recover_current_media_async()) << "one rebuild at a time";
    // The old core is out of reach as soon as the call returns, so later commands are dropped and
    // not sent to a core that may hang.
    EXPECT_EQ(state.core(), nullptr);
    EXPECT_TRUE(state.mpv_recovery_in_progress.load());
    EXPECT_TRUE(state.is_loading.load());
    EXPECT_FALSE(state.playback_fully_started.load());
    EXPECT_TRUE(player_->has_call("restart_loading_deadline"));
    EXPECT_FALSE(backend().safe_command({std::string("seek"), std::int64_t{5}})) << "no core: dropped";
    ASSERT_TRUE(player_->wait_until([&] { return state.core() != nullptr; }));
    EXPECT_FALSE(backend().core_recovery_running());
    EXPECT_TRUE(stalled->terminated);
    EXPECT_TRUE(stalled->detached);
    EXPECT_EQ(std::count(stalled->reads.begin(), stalled->reads.end(), "time-pos"), 0)
        << "the GUI thread never waits on the stalled core";
    FakeMpvCore& fresh = *layer_->core;
    EXPECT_NE(&fresh, stalled.get());
    EXPECT_EQ(fresh.commands,
              std::vector<std::string>{"('loadfile', 'https://www.youtube.com/watch?v=vid00000001')"});
    // Unpausing is the last option set on the new core, and the player's own flag follows it.
    EXPECT_EQ(fresh.option_texts().back(), "pause=no");
    EXPECT_FALSE(state.paused.load());
    EXPECT_FALSE(state.mpv_recovery_in_progress.load());
    EXPECT_EQ(state.seek_to_on_load.get(), c.seek);
  }
}

TEST_F(BackendRecoveryTest, WindowClosedDuringTerminateBuildsNoCore) {
  ASSERT_TRUE(backend().recover_current_media_async());
  // Set once the rebuild is under way, so it is the later step, building the new core, that must
  // notice it.
  player_->state.is_closing = true;
  // No core will appear here, so the wait is for the recovery flag to clear.
  ASSERT_TRUE(player_->wait_until([&] { return !player_->state.mpv_recovery_in_progress.load(); }));
  EXPECT_EQ(player_->state.core(), nullptr);
  EXPECT_FALSE(backend().core_recovery_running());
}

TEST_F(BackendRecoveryTest, TerminateFailureIsLoggedAndTheSourceStillReloads) {
  layer_->core->terminate_failure = "stuck";
  ASSERT_TRUE(backend().recover_current_media_async());
  ASSERT_TRUE(player_->wait_until([&] { return player_->state.core() != nullptr; }));
  // The failure is logged and the rebuild goes on, since the player needs a new core whether or
  // not the old one ended properly.
  EXPECT_EQ(exceptions_, std::vector<std::string>{"Failed to terminate stalled MPV core during recovery"});
  // layer_->core is the new core by now, and its one command is the load of the source.
  EXPECT_EQ(layer_->core->commands.size(), 1U);
}

// A rebuild whose thread cannot start rebuilds at once on this thread: the player is never left
// without a core.
TEST_F(BackendRecoveryTest, ARebuildWhoseThreadCannotStartRebuildsAtOnce) {
  auto stalled = layer_->core;
  {
    // Thread starts are refused only within this block, so later work, such as shutting down, is
    // not affected.
    vt::test::RefusedThreadStarts refused;
    ASSERT_TRUE(backend().recover_current_media_async());
  }
  // There is no wait before this check: the new core must be there when the call returns.
  ASSERT_NE(player_->state.core(), nullptr);
  EXPECT_NE(layer_->core.get(), stalled.get());
  EXPECT_FALSE(player_->state.mpv_recovery_in_progress.load());
  EXPECT_FALSE(backend().core_recovery_running());
  EXPECT_EQ(layer_->core->commands,
            std::vector<std::string>{"('loadfile', 'https://www.youtube.com/watch?v=vid00000001')"});
  ASSERT_EQ(exceptions_.size(), 1u);
  EXPECT_EQ(exceptions_[0].rfind("MPV core recovery could not start", 0), 0u) << exceptions_[0];
}

TEST_F(BackendRecoveryTest, AFailedRebuildClearsTheFlagAndIsLogged) {
  ASSERT_TRUE(backend().recover_current_media_async());
  // Set after the recovery has started, so that the old core ends normally and only making its
  // successor fails.
  layer_->unavailable = true;
  // The core stays null after a failed rebuild, so the wait is for the end of the recovery itself.
  ASSERT_TRUE(player_->wait_until([&] { return !backend().core_recovery_running(); }));
  EXPECT_FALSE(player_->state.mpv_recovery_in_progress.load());
  EXPECT_EQ(exceptions_, std::vector<std::string>{"Could not rebuild MPV after an audio stall"});
  // With no core left to play on, the player's window is closed.
  EXPECT_TRUE(player_->has_call("destroy_window"));
}

// The player closes while a handler of its core runs on the core's event thread: detaching the
// handlers does not wait for one that has begun, and the GUI thread lets go of the player. The
// handler's hold is handed to the GUI thread, so the player, which owns windows and timers,
// ends there and never on the event thread, whichever handler it was.
TEST_F(BackendRecoveryTest, APlayerClosedWhileItsCoreReportsEndsOnTheGuiThread) {
  // report fires one kind of handler on the thread that calls it, which below is the event thread.
  struct Case {
    const char* name;
    std::function<void(FakeMpvLayer&)> report;
  };
  const Case cases[] = {
      {"a property", [](FakeMpvLayer& layer) { layer.core->fire_property("playback-time", 12.0); }},
      {"playback-restart", [](FakeMpvLayer& layer) { layer.core->fire_event("playback-restart"); }},
      {"start-file", [](FakeMpvLayer& layer) { layer.core->fire_event("start-file"); }},
      {"file-loaded", [](FakeMpvLayer& layer) { layer.core->fire_event("file-loaded"); }},
      {"end-file",
       [](FakeMpvLayer& layer) {
         layer.core->fire_event("end-file", MpvValue{{"reason", "eof"}});
       }},
      {"a log line", [](FakeMpvLayer& layer) { layer.log("info", "cplayer", "Playing: clip"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This queue runs its work only in run_pending(), so the test decides when the GUI thread gets
    // to it.
    auto gui = std::make_shared<vt::QueueDispatcher>();
    auto layer = std::make_shared<FakeMpvLayer>();
    auto player = PlayerStandIn::make(layer, config());
    player->gui = gui;
    player->backend->initialize();
    player->backend->load_file("https://www.youtube.com/watch?v=vid00000001");
    // The player could end on either thread, so the lock guards ended_on.
    std::mutex mutex;
    std::thread::id ended_on;
    player->on_destroyed = [&] {
      std::lock_guard lock(mutex);
      ended_on = std::this_thread::get_id();
    };
    std::promise<void> entered;
    std::promise<void> resume;
    // Called from inside the handler: it reports that the handler has begun, then holds it there
    // until resume is set. A promise can be fulfilled only once, so the gate must be passed once
    // per player. share() makes the captured future copyable, and the lambda with it.
    player->gate = [&entered, resumed = resume.get_future().share()] {
      entered.set_value();
      resumed.wait();
    };

    std::thread event_thread([&] { c.report(*layer); });
    // Without this wait the handlers could be detached before one had begun, and the case under
    // test would not arise.
    entered.get_future().wait();
    // The GUI thread closes the player while the handler runs.
    layer->core->detach_handlers();
    // The weak pointer shows when the player ends without keeping it alive.
    const std::weak_ptr<PlayerStandIn> weak = player;
    // The test gives up its own hold, so what keeps the player alive from here is the handler
    // still running.
    player.reset();
    resume.set_value();
    event_thread.join();
    {
      std::lock_guard lock(mutex);
      // A default-constructed id stands for no thread: the handler has returned, yet the player
      // lives on, held by the work waiting in the queue.
      EXPECT_EQ(ended_on, std::thread::id()) << "the player ended on the event thread";
    }
    // Running the queue lets go of the last hold, so the player is destroyed here, on the thread
    // that stands for the GUI.
    gui->run_pending();
    EXPECT_TRUE(weak.expired());
    std::lock_guard lock(mutex);
    EXPECT_EQ(ended_on, std::this_thread::get_id());
  }
}

}  // namespace
