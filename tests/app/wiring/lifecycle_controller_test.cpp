// SPDX-License-Identifier: MIT
// The main window's close and shutdown, the recovery snapshot and its start-up prompt, and the
// restore of a snapshot, on a real main window with fake services.
#include "app/wiring/lifecycle_controller.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "app/main_frame.h"
#include "app/wiring/application.h"
#include "app/wiring/application_ports.h"
#include "app/wiring/ending_bound.h"
#include "base/threads.h"
#include "core/config.h"
#include "core/translations.h"
#include "player_components/fake_mpv.h"
#include "player_components/player_window.h"
#include "player_components/recording_controllers.h"
#include "player_components/view_builder.h"
#include "services/playback/playlist_navigation.h"
#include "support/gui_support.h"
#include "support/player_main_window.h"
#include "support/recording_search.h"
#include "support/temp_env.h"
#include "ui/dialogs/recovery_prompt.h"
#include "utils/error_logger.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::app::ApplicationLifecycleController;
using vt::app::MainFrame;

struct FakeDownloads final : vt::app::DownloadsPort {
  bool pending = false;
  bool fails = false;
  std::atomic<int> shutdowns{0};
  std::atomic<bool> cancelled_active{false};
  bool has_pending_downloads() override {
    if (fails) throw std::runtime_error("registry unreadable");
    return pending;
  }
  void shutdown(bool cancel_active) override {
    cancelled_active = cancel_active;
    ++shutdowns;
  }
};

struct FakePlayer final : vt::app::OpenPlayer {
  bool preserve = false;
  bool closed = false;
  vt::app::PlayerSnapshotFields fields = [] {
    vt::app::PlayerSnapshotFields f;
    f.current_video_id = "abcdefghijk";
    f.current_title = "Song";
    f.last_known_position = 42;
    return f;
  }();
  void set_preserve_recovery_on_close(bool value) override { preserve = value; }
  void force_close() override { closed = true; }
  vt::app::PlayerSnapshotFields snapshot_fields() override { return fields; }
};

struct FakePlayerWindow final : vt::app::PlayerWindowPort {
  FakePlayer* open = nullptr;
  vt::app::OpenPlayer* find_open() override { return open; }
  std::vector<std::shared_ptr<vt::SpawnedThread>> ending_cores() override { return {}; }
};

struct FakeRecovery final : vt::app::RecoveryStore {
  std::optional<Record> row;
  int clears = 0;
  bool save_recovery_state(const Record& payload) override {
    row = Record{{"payload", payload}};
    return true;
  }
  std::optional<Record> get_recovery_state() override { return row; }
  bool clear_recovery_state() override {
    ++clears;
    row.reset();
    return true;
  }
};

struct FakeSettings final : vt::app::LifecycleSettings {
  bool recovery_enabled = true;
  int main_saves = 0;
  int player_saves = 0;
  int refreshes = 0;
  vt::PlayerSettingsValues values;
  /// What a save of the main settings waits for, as a disk or another process's lock holds it.
  std::function<void()> main_save_waits;
  bool playback_recovery_enabled() override { return recovery_enabled; }
  void set_playback_recovery_enabled(bool enabled) override { recovery_enabled = enabled; }
  void save_main_app_settings() override {
    if (main_save_waits) main_save_waits();
    ++main_saves;
  }
  vt::PlayerSettingsValues player_settings_values() override { return values; }
  void save_player_settings(const vt::PlayerSettingsValues& v) override {
    values = v;
    ++player_saves;
  }
  void refresh_settings_page() override { ++refreshes; }
};

using vt::test::RecordingSearch;

