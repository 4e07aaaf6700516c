// SPDX-License-Identifier: MIT
// The player window under Xvfb: its construction, the hand-offs of its operations to their
// controllers, the update timer, the close sequence with its final position, a core that cannot
// be created, and closing while a real clip plays.
#include "player_components/player_window.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "core/translations.h"
#include "fake_mpv.h"
#include "player_components/lifecycle_controller.h"
#include "recording_controllers.h"
#include "support/gui_support.h"
#include "support/media_clip.h"
#include "support/player_main_window.h"
#include "support/temp_env.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::player::ControllerSlot;
using vt::player::MpvValue;
using vt::player::PlayerCore;
using vt::player::YoutubePlayerBase;

using MainWindowStandIn = vt::test::PlayerMainWindowStandIn;

// Takes the place of the playback history and keeps every write for the tests. Writes may come
// from a thread other than the test's, as when a position is stored at the program's end, so each
// one takes the mutex.
class RecordingHistory final : public vt::player::PlaybackHistoryStore {
 public:
  // Keeps the id and the position; the two optional texts between them are dropped because no test
  // here looks at them.
  void add_playback_item(const std::string& id, const std::optional<std::string>&,
                         const std::optional<std::string>&, std::optional<double> position) override {
    std::lock_guard lock(mutex);
    added.emplace_back(id, position);
  }
  void update_playback_position(const std::string& id, double position) override {
    std::lock_guard lock(mutex);
    updates.emplace_back(id, position);
  }
  // No position is ever offered, so no playback in these tests resumes from an earlier place.
  std::optional<double> resume_position(const std::string&) override { return std::nullopt; }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::optional<double>>> added;
  std::vector<std::pair<std::string, double>> updates;
};

// Unlike the view tests, every controller slot is filled with a recording controller, and open()
// leaves the window hidden and without menus. A test that needs the process's single slot installs
// options() as a hook and calls get_instance() instead.
class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_ = std::make_shared<vt::test::ControllerJournal>();
    layer_ = std::make_shared<vt::test::FakeMpvLayer>();
  }
  void TearDown() override {
    // The hook set by some tests captures the fixture, so it is withdrawn before the fixture goes
    // away.
    vt::player::set_player_window_options_for_testing({});
    for (auto& window : open_) {
      if (window) window->Destroy();
    }
    // Gives wx the turn it needs to delete the windows queued by Destroy(); the threads that were
    // started are waited for afterwards.
    vt::test::run_event_loop_for(std::chrono::milliseconds(20));
    vt::wait_for_spawned_threads(std::chrono::seconds(5));
  }

  vt::player::PlayerDependencies dependencies() {
    vt::player::PlayerDependencies deps;
    deps.parent_frame = &main_;
    deps.speak_callback = [this](const std::string& text, bool) { spoken_.push_back(text); };
    // A non-null address and nothing more: the bytes hold no object, so no test here may lead the
    // player to use its playlist manager.
    deps.playlist_manager = reinterpret_cast<vt::services::PlaylistManager*>(unused_);
    deps.data_manager = reinterpret_cast<vt::persistence::DataManager*>(unused_);  // replaced by history_
    // New settings on every call, so two windows opened in one test do not share them.
    deps.player_settings = std::make_shared<vt::PlayerSettings>();
    deps.auth_manager = reinterpret_cast<vt::services::YouTubeAuthManager*>(unused_);  // never used
    return deps;
  }
  vt::player::PlayerWindowOptions options(std::shared_ptr<vt::player::MpvLayer> layer = nullptr) {
    vt::player::PlayerWindowOptions options;
    options.factories = vt::test::recording_controller_factories(journal_);
    // Without a layer of its own, the caller gets the fake one. Only the test with a real clip
    // passes another.
    options.mpv_layer = layer ? layer : layer_;
    options.backend_config.warning = [](std::string_view) {};
    options.backend_config.audio_output_chain = "null";
    options.dispatcher = dispatcher_;
    // Messages are collected instead of shown, since a modal box would wait for a click that never
    // comes.
    options.error_box = [this](const std::string& message, const std::string&) { boxes_.push_back(message); };
    return options;
  }
  YoutubePlayerBase* open(std::shared_ptr<vt::player::MpvLayer> layer = nullptr) {
    auto* window = YoutubePlayerBase::create(dependencies(), options(std::move(layer)));
    // Put in place right after creation, before anything can store a position, because the data
    // manager in the dependencies is only an address.
    window->player().history = history_;
    open_.emplace_back(window);
    return window;
  }

  std::shared_ptr<vt::test::ControllerJournal> journal_;
  std::shared_ptr<vt::test::FakeMpvLayer> layer_;
  std::shared_ptr<vt::QueueDispatcher> dispatcher_ = std::make_shared<vt::QueueDispatcher>();
  // Shared by all windows that a test opens through open(), so their writes land in the same
  // lists.
  std::shared_ptr<RecordingHistory> history_ = std::make_shared<RecordingHistory>();
  MainWindowStandIn main_;
  // Stands for collaborators these tests never reach; aligned as any object, so that binding a
  // reference to it is well-defined.
  alignas(std::max_align_t) unsigned char unused_[64] = {};
  std::vector<std::string> spoken_;
  // Texts of the error boxes in the order in which they were raised; the captions are not kept.
  std::vector<std::string> boxes_;
  std::vector<wxWeakRef<YoutubePlayerBase>> open_;
};

