// SPDX-License-Identifier: MIT
#include "app/settings/settings_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/registry_store.h"
#include "player_components/player_settings.h"
#include "support/rewrite_watch.h"
#include "support/temp_env.h"
#include "utils/registry_config.h"

using vt::PlayerSettingsValues;
using vt::RegistryConfig;
using vt::platform::RegistryHive;
using vt::platform::RegistryValue;
using vt::platform::WriteStep;

namespace {

/// The player window as far as the settings code reaches into it, recording what it is told.
class FakeSettingsTarget : public vt::player::PlayerSettingsTarget {
 public:
  // Both flags start at the usual case, an open player with a working core; a test turns off just
  // the one it is about.
  bool alive = true;
  bool mpv = true;
  vt::PlayerSettings settings;
  std::string current_repeat_mode = "off";
  std::vector<std::string> calls;

  bool is_alive() const override { return alive; }
  // Hands out a reference, so what the code under test writes lands in the settings field, where
  // the test reads it.
  vt::PlayerSettings& player_settings() override { return settings; }
  bool has_mpv() const override { return mpv; }
  void set_mpv_volume(int volume) override { calls.push_back("mpv volume " + std::to_string(volume)); }
  void set_current_repeat_mode(const std::string& mode) override { current_repeat_mode = mode; }
  // Records the mode as it stands at this moment. If the mode were applied before it was set, the
  // entry would read "repeat off", so the list also proves the order of the two calls.
  void apply_repeat_mode_to_mpv() override { calls.push_back("repeat " + current_repeat_mode); }
};

class SettingsStateTest : public ::testing::Test {
 protected:
  vt::test::TempAppData app_;
  RegistryConfig config_{"Vellumtide"};

  // Writes straight to the store, past the bounds that saving applies. Only so can loading meet a
  // volume of 500, or text where a number belongs.
  void seed(std::string_view name, const RegistryValue& value) {
    config_.store().set_value(RegistryHive::CurrentUser, config_.subkey(), name, value);
  }
};

// Differs from the defaults in every field set here except autoplay_next_from_app_list, so
// settings that were never saved or loaded do not pass for these.
PlayerSettingsValues sample() {
  PlayerSettingsValues values;
  values.volume = 90;
  values.autoplay_next_in_playlist = false;
  values.autoplay_next_from_app_list = true;
  values.repeat_mode = "all";
  values.seek_step_short = 10;
  values.seek_step_long = 60;
  return values;
}

}  // namespace

TEST_F(SettingsStateTest, AnEmptyStoreGivesTheDefaults) {
  EXPECT_EQ(vt::app::load_main_result_count(config_), 25);
  const PlayerSettingsValues values = vt::app::load_player_settings(config_);
  // The comparison alone would still hold if the struct's defaults changed, so the values are
  // spelled out below as well.
  EXPECT_EQ(values, PlayerSettingsValues{});
  EXPECT_EQ(values.volume, 70);
  EXPECT_TRUE(values.autoplay_next_in_playlist);
  EXPECT_TRUE(values.autoplay_next_from_app_list);
  EXPECT_EQ(values.repeat_mode, "off");
  EXPECT_EQ(values.seek_step_short, 5);
  EXPECT_EQ(values.seek_step_long, 30);
  EXPECT_FALSE(values.max_video_height || values.speed || values.audio_device);
}

TEST_F(SettingsStateTest, LoadingBoundsEachNumber) {
  struct Case {
    RegistryValue volume, short_step, long_step, count;
    int volume_out, short_out, long_out, count_out;
  };
  auto dword = RegistryValue::make_dword;
  // Each row gives four stored values and then the four expected ones. The bounds are 0 to 200 for
  // volume, 1 to 600 and 5 to 1800 for the steps, and 5 to 50 for the count. Text that reads as a
  // number is bounded like one, so "-5" gives 0, while "loud" gives the default 70.
  const Case cases[] = {
      {dword(500), dword(0), dword(2), dword(3), 200, 1, 5, 5},
      {RegistryValue::make_text("-5"), dword(1000), dword(4000), dword(80), 0, 600, 1800, 50},
      {dword(0), dword(1), dword(5), dword(5), 0, 1, 5, 5},
      {dword(200), dword(600), dword(1800), dword(50), 200, 600, 1800, 50},
      {dword(150), dword(600), dword(1800), dword(50), 150, 600, 1800, 50},
      {RegistryValue::make_text("loud"), dword(700), dword(6), RegistryValue::make_text("x"), 70, 600, 6, 25},
  };
  // Every row overwrites the same four names, so nothing carries over from the row before.
  for (const Case& c : cases) {
    seed("PlayerVolume", c.volume);
    seed("PlayerSeekShort", c.short_step);
    seed("PlayerSeekLong", c.long_step);
    seed("NumResultsPerFetch", c.count);
    const PlayerSettingsValues values = vt::app::load_player_settings(config_);
    EXPECT_EQ(values.volume, c.volume_out);
    EXPECT_EQ(values.seek_step_short, c.short_out);
    EXPECT_EQ(values.seek_step_long, c.long_out) << "a short step above the long one stays so";
    EXPECT_EQ(vt::app::load_main_result_count(config_), c.count_out);
  }
}