/// The error log of one test, in a private folder.
struct LogCapture {
  vt::test::TempAppData app;
  LogCapture() { vt::ErrorLogger::reset_for_testing(); }
  ~LogCapture() { vt::ErrorLogger::reset_for_testing(); }
  std::string text() const {
    const auto path = vt::ErrorLogger::active_log_path();
    return path ? vt::test::read_file(*path) : std::string();
  }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lifecycle->downloads = downloads;
    lifecycle->player_window = player_window;
    lifecycle->recovery = recovery;
    lifecycle->settings = settings;
    lifecycle->launch_player = [this](const vt::app::PlayerLaunchRequest& request) {
      launches.push_back(request);
    };
    services.lifecycle = lifecycle;
    services.search = search;
    services.speak = [this](const std::string& text) { spoken.push_back(text); };
  }
  void TearDown() override {
    if (frame != nullptr && !frame->is_closing()) frame->Destroy();
    vt::test::run_event_loop_for(10ms);
  }
  MainFrame& make_frame() {
    frame = new MainFrame(services);
    frame->Show();
    return *frame;
  }
  ApplicationLifecycleController& controller() { return frame->lifecycle_controller(); }
  /// The start's offer: what is stored now, then the question; true when the player started.
  bool offer_recovery() {
    const std::optional<Record> offer = controller().recovery_offer();
    return offer && controller().prompt_recovery(*offer);
  }
  /// Closes as the close box does; true when the close was vetoed.
  bool close_vetoed() {
    wxCloseEvent event(wxEVT_CLOSE_WINDOW, frame->GetId());
    event.SetCanVeto(true);
    event.SetEventObject(frame);
    controller().close(&event);
    return event.GetVeto();
  }
  /// Waits for the shutdown thread and the window's destruction it posts.
  void wait_for_shutdown() {
    const auto thread = controller().shutdown_thread();
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->wait_for(20s));
    wxWeakRef<wxWindow> weak = frame;
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !weak; }, 10s));
    frame = nullptr;
  }

  std::shared_ptr<FakeDownloads> downloads = std::make_shared<FakeDownloads>();
  std::shared_ptr<FakePlayerWindow> player_window = std::make_shared<FakePlayerWindow>();
  std::shared_ptr<FakeRecovery> recovery = std::make_shared<FakeRecovery>();
  std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
  std::shared_ptr<RecordingSearch> search = std::make_shared<RecordingSearch>();
  std::shared_ptr<vt::app::LifecycleServices> lifecycle = std::make_shared<vt::app::LifecycleServices>();
  vt::app::MainServices services;
  std::vector<vt::app::PlayerLaunchRequest> launches;
  std::vector<std::string> spoken;
  MainFrame* frame = nullptr;
};

TEST_F(LifecycleTest, ACloseWhileTheShutdownRunsIsVetoedAndChangesNothing) {
  LogCapture log;
  make_frame();
  EXPECT_FALSE(close_vetoed());
  EXPECT_TRUE(frame->is_closing());
  EXPECT_FALSE(frame->IsShown());
  EXPECT_EQ(settings->main_saves, 1);
  EXPECT_TRUE(close_vetoed());
  EXPECT_EQ(settings->main_saves, 1);
  wait_for_shutdown();
  EXPECT_EQ(downloads->shutdowns, 1);
  EXPECT_TRUE(downloads->cancelled_active);
}

// A close from outside has nobody to answer: it asks nothing, and the running downloads are
// cancelled as a quit the user confirmed cancels them.
TEST_F(LifecycleTest, AnUnattendedCloseAsksNothingCancelsTheDownloadsAndHappensOnce) {
  make_frame();
  downloads->pending = true;
  int asked = 0;
  const vt::ScopedModalAnswerer answer([&](wxDialog&) {
    ++asked;
    return wxID_NO;
  });
  controller().close_unattended();
  EXPECT_TRUE(controller().shutdown_started());
  EXPECT_FALSE(frame->IsShown());
  EXPECT_EQ(settings->main_saves, 1);
  EXPECT_EQ(settings->player_saves, 1);
  // Neither another one nor the close box starts a second shutdown.
  controller().close_unattended();
  EXPECT_TRUE(close_vetoed());
  EXPECT_EQ(settings->main_saves, 1);
  wait_for_shutdown();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(downloads->shutdowns, 1);
  EXPECT_TRUE(downloads->cancelled_active);
}