TEST_F(PlayerWindowTest, AFreshWindowHasItsControllersTimersAndDeadlines) {
  YoutubePlayerBase* window = open();
  PlayerCore& player = window->player();
  EXPECT_EQ(vt::from_wx(window->GetTitle()), vt::_("player_window_title"));
  EXPECT_EQ(window->GetSize(), wxSize(960, 600));
  // Creation and showing are separate steps, which lets a first load be sent before the window
  // appears.
  EXPECT_FALSE(window->IsShown()) << "the instance manager shows it";
  EXPECT_EQ(player.controllers.attached(), vt::player::CONTROLLER_COUNT);
  ASSERT_NE(window->update_timer(), nullptr);
  EXPECT_TRUE(window->update_timer()->running());
  EXPECT_EQ(window->update_timer()->interval_ms(), 5000);
  // The loading deadline has nothing to watch until a load begins, while the update timer runs
  // from the start.
  EXPECT_FALSE(window->loading_timeout_timer()->running());
  // The three limits in seconds are 30 for an ordinary load, 20 for the start of a stream and 60
  // for a load with a signed-in account.
  EXPECT_EQ(player.loading_timeout_ms, 30000);
  EXPECT_EQ(player.stream_start_timeout_ms, 20000);
  EXPECT_EQ(player.authenticated_loading_timeout_ms, 60000);
  ASSERT_NE(player.state.core(), nullptr);
  EXPECT_TRUE(player.is_window_available());
}

TEST_F(PlayerWindowTest, TheFirstLoadGoesToLibmpvBeforeTheMenusAreBuiltAndTheShownWindowHasThemAll) {
  YoutubePlayerBase* window = open();
  PlayerCore& player = window->player();
  // Goes straight to the backend, past the media loading controller, which only records here and
  // would send nothing to the core.
  player.controller<vt::player::BackendSlot>(ControllerSlot::BackendController)
      .backend()
      .load_file("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  const auto& commands = layer_->core->commands;
  // Searches the whole list, since the core may have received other commands before or after the
  // load.
  ASSERT_TRUE(std::any_of(commands.begin(), commands.end(), [](const std::string& command) {
    return command.find("'loadfile'") != std::string::npos;
  }));
  EXPECT_EQ(window->GetMenuBar(), nullptr) << "the menus wait for the load";

  // This call builds the menus; up to here the window had no menu bar at all.
  vt::player::show_player_window(*window);
  wxMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 6U);
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
    const std::string title = vt::from_wx(bar->GetMenuLabel(i));
    EXPECT_NE(title.find('&'), std::string::npos) << title << " has no Alt key";
    for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems()) {
      const std::string label = vt::from_wx(item->GetItemLabel());
      if (!item->IsSeparator()) EXPECT_NE(label.find('&'), std::string::npos) << label << " has no key";
    }
  }
  // Shown again (raised by a later play), the window keeps the one bar it has.
  window->Show();
  // Compares pointers, so a second bar with the same contents would fail too.
  EXPECT_EQ(window->GetMenuBar(), bar);
}

