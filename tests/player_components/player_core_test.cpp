// SPDX-License-Identifier: MIT
// The player's runtime state, its controller registry, the settings hand-back and its hooks.
#include "player_components/player_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/translations.h"
#include "fake_mpv.h"
#include "player_components/player_debug.h"

namespace {

using vt::PlayerSettings;
using vt::PlayerSettingsValues;
using vt::player::PlayerCore;

/// The main window as the player reaches it, recording calls and failing when told.
class CoreMainWindow final : public vt::player::PlayerMainWindow {
 public:
  // Hands out a reference, so whatever the player writes lands in this object and the tests can
  // read it back from `main_.values`.
  PlayerSettingsValues& player_settings_values() override { return values; }
  void save_player_settings() override {
    // Counted before the throw, so a store that fails still shows up as one that was asked for.
    ++saves;
    if (fail_save) throw vt::Error("disk full");
  }
  void save_recovery_state_from_player(PlayerCore& player) override {
    // The caller's address is noted before the failure, which lets a test check that the player
    // passed itself.
    saved_from = &player;
    if (fail_recovery) throw vt::Error("database locked");
  }
  void clear_playback_recovery_state() override {
    ++clears;
    if (fail_recovery) throw vt::Error("database locked");
  }

  PlayerSettingsValues values;
  int saves = 0;
  int clears = 0;
  PlayerCore* saved_from = nullptr;
  bool fail_save = false;
  bool fail_recovery = false;
};

// Fixture shared by the tests below. It owns the fake main window and the captured debug lines.
// Each player is a local of its test body, so it is destroyed before the fixture members it points
// to.
class PlayerCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures `this` and copies each line, since a string_view need not stay valid after
    // the call. TearDown must replace it, or the sink would keep pointing at a destroyed fixture.
    vt::player::set_debug_sink_for_testing([this](std::string_view line) { debug_.emplace_back(line); });
  }
  void TearDown() override {
    // The switch is set through a free function rather than held by the fixture, so it is turned
    // off here to keep a test that enabled it from affecting the next one.
    vt::player::set_debug_player_for_testing(false);
    vt::player::set_debug_sink_for_testing({});
  }
  // The default argument is evaluated on each call, so players built without explicit settings
  // never share a preferences record.
  vt::player::PlayerDependencies dependencies(
      std::shared_ptr<PlayerSettings> settings = std::make_shared<PlayerSettings>()) {
    vt::player::PlayerDependencies deps;
    deps.parent_frame = &main_;
    deps.speak_callback = [](const std::string&, bool) {};
    // Only a non-null address is needed. The playlist and data managers get the same one, so a
    // test cannot tell them apart by pointer.
    deps.playlist_manager = reinterpret_cast<vt::services::PlaylistManager*>(&playlists_);
    deps.data_manager =
        reinterpret_cast<vt::persistence::DataManager*>(&playlists_);  // never dereferenced here
    deps.player_settings = std::move(settings);
    deps.auth_manager = reinterpret_cast<vt::services::YouTubeAuthManager*>(&auth_);  // never used
    return deps;
  }

  CoreMainWindow main_;
  int playlists_ = 0;  // stands in for collaborators this code only passes on
  int auth_ = 0;
  std::vector<std::string> debug_;
};

TEST_F(PlayerCoreTest, PreferencesDefaultToTheConfiguration) {
  const PlayerSettings settings;
  EXPECT_EQ(settings.volume, 70);
  EXPECT_TRUE(settings.autoplay_next_in_playlist);
  EXPECT_TRUE(settings.autoplay_next_from_app_list);
  EXPECT_EQ(settings.repeat_mode, "off");
  EXPECT_EQ(settings.seek_step_short, 5);
  EXPECT_EQ(settings.seek_step_long, 30);
}