// Its time limit runs from its start: the settings it saves first may wait for the disk, or for
// another process that holds the settings store, for ever.
TEST_F(LifecycleTest, AnUnattendedCloseWhoseSettingsSaveHangsEndsAtItsTimeLimitWithTheDataShutDown) {
  LogCapture log;
  std::atomic<int> exit_status{-1};
  std::atomic<int> data_shutdowns{0};
  lifecycle->ending = std::make_shared<vt::app::EndingBound>(vt::app::EndingBound::Parts{
      200ms, [&] { ++data_shutdowns; }, [&](int status) { exit_status = status; }});
  settings->main_save_waits = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (exit_status == -1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
  };
  make_frame();
  controller().close_unattended();
  EXPECT_EQ(exit_status, vt::app::EXIT_SHUTDOWN_TIMED_OUT);
  EXPECT_EQ(data_shutdowns, 1);
  wait_for_shutdown();
}

TEST_F(LifecycleTest, PendingDownloadsAndNoKeepTheProgramOpenAndAskAgain) {
  make_frame();
  downloads->pending = true;
  int asked = 0;
  long style = 0;
  {
    const vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      ++asked;
      if (const auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) style = box->GetMessageDialogStyle();
      return wxID_NO;
    });
    EXPECT_TRUE(close_vetoed());
    EXPECT_TRUE(close_vetoed());
  }
  EXPECT_EQ(asked, 2);
  // Closing cancels the downloads: a warning whose default, No, keeps them.
  EXPECT_NE(style & wxNO_DEFAULT, 0);
  EXPECT_NE(style & wxICON_WARNING, 0);
  EXPECT_FALSE(frame->is_closing());
  EXPECT_FALSE(controller().shutdown_started());
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(settings->main_saves, 2);
  EXPECT_EQ(downloads->shutdowns, 0);
}

TEST_F(LifecycleTest, AFailedPendingQuestionIsLoggedAndTheUserStillAsked) {
  LogCapture log;
  make_frame();
  downloads->fails = true;
  int asked = 0;
  const vt::ScopedModalAnswerer answer([&](wxDialog&) {
    ++asked;
    return wxID_YES;
  });
  EXPECT_FALSE(close_vetoed());
  EXPECT_EQ(asked, 1);
  wait_for_shutdown();
  EXPECT_EQ(downloads->shutdowns, 1);
  EXPECT_NE(log.text().find("Could not tell whether downloads are pending"), std::string::npos) << log.text();
}

TEST_F(LifecycleTest, TheRecoverySnapshotIsKeptOrClearedByTheSetting) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    FakePlayer player;
    player_window->open = &player;
    settings->recovery_enabled = enabled;
    recovery->row = Record{{"payload", Record{{"current", Record{{"id", "oldoldoldol"}}}}}};
    make_frame();
    EXPECT_FALSE(close_vetoed());
    EXPECT_EQ(player.preserve, enabled);
    EXPECT_TRUE(player.closed);
    if (enabled) {
      ASSERT_TRUE(recovery->row);
      EXPECT_EQ((*recovery->row)["payload"]["current"]["id"], "abcdefghijk");
    } else {
      EXPECT_FALSE(recovery->row);
    }
    wait_for_shutdown();
    player_window->open = nullptr;
  }
}

TEST_F(LifecycleTest, WithoutAPlayerTheStoredSnapshotStaysAsItWas) {
  const Record stored = Record{{"payload", Record{{"current", Record{{"id", "oldoldoldol"}}}}}};
  recovery->row = stored;
  settings->recovery_enabled = false;
  make_frame();
  EXPECT_FALSE(close_vetoed());
  wait_for_shutdown();
  EXPECT_EQ(recovery->row, stored);
  EXPECT_EQ(recovery->clears, 0);
}