TEST_F(PlayerWindowTest, OperationsHandOffToTheirControllers) {
  YoutubePlayerBase* window = open();
  PlayerCore& p = window->player();
  // Each row pairs a call with the one journal entry it must produce, arguments included. A new
  // operation of the player needs just a row.
  const std::vector<std::pair<std::function<void()>, std::string>> table = {
      {[&] { p.toggle_play_pause(); }, "playback_controls.toggle_play_pause()"},
      {[&] { p.toggle_mute(); }, "playback_controls.toggle_mute()"},
      {[&] { p.change_volume(5); }, "playback_controls.change_volume(5)"},
      {[&] { p.change_volume(-5); }, "playback_controls.change_volume(-5)"},
      {[&] { p.change_speed(0.25); }, "playback_controls.change_speed(0.25)"},
      {[&] { p.change_speed(-0.25); }, "playback_controls.change_speed(-0.25)"},
      {[&] { p.reset_speed(); }, "playback_controls.reset_speed()"},
      {[&] { p.seek_relative(-30); }, "playback_controls.seek_relative(-30)"},
      {[&] { p.jump_to_percentage(40); }, "playback_controls.jump_to_percentage(40)"},
      {[&] { p.restart_playback(); }, "playback_controls.restart()"},
      {[&] { p.go_to_time_dialog(); }, "playback_controls.show_go_to_time_dialog()"},
      {[&] { p.play_url("https://www.youtube.com/watch?v=abc", {.title_hint = "T"}); },
       "media_loading_controller.play_url(https://www.youtube.com/watch?v=abc,T)"},
      {[&] { p.load_new_video_by_id("abc", {.media_mode = "audio"}); },
       "media_loading_controller.load_video_by_id(abc,audio)"},
      {[&] { p.start_info_lookup_async("u", "id", true); },
       "media_loading_controller.start_info_lookup(u,id,true)"},
      {[&] { p.attempt_resume_seek(); }, "media_loading_controller.attempt_resume_seek()"},
      {[&] { p.play_next_manual(); }, "navigation_controller.play_next_manual()"},
      {[&] { p.play_previous_manual(); }, "navigation_controller.play_previous_manual()"},
      {[&] { p.play_next_on_eof(); }, "navigation_controller.play_next_on_eof()"},
      {[&] { p.toggle_repeat_mode(); }, "navigation_controller.toggle_repeat_mode()"},
      {[&] { p.toggle_autoplay_app_list(); }, "navigation_controller.toggle_autoplay()"},
      {[&] { p.open_current_video_on_youtube(); }, "event_controller.open_current_video_on_youtube(none)"},
      {[&] { p.on_loading_timeout(); }, "event_controller.handle_loading_timeout()"},
      {[&] { p.cycle_audio_device(); }, "audio_device_controller.cycle()"},
      {[&] { p.show_audio_devices_dialog(); }, "audio_device_controller.show_dialog()"},
      {[&] { p.add_current_bookmark(); }, "bookmark_controller.add_current()"},
      {[&] { p.show_bookmarks_dialog(); }, "bookmark_controller.show_dialog()"},
      {[&] { p.show_comments_dialog(); }, "interaction_controller.show_comments()"},
      {[&] { p.add_current_video_to_playlist(); }, "interaction_controller.add_current_video_to_playlist()"},
      {[&] { p.rate_current_video("dislike"); }, "interaction_controller.rate_current_video(dislike)"},
      {[&] { p.show_current_video_info(); }, "interaction_controller.show_video_info()"},
      {[&] { p.show_player_status(); }, "status_reporter.speak()"},
      {[&] { p.toggle_player_playback_mode(); }, "status_reporter.toggle_playlist_mode()"},
      {[&] { p.handle_audio_devices_change("audio-device-list", MpvValue::array()); },
       "audio_device_controller.update_list([])"},
  };
  for (const auto& [call, expected] : table) {
    // Cleared for each row, so a call that reached a second controller, or none, fails its own row
    // and does not disturb the next.
    journal_->clear();
    call();
    EXPECT_EQ(journal_->copy(), std::vector<std::string>{expected});
  }
  // The update timer's tick stores the position before the audio check runs.
  journal_->clear();
  // Stands outside the table because one tick makes two entries, and their order matters.
  p.on_update_timer();
  EXPECT_EQ(journal_->copy(), (std::vector<std::string>{"property_controller.update_position()",
                                                        "audio_device_controller.audit_playback()"}));
}