TEST_F(SettingsStateTest, SavedSettingsComeBackAndRunOnlyFieldsAreNotStored) {
  PlayerSettingsValues values = sample();
  values.repeat_mode = "sometimes";  // passed on without a check
  values.max_video_height = 1080;
  values.speed = 1.5;
  values.audio_device = "auto";
  vt::app::save_player_settings(config_, values);
  vt::app::save_main_result_count(config_, 40);

  // A second config over the same store, so the values must have been written out and not merely
  // kept in config_.
  const RegistryConfig restarted("Vellumtide");
  PlayerSettingsValues expected = values;
  expected.max_video_height.reset();
  expected.speed.reset();
  expected.audio_device.reset();
  EXPECT_EQ(vt::app::load_player_settings(restarted), expected);
  EXPECT_EQ(vt::app::load_main_result_count(restarted), 40);
  // Six player preferences and the result count make seven names; a run-only field that slipped
  // into the store would make eight.
  EXPECT_EQ(config_.store().value_names(RegistryHive::CurrentUser, config_.subkey()).size(), 7U);
}

// The six preferences a player key saves are one rewrite of the settings file, and one that
// stores what is stored already (the speed, a run-only value, changed) none.
TEST_F(SettingsStateTest, OneChangeOfThePlayerPreferencesIsOneRewrite) {
  vt::test::RewriteWatch watch;
  // Uses the same folder as config_, with the counting hook added, so config_ can read back what
  // this one wrote.
  RegistryConfig counted("Vellumtide", vt::platform::RegistryStore(config_.store().folder(), watch.hook()));
  vt::app::save_player_settings(counted, sample());
  EXPECT_EQ(watch.renames(), 1);
  // One rewrite counts as one rename and two fsyncs. Saving the six preferences one by one would
  // show as six renames.
  EXPECT_EQ(watch.fsyncs(), 2);

  PlayerSettingsValues changed = sample();
  changed.volume = 40;
  changed.repeat_mode = "one";
  changed.seek_step_short = 7;
  vt::app::save_player_settings(counted, changed);
  // The counters run on from the first save: 1 + 1 renames and 2 + 2 fsyncs, though three
  // preferences changed.
  EXPECT_EQ(watch.renames(), 2);
  EXPECT_EQ(watch.fsyncs(), 4);
  EXPECT_EQ(vt::app::load_player_settings(config_), changed);

  changed.speed = 1.25;
  vt::app::save_player_settings(counted, changed);
  EXPECT_EQ(watch.renames(), 2) << "nothing stored changed";
}

TEST_F(SettingsStateTest, SavingBoundsNumbersSoNoSettingIsLost) {
  // A restored snapshot can carry a negative step or volume; the store holds no negative
  // number, and before these were bounded such a save lost every setting after it.
  vt::app::save_player_settings(config_, sample());
  PlayerSettingsValues odd = sample();
  odd.volume = -20;
  odd.seek_step_short = -1;
  odd.seek_step_long = 100000;
  odd.autoplay_next_from_app_list = false;
  odd.repeat_mode = "one";
  vt::app::save_player_settings(config_, odd);

  // Read from the store directly, because load_player_settings applies bounds too and would hide
  // an unbounded save. Here -20 became 0, -1 became 1 and 100000 became 1800.
  EXPECT_EQ(config_.ReadInt("PlayerVolume"), 0);
  EXPECT_EQ(config_.ReadInt("PlayerSeekShort"), 1);
  EXPECT_EQ(config_.ReadInt("PlayerSeekLong"), 1800);
  const PlayerSettingsValues loaded = vt::app::load_player_settings(config_);
  EXPECT_FALSE(loaded.autoplay_next_from_app_list);
  EXPECT_EQ(loaded.repeat_mode, "one");

  odd.volume = 150;  // the player's volume runs to 200: a loud volume comes back unchanged
  vt::app::save_player_settings(config_, odd);
  EXPECT_EQ(vt::app::load_player_settings(config_).volume, 150);
  odd.volume = 250;
  vt::app::save_player_settings(config_, odd);
  EXPECT_EQ(vt::app::load_player_settings(config_).volume, 200);
}