TEST_F(LifecycleTest, AThrowingStepIsLoggedAndTheLaterStepsStillRun) {
  LogCapture log;
  std::atomic<bool> data_ran{false};
  lifecycle->service_steps = {{"authentication", [] { throw std::runtime_error("token store locked"); }},
                              {"data", [&] { data_ran = true; }}};
  make_frame();
  EXPECT_FALSE(close_vetoed());
  wait_for_shutdown();
  EXPECT_TRUE(data_ran);
  const std::string text = log.text();
  EXPECT_NE(text.find("Error during authentication shutdown"), std::string::npos) << text;
  EXPECT_NE(text.find("token store locked"), std::string::npos) << text;
}

TEST(ShutdownStep, ASlowStepIsLoggedWithItsTime) {
  LogCapture log;
  ApplicationLifecycleController::run_cleanup_step("data", [] { std::this_thread::sleep_for(600ms); });
  ApplicationLifecycleController::run_cleanup_step("speech", [] {});
  const std::string text = log.text();
  EXPECT_NE(text.find("Slow shutdown step: data took 0."), std::string::npos) << text;
  EXPECT_EQ(text.find("speech"), std::string::npos) << text;
}

TEST_F(LifecycleTest, AHungShutdownEndsTheProcessAfterItsTimeLimitWithTheDataShutDown) {
  LogCapture log;
  std::atomic<bool> release{false};
  std::atomic<int> exit_status{-1};
  std::atomic<int> data_shutdowns{0};
  lifecycle->service_steps = {{"usage statistics", [&] {
                                 while (!release) std::this_thread::sleep_for(10ms);
                               }}};
  lifecycle->ending = std::make_shared<vt::app::EndingBound>(vt::app::EndingBound::Parts{
      200ms, [&] { ++data_shutdowns; }, [&](int status) { exit_status = status; }});
  make_frame();
  EXPECT_FALSE(close_vetoed());
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return exit_status != -1; }, 10s));
  EXPECT_EQ(exit_status, vt::app::EXIT_SHUTDOWN_TIMED_OUT);
  EXPECT_EQ(data_shutdowns, 1);
  EXPECT_NE(log.text().find("The shutdown had not finished"), std::string::npos) << log.text();
  release = true;
  wait_for_shutdown();
}

// The program's time limit covers the whole end: it runs on once the main window has gone, so
// a last drain of the database that then waits for a disk that does not answer ends the process
// at the limit, its data given the limit's last part; once the end is over it stands down.
TEST_F(LifecycleTest, TheProgramsTimeLimitRunsOnAfterTheWindowUntilTheEndIsOver) {
  for (const bool last_drain_hangs : {true, false}) {
    SCOPED_TRACE(last_drain_hangs ? "the last drain hangs" : "the end is over");
    const auto exit_status = std::make_shared<std::atomic<int>>(-1);
    const auto data_stored = std::make_shared<std::atomic<int>>(0);
    lifecycle->ending = std::make_shared<vt::app::EndingBound>(vt::app::EndingBound::Parts{
        400ms, [data_stored] { ++*data_stored; }, [exit_status](int status) { *exit_status = status; }});
    make_frame();
    EXPECT_FALSE(close_vetoed());
    wait_for_shutdown();
    if (last_drain_hangs) {
      // What comes after the window, as the program's last drain, waits on; the limit ends it.
      EXPECT_TRUE(vt::test::run_event_loop_until([&] { return *exit_status != -1; }, 10s));
      EXPECT_EQ(*exit_status, vt::app::EXIT_SHUTDOWN_TIMED_OUT);
      EXPECT_EQ(*data_stored, 1);
    } else {
      lifecycle->ending->finish();
      // Its watch has ended: nothing of it can come any more.
      EXPECT_TRUE(vt::wait_for_spawned_threads(10s))
          << testing::PrintToString(vt::running_spawned_thread_names());
      EXPECT_EQ(*exit_status, -1);
      EXPECT_EQ(*data_stored, 0);
    }
    lifecycle->ending.reset();
  }
}