TEST_F(PlayerWindowTest, TheCoresNotificationsReachTheirControllersAndEndFileOnlyWhileAvailable) {
  YoutubePlayerBase* window = open();
  auto core = layer_->core;
  ASSERT_NE(core, nullptr);
  // The observers follow the new core's first load.
  window->player()
      .controller<vt::player::BackendSlot>(vt::player::ControllerSlot::BackendController)
      .backend()
      .load_file("https://www.youtube.com/watch?v=abcdefghijk");
  // Loading the file has left entries of its own; they are dropped so that the notifications stand
  // alone.
  journal_->clear();
  // Property changes are handed on within the call itself: their entries are there before the
  // dispatcher's queue has been run.
  core->fire_property("media-title", "Song");
  core->fire_property("eof-reached", true);
  EXPECT_EQ(journal_->copy(),
            (std::vector<std::string>{"property_controller.handle_media_title(media-title,\"Song\")",
                                      "event_controller.handle_eof_reached(eof-reached,true)"}));
  journal_->clear();
  core->fire_event("end-file", MpvValue{{"reason", "eof"}});
  EXPECT_TRUE(journal_->copy().empty()) << "end-file is handled on the GUI thread, later";
  dispatcher_->run_pending();
  // The core's first end lists its audio devices, which waited for it (the automatic device).
  ASSERT_EQ(journal_->copy().size(), 3u);
  EXPECT_EQ(journal_->copy()[0], "audio_device_controller.load_initial_list()");
  EXPECT_EQ(journal_->copy()[1], "audio_device_controller.apply_saved()");
  // rfind() with position 0 tests for a prefix. The rest of the entry carries the event's data,
  // which is of no concern here.
  EXPECT_EQ(journal_->copy()[2].rfind("event_controller.handle_end_file(", 0), 0u);

  // Once closing has begun nothing more is handed on.
  journal_->clear();
  // Fired before closing is flagged, so its work is already queued. That nothing is journaled
  // shows that the flag is tested when the queued work runs, not only when the event arrives.
  core->fire_event("end-file", MpvValue{{"reason", "eof"}});
  window->player().state.is_closing = true;
  dispatcher_->run_pending();
  EXPECT_TRUE(journal_->copy().empty());
  // Put back so that TearDown() destroys a window that does not take itself for closing.
  window->player().state.is_closing = false;
}