// The stored repeat mode takes effect only while autoplay from the app list is off: "one" with
// autoplay on gives "off", and "one" with autoplay off stays "one".
TEST_F(PlayerCoreTest, RepeatModeGivesWayToAutoplayFromTheAppList) {
  struct Case {
    std::string stored;
    bool autoplay;
    std::string in_force;
  };
  const Case cases[] = {{"one", true, "off"},
                        {"all", true, "off"},
                        {"all", false, "all"},
                        {"off", true, "off"},
                        {"one", false, "one"}};
  for (const Case& c : cases) {
    auto settings = std::make_shared<PlayerSettings>();
    settings->repeat_mode = c.stored;
    settings->autoplay_next_from_app_list = c.autoplay;
    // A new player for each row, because the mode in force is worked out during construction.
    PlayerCore player(dependencies(settings));
    EXPECT_EQ(player.state.current_repeat_mode.get(), c.in_force) << c.stored << " " << c.autoplay;
    EXPECT_EQ(settings->repeat_mode, c.stored) << "the preferences are not changed";
    EXPECT_EQ(&player.player_settings(), settings.get()) << "the very record, not a copy";
  }
}

TEST_F(PlayerCoreTest, ANewPlayerStartsFromTheInitialValues) {
  auto settings = std::make_shared<PlayerSettings>();
  // Differs from the default of 70, so the check on the state's volume proves that it was taken
  // from the preferences.
  settings->volume = 150;
  PlayerCore player(dependencies(settings));
  EXPECT_EQ(player.state.volume.load(), 150);
  EXPECT_EQ(player.state.speed.load(), 1.0);
  EXPECT_EQ(player.state.current_media_mode.get(), "video");
  EXPECT_EQ(player.state.current_youtube_playlist_index.load(), -1);
  EXPECT_EQ(player.state.last_saved_pos.load(), -100.0);
  EXPECT_EQ(player.state.core(), nullptr);
  EXPECT_TRUE(player.state.current_youtube_playlist_entries.get().empty());
  EXPECT_FALSE(player.state.current_video_id.get().has_value());
  EXPECT_EQ(player.loading_timeout_ms, 30000);
  EXPECT_EQ(player.stream_start_timeout_ms, 20000);
  EXPECT_EQ(player.authenticated_loading_timeout_ms, 60000);
}

/// A controller stand-in that notes the order of construction and what it saw of the player.
struct RecordingController final : vt::player::PlayerController {
  // In the initialisers the bracketed `layer` is the parameter, not the member. The deadline is
  // read here too, so it records what the player held while the controller was being built.
  RecordingController(PlayerCore& player, std::vector<std::string>& order, std::string name,
                      std::shared_ptr<vt::player::MpvLayer> layer)
      : PlayerController(player), layer(std::move(layer)), deadline_seen(player.loading_timeout_ms) {
    order.push_back(std::move(name));
  }
  std::shared_ptr<vt::player::MpvLayer> layer;
  int deadline_seen;
};

TEST_F(PlayerCoreTest, RegistryBuildsTheFifteenControllersInOrder) {
  PlayerCore player(dependencies());
  auto layer = std::make_shared<vt::test::FakeMpvLayer>();
  std::vector<std::string> order;
  vt::player::ControllerFactories factories;
  for (std::size_t i = 0; i < vt::player::CONTROLLER_COUNT; ++i) {
    // The name is copied into a string that the lambda captures by value, since the factory runs
    // after this loop pass has ended. `order` is captured by reference and collects the names from
    // all the factories.
    const std::string name(vt::player::CONTROLLER_MEMBER_NAMES[i]);
    factories[i] = [&order, name, i](PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>& mpv) {
      // Each controller is stored before the next one is built.
      EXPECT_EQ(p.controllers.attached(), i);
      return std::make_unique<RecordingController>(p, order, name,
                                                   name == "backend_controller" ? mpv : nullptr);
    };
  }
  vt::player::attach_player_controllers(player, layer, factories);
  // Compared before the second player below, whose run reuses the same factories and appends more
  // names to `order`.
  EXPECT_EQ(order, std::vector<std::string>(vt::player::CONTROLLER_MEMBER_NAMES.begin(),
                                            vt::player::CONTROLLER_MEMBER_NAMES.end()));
  // A literal instead of CONTROLLER_COUNT, so changing the constant alone makes this check fail.
  EXPECT_EQ(player.controllers.attached(), 15U);
  for (std::size_t i = 0; i < vt::player::CONTROLLER_COUNT; ++i) {
    auto* controller =
        player.controllers.get_as<RecordingController>(static_cast<vt::player::ControllerSlot>(i));
    // Stops the test before the null pointer would be dereferenced in the next lines.
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(&controller->player, &player);
    EXPECT_EQ(controller->deadline_seen, 30000) << "the deadline a controller reads while it is built";
  }
  EXPECT_EQ(
      player.controllers.get_as<RecordingController>(vt::player::ControllerSlot::BackendController)->layer,
      layer);

  // A constructor that fails ends the registry there; the earlier controllers stay.
  PlayerCore second(dependencies());
  // Replaces the sixth factory. Slots 0 to 4 are built by the recording ones, so five controllers
  // are attached when the exception leaves the call.
  factories[5] = [](PlayerCore&, const std::shared_ptr<vt::player::MpvLayer>&)
      -> std::unique_ptr<vt::player::PlayerController> { throw vt::Error("status reporter broke"); };
  EXPECT_THROW(vt::player::attach_player_controllers(second, layer, factories), vt::Error);
  EXPECT_EQ(second.controllers.attached(), 5U);
}