// The quit right after the player closed. libmpv's own window lies inside the player's video
// panel until its core has ended, and the player frame is a child of the main window: whatever
// takes either down under it has libmpv's video thread fail on a window that is gone, after it
// has put Xlib's default error handler back, which ends the process from that thread.

class QuitAfterThePlayerClosed : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // The program's own port: a closed player is no longer open, its core may still be ending.
    lifecycle->player_window = std::make_shared<vt::app::LivePlayerWindow>();
    lifecycle->service_steps = {{"data", [this] { data_closed = true; }}};
    lifecycle->exit_process = [this](int status) { exit_status = status; };
    // The core's termination waits on the latch, on the player's shutdown thread.
    layer->configure = [released = released.get_future().share()](vt::test::FakeMpvCore& core) {
      core.terminate_gate = [released] { released.wait(); };
    };
  }
  void TearDown() override {
    release();
    if (player) player->Destroy();
    if (main) main->Destroy();
    vt::test::run_event_loop_until([&] { return !main && !player; }, 10s);
    frame = nullptr;
    vt::test::run_event_loop_for(20ms);
    EXPECT_TRUE(vt::wait_for_spawned_threads(10s))
        << testing::PrintToString(vt::running_spawned_thread_names());
  }
  void release() {
    if (!released_set) released.set_value();
    released_set = true;
  }

  /// The main window, and a player frame of it playing on the fake core as a launch opens it;
  /// the player's video panel records whether its core's shutdown had returned when it went.
  void open_windows() {
    main = &make_frame();
    vt::player::PlayerDependencies deps;
    deps.parent_frame = &main_window;
    deps.parent_window = frame;
    deps.speak_callback = [](const std::string&, bool) {};
    deps.player_settings = std::make_shared<vt::PlayerSettings>();
    vt::player::PlayerWindowOptions options;
    options.factories = vt::test::recording_controller_factories(journal);
    options.mpv_layer = layer;
    options.backend_config.warning = [](std::string_view) {};
    options.backend_config.audio_output_chain = "null";
    options.dispatcher = std::make_shared<vt::QueueDispatcher>();
    options.error_box = [](const std::string&, const std::string&) {};
    player = vt::player::YoutubePlayerBase::create(deps, options);
    hub = player->hub();
    auto* view = hub->controllers.get_as<vt::player::ViewBuilderApi>(vt::player::ControllerSlot::ViewBuilder);
    ASSERT_NE(view, nullptr);
    wxWindow* panel = view->video_panel();
    ASSERT_NE(panel, nullptr);
    panel->Bind(wxEVT_DESTROY, [this, panel](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == panel) {
        panel_destroyed = true;
        const auto& shutdown = hub->native_shutdown_thread;
        panel_destroyed_under_live_core = shutdown && shutdown->running();
      }
      event.Skip();
    });
    player->Show();
  }

  /// Escape in the player: it closes, hidden at once, while its core ends on its own thread;
  /// then the program is closed at once. The shutdown thread.
  std::shared_ptr<vt::SpawnedThread> close_player_then_program() {
    player->Close();
    EXPECT_NE(hub->native_shutdown_thread, nullptr);
    EXPECT_TRUE(hub->native_shutdown_thread && hub->native_shutdown_thread->running());
    EXPECT_FALSE(close_vetoed());
    return controller().shutdown_thread();
  }

  std::shared_ptr<vt::test::ControllerJournal> journal = std::make_shared<vt::test::ControllerJournal>();
  std::shared_ptr<vt::test::FakeMpvLayer> layer = std::make_shared<vt::test::FakeMpvLayer>();
  vt::test::PlayerMainWindowStandIn main_window;
  std::promise<void> released;
  bool released_set = false;
  wxWeakRef<MainFrame> main;
  wxWeakRef<vt::player::YoutubePlayerBase> player;
  std::shared_ptr<vt::player::PlayerHub> hub;
  bool panel_destroyed = false;
  bool panel_destroyed_under_live_core = false;
  std::atomic<bool> data_closed{false};
  std::atomic<int> exit_status{-1};
};