// libmpv's own window sits inside the video panel until its core has terminated: the closed
// frame is hidden at once, but destroyed only once the core has let go of the panel.
TEST_F(PlayerWindowTest, AClosedFrameOutlivesItsTerminatingCoreHidden) {
  wxWeakRef<YoutubePlayerBase> window = open();
  // Held apart from the window because the hub outlives it, and the shutdown thread is reached
  // through the hub.
  auto hub = window->hub();
  std::promise<void> release;
  // Shared, since the gate is stored as a callable that has to be copyable and a plain future is
  // not. Should an assertion leave the test early, the destroyed promise also ends the wait, so
  // the shutdown thread does not hang.
  std::shared_future<void> released = release.get_future().share();
  layer_->core->terminate_gate = [released] { released.wait(); };

  window->Close();
  ASSERT_NE(hub->native_shutdown_thread, nullptr);
  // A window queued for deletion would be gone after this time in the loop; that it is still there
  // shows that it waits for the core.
  vt::test::run_event_loop_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(window) << "destroyed while the core still held the panel";
  EXPECT_FALSE(window->IsShown()) << "the closed frame is out of sight at once";
  EXPECT_FALSE(window->IsBeingDeleted());

  // Lets terminate() finish; only then may the loop below see the frame disappear.
  release.set_value();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; })) << "the frame is destroyed";
  EXPECT_TRUE(layer_->core->terminated);
}

// Close() runs the controllers' shutdown steps before it returns and leaves the end of the core to
// a thread. The test follows the same order: first the journal and the hub, then the thread's
// result, then the destroyed frame, and last an event that comes too late.
TEST_F(PlayerWindowTest, CloseRunsItsStepsInOrderAndEndsTheCoreOffTheWindow) {
  wxWeakRef<YoutubePlayerBase> window = open();
  PlayerCore& player = window->player();
  auto hub = window->hub();
  auto core = layer_->core;
  // 50.7 of 100 seconds lies well away from both ends, so the close stores it, cut to the whole
  // second 50.
  core->properties["time-pos"] = 50.7;
  core->properties["duration"] = 100.0;
  player.state.current_video_id.set("vid1");
  player.state.video_rating_cache.store("vid1", "like");
  // Drops the entries made while the window was built, so that the list below is that of the close
  // alone.
  journal_->clear();

  window->Close();
  EXPECT_EQ(journal_->copy(),
            (std::vector<std::string>{
                "lyrics_manager.shutdown()", "interaction_controller.invalidate_info_requests()",
                "media_loading_controller.invalidate_pending_lookup()", "subtitle_manager.shutdown()",
                "audio_device_controller.shutdown()", "interaction_controller.close_tracked_dialogs()"}));
  EXPECT_TRUE(hub->state.is_closing.load());
  EXPECT_FALSE(hub->is_window_available());
  // With the core out of the shared state, no later call through the hub can reach it while it is
  // being terminated.
  EXPECT_EQ(hub->state.core(), nullptr) << "the core is taken out of the window";
  EXPECT_TRUE(core->detached) << "its handlers are dropped before the window goes";
  ASSERT_NE(hub->native_shutdown_thread, nullptr);
  EXPECT_EQ(hub->native_shutdown_thread->name(), "MpvShutdown");
  // Joins the shutdown before its results are read; without the wait, terminated might still be
  // false.
  hub->native_shutdown_thread->wait();
  EXPECT_TRUE(core->terminated);
  EXPECT_EQ(history_->updates, (std::vector<std::pair<std::string, double>>{{"vid1", 50.0}}));
  EXPECT_TRUE(hub->state.video_rating_cache.empty());
  EXPECT_EQ(main_.clears, 1) << "a player closed on its own clears the recovery snapshot";
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; })) << "the frame is destroyed";

  // A core event after the close reaches nothing.
  journal_->clear();
  // Comes from the core after its handlers were dropped, as a late notification would.
  core->fire_property("media-title", "late");
  dispatcher_->run_pending();
  EXPECT_TRUE(journal_->copy().empty());
}