TEST_F(PlayerCoreTest, HandBackWritesTheLiveValuesAndAsksTheMainWindowToStoreThem) {
  PlayerCore player(dependencies());
  player.state.volume = 150;
  player.state.speed = 1.25;
  // Set directly on the live state after construction, so the hand-back has a mode to write that
  // differs from the preferences' "off".
  player.state.current_repeat_mode.set("all");
  player.player_settings().autoplay_next_from_app_list = false;
  // Seeded with recognisable values, so that a field left alone can be told from one that was
  // overwritten.
  main_.values.audio_device = "alsa/old";
  main_.values.seek_step_short = 9;

  player.save_player_settings_to_main_app();
  EXPECT_EQ(main_.values.volume, 150) << "no clamping here";
  EXPECT_EQ(main_.values.speed, 1.25);
  EXPECT_EQ(main_.values.repeat_mode, "all");
  EXPECT_FALSE(main_.values.autoplay_next_from_app_list);
  EXPECT_EQ(main_.values.audio_device, "alsa/old") << "no core: the device is left as it was";
  EXPECT_EQ(main_.values.seek_step_short, 9) << "never written by the hand-back";
  EXPECT_EQ(main_.saves, 1);

  // With a core the device comes from it; a failed read leaves the key alone.
  auto core = std::make_shared<vt::test::FakeMpvCore>();
  core->properties["audio-device"] = "pulse/speakers";
  player.state.mpv.set(core);
  player.save_player_settings_to_main_app();
  EXPECT_EQ(main_.values.audio_device, "pulse/speakers");
  // Without the entry the property read fails. The stored device is cleared as well, because a
  // leftover "pulse/speakers" would look the same as a fresh write.
  core->properties.erase("audio-device");
  main_.values.audio_device.reset();
  player.save_player_settings_to_main_app();
  EXPECT_FALSE(main_.values.audio_device.has_value());
  // One store for each of the three hand-backs, including the one whose device read failed.
  EXPECT_EQ(main_.saves, 3);

  // A failing store reaches nobody; with the switch on it leaves one line.
  vt::player::set_debug_player_for_testing(true);
  main_.fail_save = true;
  player.state.volume = 40;
  EXPECT_NO_THROW(player.save_player_settings_to_main_app());
  // The values are written before the store is asked for, so the new volume is in place although
  // saving threw.
  EXPECT_EQ(main_.values.volume, 40);
  // Guards the index below: an empty vector must end the test here.
  ASSERT_EQ(debug_.size(), 1U);
  EXPECT_EQ(debug_[0], "Error saving player settings: disk full");
}

TEST_F(PlayerCoreTest, HooksWithoutAMainWindowDoNothing) {
  auto deps = dependencies();
  deps.parent_frame = nullptr;
  PlayerCore player(deps);
  // With the switch on, an error swallowed by a hook would leave a line, so an empty `debug_`
  // shows that none of the three ran into one.
  vt::player::set_debug_player_for_testing(true);
  player.save_player_settings_to_main_app();
  player.save_recovery_state();
  player.clear_recovery_state();
  EXPECT_EQ(main_.saves, 0);
  EXPECT_EQ(main_.saved_from, nullptr);
  EXPECT_TRUE(debug_.empty());
}