TEST_F(QuitAfterThePlayerClosed, TheMainWindowGoesOnlyOnceTheClosedPlayersCoreHasEnded) {
  open_windows();
  const auto thread = close_player_then_program();
  ASSERT_NE(thread, nullptr);
  // Whatever the shutdown does meanwhile, the windows stay while the core ends.
  vt::test::run_event_loop_for(300ms);
  EXPECT_TRUE(main) << "the main window was destroyed while a player's core was still ending";
  EXPECT_FALSE(panel_destroyed) << "the video panel went while its core was still ending";

  release();
  ASSERT_TRUE(thread->wait_for(20s));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !main; }, 10s)) << "the main window is destroyed";
  EXPECT_TRUE(panel_destroyed);
  EXPECT_FALSE(panel_destroyed_under_live_core);
  EXPECT_TRUE(data_closed);
  EXPECT_EQ(exit_status, -1) << "an orderly end needs no exit of its own";
}

TEST_F(QuitAfterThePlayerClosed,
       ACoreThatOutlastsItsWaitEndsTheProcessWithTheDataClosedAndNoWindowDestroyed) {
  LogCapture log;
  lifecycle->player_shutdown_wait = 200ms;
  open_windows();
  const auto thread = close_player_then_program();
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return exit_status != -1; }, 10s))
      << "the process never ended";
  EXPECT_EQ(exit_status, vt::app::EXIT_SHUTDOWN_TIMED_OUT);
  EXPECT_TRUE(data_closed) << "the process ends only after the data is closed";
  ASSERT_TRUE(thread->wait_for(10s));
  vt::test::run_event_loop_for(100ms);
  EXPECT_TRUE(main) << "the main window was destroyed under a core still ending";
  EXPECT_TRUE(player) << "the player frame was destroyed under its core";
  EXPECT_FALSE(panel_destroyed);
  EXPECT_NE(log.text().find("did not end within"), std::string::npos) << log.text();
}

// The start-up prompt.

Record snapshot_with_current(Record current) {
  return Record{{"current", std::move(current)},
                {"playlist", Record{{"queue", Record::array()}}},
                {"view", Record::object()}};
}

TEST_F(LifecycleTest, ThePromptsAnswersChangeTheRowAndTheSetting) {
  struct Case {
    const char* name;
    int button;
    bool tick;
    bool row_stays;
    bool launched;
    bool setting_after;
  };
  const Case cases[] = {
      {"yes", wxID_YES, false, true, true, true},         {"no", wxID_NO, false, false, false, true},
      {"closed", wxID_CANCEL, false, false, false, true}, {"yes, ticked", wxID_YES, true, false, true, false},
      {"no, ticked", wxID_NO, true, false, false, false},
  };
  make_frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->recovery_enabled = true;
    settings->refreshes = 0;
    launches.clear();
    recovery->row =
        Record{{"payload", snapshot_with_current(Record{{"id", "abcdefghijk"}, {"title", "Song"}})}};
    std::string shown_message;
    const vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      auto& prompt = dynamic_cast<vt::ui::RecoveryPromptDialog&>(dialog);
      shown_message = vt::from_wx(prompt.message_text()->GetLabelText());
      prompt.disable_check()->SetValue(c.tick);
      return c.button;
    });
    // It tells the start whether the player is on its way, which then keeps the focus.
    EXPECT_EQ(offer_recovery(), c.launched);
    EXPECT_NE(shown_message.find("Song"), std::string::npos) << shown_message;
    EXPECT_EQ(recovery->row.has_value(), c.row_stays);
    // The player opens once the main window has the focus back from the question, which on a
    // display without a window manager is after a bound.
    if (c.launched) EXPECT_TRUE(vt::test::run_event_loop_until([&] { return !launches.empty(); }, 10s));
    EXPECT_EQ(launches.size(), c.launched ? 1u : 0u);
    EXPECT_EQ(settings->recovery_enabled, c.setting_after);
    EXPECT_EQ(settings->refreshes, c.tick ? 1 : 0);
  }
}