TEST_F(PlayerWindowTest, AFailingStepIsSkippedAndTheRestRun) {
  wxWeakRef<YoutubePlayerBase> window = open();
  auto hub = window->hub();
  // Set before the close, which reads it to decide whether the recovery snapshot is cleared.
  hub->state.preserve_recovery_on_close = true;
  // The failing step lies in the middle of the sequence, so both the steps before it and those
  // after it are put to the test.
  journal_->failing = {"subtitle_manager.shutdown()"};
  journal_->clear();
  window->Close();
  const auto entries = journal_->copy();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "subtitle_manager.shutdown() failed"), entries.end());
  // This step follows the failing one in the close sequence, so its entry shows that the sequence
  // went on.
  EXPECT_NE(std::find(entries.begin(), entries.end(), "audio_device_controller.shutdown()"), entries.end());
  EXPECT_EQ(main_.clears, 0) << "the application's shutdown keeps its recovery snapshot";
  EXPECT_EQ(hub->state.core(), nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; }));
}

TEST(FinalPosition, SavedOnlyAwayFromBothEnds) {
  struct Case {
    double position;
    // Zero stands for an unknown length; only the rule for the beginning applies then.
    double duration;
    std::optional<std::int64_t> saved;
  };
  // The rows stand close to both limits: 5.9 is dropped and 6.2 kept as 6; of 100 seconds, 94.9 is
  // kept as 94 and 95.0 dropped. With an unknown length, 3600.5 is kept as 3600.
  const Case cases[] = {
      {5.9, 0, std::nullopt},   {6.2, 0, 6},       {95.0, 100, std::nullopt}, {94.9, 100, 94},
      {5.0, 100, std::nullopt}, {3600.5, 0, 3600}, {99.0, 100, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(vt::player::final_position_to_save(c.position, c.duration), c.saved)
        << c.position << " of " << c.duration;
  }
}

TEST_F(PlayerWindowTest, NoCoreOrNoVideoSavesNothingAndStartsNoThread) {
  wxWeakRef<YoutubePlayerBase> window = open();
  auto hub = window->hub();
  // A position alone is not enough: without a current video id there is nothing to store it under.
  layer_->core->properties["time-pos"] = 40.0;  // no current video id
  window->Close();
  EXPECT_TRUE(history_->updates.empty());
  // The thread starts all the same, because there is a core to terminate whether or not a position
  // is stored.
  ASSERT_NE(hub->native_shutdown_thread, nullptr);
  hub->native_shutdown_thread->wait();

  wxWeakRef<YoutubePlayerBase> second = open();
  auto second_hub = second->hub();
  // Takes the core away before the close, so the second window has nothing to terminate and starts
  // no thread.
  second_hub->state.mpv.set(nullptr);
  second->Close();
  EXPECT_EQ(second_hub->native_shutdown_thread, nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window && !second; }));
}