TEST_F(PlayerCoreTest, RecoveryHooksReachTheMainWindowAndKeepItsErrors) {
  PlayerCore player(dependencies());
  player.save_recovery_state();
  EXPECT_EQ(main_.saved_from, &player);
  player.clear_recovery_state();
  EXPECT_EQ(main_.clears, 1);

  // One flag makes both the save and the clear throw.
  main_.fail_recovery = true;
  EXPECT_NO_THROW(player.save_recovery_state());
  EXPECT_TRUE(debug_.empty()) << "switch off: nothing written";
  vt::player::set_debug_player_for_testing(true);
  player.save_recovery_state();
  player.clear_recovery_state();
  EXPECT_EQ(debug_, (std::vector<std::string>{"Error saving playback recovery state: database locked",
                                              "Error clearing playback recovery state: database locked"}));
}

TEST_F(PlayerCoreTest, AvailabilityFollowsClosingAndTheLivenessFlag) {
  PlayerCore player(dependencies());
  EXPECT_FALSE(player.is_window_available()) << "no window yet";
  bool native = true;
  // The lambda reads the local by reference, so flipping `native` changes the next answer without
  // registering the test again.
  player.set_native_liveness_test([&native] { return native; });
  player.set_window_alive(true);
  EXPECT_TRUE(player.is_window_available());
  native = false;  // being deleted, or no native handle
  EXPECT_FALSE(player.is_window_available());
  native = true;
  player.state.is_closing = true;
  EXPECT_FALSE(player.is_window_available()) << "closing comes first, even with a native window";
  // Cleared again because a closing player is unavailable whatever the flag says, and the worker
  // check below expects true.
  player.state.is_closing = false;

  // Off the GUI thread only the flag counts: the native test is never run there.
  player.set_native_liveness_test([] {
    ADD_FAILURE() << "native test off the GUI thread";
    return false;
  });
  bool from_worker = false;
  // Joined at once, so the worker's write to `from_worker` is finished before the value is read.
  std::thread([&] { from_worker = player.is_window_available(); }).join();
  EXPECT_TRUE(from_worker);
  player.set_window_alive(false);
  std::thread([&] { from_worker = player.is_window_available(); }).join();
  EXPECT_FALSE(from_worker);
}

TEST_F(PlayerCoreTest, TimeTexts) {
  struct Case {
    double seconds;
    std::string text;
  };
  // Fractions are cut off, not rounded (59.9 gives 0:59), negatives count as zero, and hours
  // appear only from 3600 on: 3725 is 1 hour, 2 minutes and 5 seconds, so 1:02:05.
  const Case cases[] = {{59.9, "0:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},  {65, "1:05"},
                        {0, "0:00"},    {-3, "0:00"},      {36000, "10:00:00"}};
  for (const Case& c : cases)
    EXPECT_EQ(PlayerCore::format_seconds_to_time_str(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(PlayerCore::format_seconds_to_time_str(std::nullopt), vt::_("not_applicable"));
  // A missing time has a text of its own, but a NaN is an error. The cast discards the result, as
  // only the throw matters.
  EXPECT_THROW((void)PlayerCore::format_seconds_to_time_str(std::nan("")), vt::Error);
}

}  // namespace

namespace {

TEST_F(PlayerCoreTest, SettingsReachTheOpenPlayerThroughItsTarget) {
  PlayerCore player(dependencies());
  // The calls go through the base interface, which is how code that knows only the target would
  // reach the player.
  vt::player::PlayerSettingsTarget& target = player;
  player.set_window_alive(true);
  EXPECT_TRUE(target.is_alive());
  EXPECT_FALSE(target.has_mpv());
  auto core = std::make_shared<vt::test::FakeMpvCore>();
  player.state.mpv.set(core);
  EXPECT_TRUE(target.has_mpv());
  target.set_mpv_volume(150);
  // The whole list is compared, so this also shows that 150 arrives unclamped and that no other
  // option was set.
  EXPECT_EQ(core->option_texts(), std::vector<std::string>{"volume=150"});
  int applied = 0;
  // Counts runs of the hook. Setting the mode and applying it are separate calls, and together
  // they must run it exactly once.
  player.apply_repeat_mode_hook = [&applied] { ++applied; };
  target.set_current_repeat_mode("all");
  target.apply_repeat_mode_to_mpv();
  EXPECT_EQ(player.state.current_repeat_mode.get(), "all");
  EXPECT_EQ(applied, 1);
  player.state.is_closing = true;
  EXPECT_FALSE(target.is_alive()) << "a closing player takes no settings";
}

}  // namespace