TEST_F(LifecycleTest, NothingIsOfferedWithoutARecoverableItemWithTheSettingOffOrWhileSomethingPlays) {
  make_frame();
  int asked = 0;
  const vt::ScopedModalAnswerer answer([&](wxDialog&) {
    ++asked;
    return wxID_YES;
  });
  recovery->row =
      Record{{"payload", Record{{"playlist", Record{{"queue", Record::array({Record{{"id", "q"}}})}}}}}};
  EXPECT_FALSE(offer_recovery());
  EXPECT_FALSE(recovery->row);
  recovery->row = Record{{"payload", snapshot_with_current(Record{{"id", "abcdefghijk"}})}};
  settings->recovery_enabled = false;
  EXPECT_FALSE(offer_recovery());
  EXPECT_FALSE(recovery->row);
  // Something plays already: its own snapshot stays, and nothing is asked.
  settings->recovery_enabled = true;
  FakePlayer playing;
  player_window->open = &playing;
  recovery->row = Record{{"payload", snapshot_with_current(Record{{"id", "abcdefghijk"}})}};
  EXPECT_FALSE(offer_recovery());
  EXPECT_TRUE(recovery->row);
  player_window->open = nullptr;
  EXPECT_EQ(asked, 0);
}

// The question closes and the window manager hands the focus back to the main window by a
// message the program answers once it reads it. A player opened before that answer (a busy
// start) lost the focus to it: its keys went to the main window. The player opens once the
// main window has the focus back, or after a bound when the desktop gives it none.
class ResumeFocusTest : public LifecycleTest {};

// Which window is active is the display's to say.
VT_TEST_ON_OWN_DISPLAY("ResumeFocusTest.*");

TEST_F(ResumeFocusTest, APlayerTheAnswerStartsOpensOnceTheMainWindowHasTheFocusBack) {
  make_frame();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return frame->IsActive(); }, 10s));
  // Another window of the program holds the focus, as the question does as it closes.
  auto* elsewhere = new wxFrame(frame, wxID_ANY, "Elsewhere");
  elsewhere->Show();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return elsewhere->IsActive(); }, 10s));
  settings->recovery_enabled = true;
  const vt::ScopedModalAnswerer yes([](wxDialog&) { return wxID_YES; });
  const Record offer{{"payload", snapshot_with_current(Record{{"id", "abcdefghijk"}, {"title", "Song"}})}};

  recovery->row = offer;
  EXPECT_TRUE(offer_recovery());
  vt::test::run_event_loop_for(100ms);
  EXPECT_TRUE(launches.empty()) << "the player opened before the main window had the focus";
  frame->Raise();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return frame->IsActive(); }, 10s));
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return !launches.empty(); }, 10s));
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].id_or_url, "abcdefghijk");

  // The main window gets no focus: the player still opens, once.
  auto* still_elsewhere = new wxFrame(frame, wxID_ANY, "Still elsewhere");
  still_elsewhere->Show();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return still_elsewhere->IsActive(); }, 10s));
  launches.clear();
  recovery->row = offer;
  EXPECT_TRUE(offer_recovery());
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return !launches.empty(); }, 10s));
  frame->Raise();
  vt::test::run_event_loop_for(100ms);
  EXPECT_EQ(launches.size(), 1u);
  still_elsewhere->Destroy();
  elsewhere->Destroy();
}

// Restoring a snapshot.