// An end of the program that leaves the window open (a signal inside a dialog, the display's
// end) stores where the open player stands as its close would, from the thread it runs on and
// from what libmpv last reported, never asking libmpv, whose threads may wait on a display that
// has gone: here the core's own time-pos says otherwise, and is not read.
TEST_F(PlayerWindowTest, TheOpenPlayersPlaceIsStoredAtAnEndFromAnyThreadAsItsCloseStoresIt) {
  // Two results are expected of each state: the standpoint that store_position_at_end() returns,
  // and the position that reaches the history. They part near the ends of a track: at 3 of 100 the
  // standpoint is 3, but nothing is stored.
  struct Case {
    const char* name;
    std::function<void(vt::player::PlayerRuntimeState&)> set;
    std::optional<std::int64_t> standpoint;
    std::optional<double> stored;
  };
  // Returns a function that puts the state in place later, inside the loop; position and duration
  // are captured by value because they are gone by then.
  const auto playing = [](std::int64_t position, double duration) {
    return [position, duration](vt::player::PlayerRuntimeState& state) {
      state.current_video_id.set("abcdefghijk");
      state.playback_fully_started = true;
      state.last_known_position = position;
      state.duration = duration;
    };
  };
  /// Playing at 40 of 100, but for `change`.
  const auto playing_but = [&playing](std::function<void(vt::player::PlayerRuntimeState&)> change) {
    // Starts from the full playing state and changes one thing, so each such row shows that this
    // condition alone is enough to give no standpoint.
    return [&playing, change](vt::player::PlayerRuntimeState& state) {
      playing(40, 100)(state);
      change(state);
    };
  };
  using State = vt::player::PlayerRuntimeState;
  const Case cases[] = {
      {"playing", playing(40, 100), 40, 40.0},
      {"length unknown", playing(40, 0), 40, 40.0},
      {"barely begun", playing(3, 100), 3, std::nullopt},
      {"nearly finished", playing(97, 100), 97, std::nullopt},
      {"no video", playing_but([](State& state) { state.current_video_id.set(std::nullopt); }), std::nullopt,
       std::nullopt},
      {"a track loading", playing_but([](State& state) { state.is_loading = true; }), std::nullopt,
       std::nullopt},
      {"not started yet", playing_but([](State& state) { state.playback_fully_started = false; }),
       std::nullopt, std::nullopt},
      {"its own close begun", playing_but([](State& state) { state.is_closing = true; }), std::nullopt,
       std::nullopt},
  };
  wxWeakRef<YoutubePlayerBase> window = open();
  auto hub = window->hub();
  // Differs from the 40, 3 and 97 of the cases, so a position read from the core would show up as
  // a wrong number.
  layer_->core->properties["time-pos"] = 77.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(hub->state);
    // All cases share one window and one history, so the writes of the case before are dropped
    // first.
    history_->updates.clear();
    std::optional<vt::player::PlayerStandpoint> standpoint;
    // Runs away from the GUI thread and is joined at once, so standpoint and the history can be
    // read here afterwards without a race.
    std::thread([&] { standpoint = vt::player::store_position_at_end(*hub); }).join();
    EXPECT_EQ(standpoint ? std::optional(standpoint->position) : std::nullopt, c.standpoint);
    if (standpoint) EXPECT_EQ(standpoint->video_id, "abcdefghijk");
    const std::vector<std::pair<std::string, double>> stored =
        c.stored ? std::vector<std::pair<std::string, double>>{{"abcdefghijk", *c.stored}}
                 : std::vector<std::pair<std::string, double>>{};
    EXPECT_EQ(history_->updates, stored);
    // playing() does not touch these two flags, so a case that sets one has to be undone here or
    // all later cases would give no standpoint.
    hub->state.is_loading = false;
    hub->state.is_closing = false;
  }
  window->Close();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; }));
}

// The process's slot gives its window's hub to any thread, and nothing once the window closed.
TEST_F(PlayerWindowTest, TheSlotsWindowIsFoundFromAnyThread) {
  // get_instance() takes no options, so this hook is the way to give the slot's window the fake
  // layer and the recording controllers.
  vt::player::set_player_window_options_for_testing([this] { return options(); });
  YoutubePlayerBase* window = vt::player::get_instance(dependencies());
  ASSERT_NE(window, nullptr);
  // The window came from the slot and not from open(), so it is registered by hand for TearDown().
  open_.emplace_back(window);
  std::shared_ptr<vt::player::PlayerHub> found;
  std::thread([&] { found = vt::player::open_player_hub(); }).join();
  EXPECT_EQ(found, window->hub());
  window->Close();
  // No turn of the event loop lies between the close and this lookup: the slot is emptied by
  // Close() itself, not by the frame's later deletion.
  std::thread([&] { found = vt::player::open_player_hub(); }).join();
  EXPECT_EQ(found, nullptr);
}