TEST_F(SettingsStateTest, AResultCountTheStoreCannotHoldKeepsTheStoredOne) {
  vt::app::save_main_result_count(config_, 30);
  // The negative count is dropped and not raised to the lowest one, so 30 stays where a bounded
  // save would have left 5.
  vt::app::save_main_result_count(config_, -4);
  EXPECT_EQ(vt::app::load_main_result_count(config_), 30);
  vt::app::save_main_result_count(config_, 80);
  EXPECT_EQ(config_.ReadInt("NumResultsPerFetch"), 80) << "stored as given";
  // Unlike the player settings, the count is bounded only on loading: 80 stays in the store and
  // comes back as 50.
  EXPECT_EQ(vt::app::load_main_result_count(config_), 50);
}

TEST_F(SettingsStateTest, AFailingStoreLeavesTheSavedSettings) {
  vt::app::save_player_settings(config_, sample());
  // The hook refuses the rename step, so the new content never takes the place of the old file.
  // Both configs use one folder, so config_ sees what the failed save left.
  RegistryConfig failing(
      "Vellumtide", vt::platform::RegistryStore(config_.store().folder(),
                                                [](WriteStep step) { return step != WriteStep::Rename; }));
  PlayerSettingsValues changed = sample();
  // The values must differ from the stored ones, since a save that changes nothing does not
  // rewrite the file and would never reach the failing step.
  changed.volume = 20;
  changed.repeat_mode = "one";
  vt::app::save_player_settings(failing, changed);  // no exception reaches the caller
  EXPECT_EQ(vt::app::load_player_settings(config_), sample());
}

TEST_F(SettingsStateTest, ApplyingCopiesIntoTheOpenPlayer) {
  FakeSettingsTarget player;
  // Set apart from the "one" applied below, so that a write to the record's own mode would show.
  player.settings.repeat_mode = "all";
  PlayerSettingsValues values = sample();
  values.repeat_mode = "one";
  vt::app::apply_player_settings_to_instance(&player, values);

  EXPECT_EQ(player.settings.volume, 90);
  EXPECT_FALSE(player.settings.autoplay_next_in_playlist);
  EXPECT_TRUE(player.settings.autoplay_next_from_app_list);
  EXPECT_EQ(player.settings.seek_step_short, 10);
  EXPECT_EQ(player.settings.seek_step_long, 60);
  EXPECT_EQ(player.current_repeat_mode, "one");
  EXPECT_EQ(player.settings.repeat_mode, "all") << "the record's own repeat mode is not touched";
  // The list is compared in order: the volume reaches the core first, then the repeat mode.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"mpv volume 90", "repeat one"}));
}

TEST_F(SettingsStateTest, ApplyingWithoutCoreOrWindow) {
  FakeSettingsTarget coreless;
  // Without a core only the direct volume call is left out; the record is still filled and the
  // repeat mode still set and applied.
  coreless.mpv = false;
  vt::app::apply_player_settings_to_instance(&coreless, sample());
  EXPECT_EQ(coreless.settings.volume, 90);
  EXPECT_EQ(coreless.current_repeat_mode, "all");
  EXPECT_EQ(coreless.calls, std::vector<std::string>{"repeat all"}) << "no core property is set";

  FakeSettingsTarget closing;
  closing.alive = false;
  vt::app::apply_player_settings_to_instance(&closing, sample());
  // Still equal to a fresh record, so a closing window is left before anything is written, not
  // just before the core calls.
  EXPECT_EQ(closing.settings, vt::PlayerSettings{});
  EXPECT_TRUE(closing.calls.empty());

  // A null target stands for no open player and is simply passed over.
  EXPECT_NO_THROW(vt::app::apply_player_settings_to_instance(nullptr, sample()));
}