TEST_F(LifecycleTest, RestoreByIdLaunchesTheVideoAtItsWholeSecond) {
  make_frame();
  const Record state{{"current", Record{{"id", "abcdefghijk"},
                                        {"item_type", "url"},
                                        {"title", "Song"},
                                        {"position", 12.9},
                                        {"media_mode", "audio"}}},
                     {"playlist", Record{{"queue", Record::array({Record{{"id", "queued00001"}}})}}},
                     {"view", Record{{"search_query", "  lofi  "}, {"search_type", "library"}}}};
  EXPECT_TRUE(controller().restore_playback(state, true));
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].id_or_url, "abcdefghijk");
  EXPECT_EQ(launches[0].item_type_hint, "video");
  EXPECT_EQ(launches[0].resume_from_seconds, 12);
  EXPECT_EQ(launches[0].media_mode, "audio");
  EXPECT_EQ(frame->playlist_manager().get_queue_length(), 1u);
  EXPECT_EQ(vt::from_wx(frame->search_ctrl()->GetValue()), "lofi");
  EXPECT_EQ(frame->search_type_choice()->GetSelection(), 0);
  EXPECT_EQ(search->starts, (std::vector<std::pair<bool, bool>>{{false, false}}));
  // The restored search selects the video that was playing, not its first row.
  EXPECT_EQ(search->events, (std::vector<std::string>{"pending abcdefghijk", "start"}));

  // A snapshot playing an address has no video to select: the first row is.
  search->events.clear();
  EXPECT_TRUE(controller().restore_playback(
      Record{{"current", Record{{"source_url", "https://www.youtube.com/watch?v=abcdefghijk"}}},
             {"view", Record{{"search_query", "lofi"}}}}));
  EXPECT_EQ(search->events, (std::vector<std::string>{"pending none", "start"}));
}

TEST_F(LifecycleTest, RestoreByAddressPassesThePlayLaunchGate) {
  make_frame();
  struct Case {
    const char* address;
    bool launched;
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=abcdefghijk", true},
      {"https://youtu.be/abcdefghijk", true},
      {"file:///etc/passwd", false},
      {"https://evil.example/watch?v=abcdefghijk", false},
      {"--exec=touch /tmp/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    launches.clear();
    const bool result = controller().restore_playback(
        Record{{"current", Record{{"source_url", c.address}, {"position", "not a number"}}}});
    EXPECT_EQ(result, c.launched);
    ASSERT_EQ(launches.size(), c.launched ? 1u : 0u);
    if (c.launched) {
      EXPECT_EQ(launches[0].item_type_hint, "url");
      EXPECT_EQ(launches[0].resume_from_seconds, 0);
    }
  }
}

TEST_F(LifecycleTest, RestoreOfAQueueAloneLaunchesNothingAndBoundsThePreferences) {
  make_frame();
  const Record state{
      {"playlist",
       Record{{"queue", Record::array({Record{{"id", "queued00001"}}, Record{{"id", "queued00002"}}})}}},
      {"settings",
       Record{{"volume", 5000}, {"seek_step_short", -3}, {"seek_step_long", "x"}, {"repeat_mode", "all"}}}};
  EXPECT_TRUE(controller().restore_playback(state));
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(frame->playlist_manager().get_queue_length(), 2u);
  EXPECT_EQ(settings->values.volume, vt::config::MAX_PLAYER_VOLUME);
  EXPECT_EQ(settings->values.seek_step_short, 1);
  EXPECT_EQ(settings->values.seek_step_long, vt::config::DEFAULT_SEEK_STEP_LONG);
  EXPECT_EQ(settings->values.repeat_mode, "all");
  EXPECT_TRUE(search->starts.empty());

  settings->player_saves = 0;
  EXPECT_FALSE(controller().restore_playback(Record(nullptr)));
  EXPECT_EQ(frame->playlist_manager().get_queue_length(), 0u);
  EXPECT_EQ(settings->player_saves, 0);
}

}  // namespace