// A failed creation has to leave the process as it was, so the test looks at the messages, the
// slot and the list of windows, and then creates a player successfully in the same slot.
TEST_F(PlayerWindowTest, ACoreThatCannotBeCreatedLeavesNoWindowAndAFreeSlot) {
  layer_->unavailable = true;
  vt::player::set_player_window_options_for_testing([this] { return options(); });
  // wxTopLevelWindows is the toolkit's own list of open top-level windows; a copy is taken because
  // the original changes as frames come and go.
  wxWindowList before = wxTopLevelWindows;
  EXPECT_EQ(vt::player::get_instance(dependencies()), nullptr);
  ASSERT_EQ(boxes_.size(), 2u) << "the backend's own message, then the slot's report";
  EXPECT_NE(boxes_[1].find("libmpv could not be loaded"), std::string::npos) << boxes_[1];
  EXPECT_EQ(vt::player::player_instance_manager().registered(), nullptr);
  // Both marks have to be cleared: a slot still marked as creating would be occupied although no
  // window is registered.
  EXPECT_FALSE(vt::player::player_instance_manager().creating());
  // The half-built frame is deleted by the event loop, so it may be counted only after the loop
  // has run.
  vt::test::run_event_loop_for(std::chrono::milliseconds(50));
  EXPECT_EQ(wxTopLevelWindows.GetCount(), before.GetCount()) << "the half-built frame is gone";

  layer_->unavailable = false;
  YoutubePlayerBase* window = vt::player::get_instance(dependencies());
  ASSERT_NE(window, nullptr);
  open_.emplace_back(window);
  EXPECT_TRUE(window->IsShown());
  // Called without dependencies, get_instance() gives back the window that is already there.
  EXPECT_EQ(vt::player::get_instance(), window) << "one window per process";
  window->Close();
  EXPECT_EQ(vt::player::player_instance_manager().registered(), nullptr);
}

// The one test with the real libmpv, whose own threads send events while the window closes. The
// controllers still record, so the journal tells when playback has begun.
TEST_F(PlayerWindowTest, ClosingWhileARealClipPlaysLeavesNoThreadBehind) {
  vt::test::TempDir dir;
  const auto clip = dir.path() / "clip.mp4";
  // Three seconds is less than the smallest position a close stores, so closing this window writes
  // no position to the history.
  ASSERT_TRUE(vt::test::make_test_clip(clip, 3.0));
  auto opts = options(std::make_shared<vt::player::LibMpvLayer>());
  // The null outputs let mpv decode and keep time without opening a window or a sound device.
  opts.backend_config.extra_creation_options = {{"vo", std::string("null")}, {"ao", std::string("null")}};
  // Posted work now runs as the event loop turns, as in the program; the queue used elsewhere
  // would wait for a run_pending() that this test does not call.
  opts.dispatcher = std::make_shared<vt::WxDispatcher>();
  wxWeakRef<YoutubePlayerBase> window = YoutubePlayerBase::create(dependencies(), opts);
  open_.emplace_back(window.get());
  window->Show();
  auto hub = window->hub();
  hub->state.current_video_id.set("clip");
  ASSERT_TRUE(hub->safe_mpv_command({std::string("loadfile"), clip.string()}));
  // Waits for the journal entry of the started playback, so the close falls into a running clip
  // and not into its loading.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    const auto entries = journal_->copy();
    return std::find(entries.begin(), entries.end(), "property_controller.schedule_playback_started()") !=
           entries.end();
  })) << "the clip started";
  window->Close();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; }));
  ASSERT_NE(hub->native_shutdown_thread, nullptr);
  EXPECT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(5)));
  const auto names = vt::running_spawned_thread_names();
  // Counts by name, so that an unrelated thread does not fail the test, while a shutdown thread
  // still running does.
  EXPECT_EQ(std::count(names.begin(), names.end(), "MpvShutdown"), 0);
  vt::test::run_event_loop_for(std::chrono::milliseconds(100));  // late posts find no window
}

}  // namespace
