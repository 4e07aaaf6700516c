// SPDX-License-Identifier: MIT
// The player's audio device controller on a fake core: cycling forward and round, the chooser,
// the saved device applied to a new core and written on a change, and the move to the
// automatic device when the device in use disappears.
#include "player_components/audio_device_controller.h"

#include <gtest/gtest.h>

#include "core/translations.h"
#include "headless_player.h"
#include "player_components/audio_device_chooser.h"
#include "player_components/mpv/mpv_layer.h"
#include "support/player_main_window.h"
#include "utils/audio_manager.h"
#include "utils/locale_utils.h"

namespace {

using vt::Record;
using vt::player::AudioDeviceController;
using vt::player::ControllerSlot;

// One entry in the shape that the core's device list property uses: the name is what gets
// selected, the description is what the user hears.
Record device(const std::string& name, const std::string& description) {
  return Record{{"name", name}, {"description", description}};
}

// Four devices come in but only the first three are kept, because "jack" does not belong to the
// output chain. The kept ones stay in this order, and the cycling test steps through them in it.
const Record LISTED =
    Record::array({device("auto", "Autoselect device"), device("pulse/speakers", "Speakers"),
                   device("pulse/headset", "Headset (pulse)"), device("jack", "JACK")});

class AudioDeviceControllerTest : public ::testing::Test {
 protected:
  AudioDeviceControllerTest()
      : player_({}, {}, &main_window_,
                [](vt::player::PlayerDependencies&, vt::player::ControllerFactories& f) {
                  // Only this one slot gets a factory here. The layer argument goes unused because
                  // the controller is built from the player core alone.
                  f[static_cast<std::size_t>(ControllerSlot::AudioDeviceController)] =
                      [](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
                        return std::unique_ptr<vt::player::PlayerController>(
                            std::make_unique<AudioDeviceController>(p));
                      };
                }) {
    // An option set on the fake core must be readable as a property, since the controller switches
    // devices by option while device_in_use() reads the property.
    player_.core->options_are_properties = true;
    player_.core->properties["audio-device-list"] = LISTED;
    player_.core->properties["audio-device"] = "auto";
    // The cycling test looks for this position again in the seek that follows a switch.
    player_.core->properties["time-pos"] = 42.5;
  }
  // The chooser is set through a free function and outlives the fixture. It may hold references to
  // a finished test's locals, so it is cleared before the next test can reach it.
  ~AudioDeviceControllerTest() override { (void)vt::player::set_audio_device_chooser({}); }

  AudioDeviceController& controller() {
    return player_.hub->controller<AudioDeviceController>(ControllerSlot::AudioDeviceController);
  }
  std::string device_in_use() {
    std::lock_guard lock(player_.core->mutex);
    return player_.core->properties["audio-device"].get<std::string>();
  }
  // Gives an empty string when nothing was spoken, so a comparison fails normally instead of
  // calling back() on an empty vector.
  std::string last_spoken() {
    const auto spoken = player_.spoken_copy();
    return spoken.empty() ? std::string() : spoken.back();
  }
  // Expected speech goes through the same translation call as the program's messages, so the tests
  // do not depend on the wording.
  static std::string says_device(const std::string& name) {
    return vt::_("player_audio_device", {{"device", name}});
  }

  // Declared before player_, which receives its address in the constructor: members are built in
  // declaration order and destroyed in reverse, so the window outlives the player.
  vt::test::PlayerMainWindowStandIn main_window_;
  vt::test::HeadlessPlayer player_;
};

TEST_F(AudioDeviceControllerTest, CyclingGoesForwardThroughTheOutputChainsDevicesAndRoundToTheFirst) {
  controller().load_initial_list();
  ASSERT_EQ(player_.hub->state.audio_device_list.get().size(), 3u) << "the jack device is not of the chain";

  // The core starts on "auto", so the first step lands on the second entry and the third step
  // wraps round. Speech differs from the listed text: "Headset (pulse)" loses its suffix, and
  // "auto" is spoken with a translated name instead of "Autoselect device".
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"pulse/speakers", "Speakers"},
      {"pulse/headset", "Headset"},
      {"auto", vt::_("player_audio_device_automatic")},
  };
  for (const auto& [name, spoken] : steps) {
    controller().cycle();
    EXPECT_EQ(device_in_use(), name);
    EXPECT_EQ(last_spoken(), says_device(spoken));
  }
  // Each switch kept the position and the playing state, and was stored.
  const auto options = player_.core->option_texts();
  EXPECT_NE(std::find(options.begin(), options.end(), "pause=yes"), options.end());
  // The resume has to be the last option sent. Anything set after it would reach a core that is
  // already playing.
  EXPECT_EQ(options.back(), "pause=no");
  const std::vector<std::string> commands = player_.commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "('seek', 42.5, 'absolute')"), commands.end())
      << testing::PrintToString(commands);
  EXPECT_EQ(main_window_.values.audio_device, "auto");
  // One save for each of the three switches, the wrap to "auto" included.
  EXPECT_EQ(main_window_.saves, 3);
}

// A switch that fails says so once and leaves what was playing playing: the core refusing the
// device resumes the track it paused, and a device in use that cannot be read fails the switch
// before anything is paused.
TEST_F(AudioDeviceControllerTest, AFailedSwitchResumesWhatWasPlaying) {
  controller().load_initial_list();
  const Record headset = device("pulse/headset", "Headset (pulse)");
  // The options column is the complete list expected after the failed switch. The refused
  // "audio-device" does not appear in it, because the fake core lists only the options it
  // accepted.
  const struct {
    const char* name;
    std::function<void(vt::test::FakeMpvCore&)> break_core;
    std::vector<std::string> options;
  } cases[] = {
      {"the core refuses the device",
       [](auto& core) { core.rejected_options.insert("audio-device"); },
       {"pause=yes", "pause=no"}},
      {"the device in use cannot be read", [](auto& core) { core.properties.erase("audio-device"); }, {}},
  };
  // The cases share one core and build on each other: the refusal set by the first still holds in
  // the second. The unreadable device must come last, since with the property erased the switch
  // never gets as far as pausing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The lock covers only the preparation and ends with the block, so select() does not run
      // while the test holds the core's mutex.
      std::lock_guard lock(player_.core->mutex);
      player_.core->options.clear();
      c.break_core(*player_.core);
    }
    // Only speech after this mark is compared, which proves exactly one message for each failure.
    const std::size_t heard = player_.spoken_copy().size();
    EXPECT_FALSE(controller().select(headset));
    EXPECT_EQ(player_.core->option_texts(), c.options);
    const auto spoken = player_.spoken_copy();
    EXPECT_EQ(std::vector<std::string>(spoken.begin() + static_cast<long>(heard), spoken.end()),
              std::vector<std::string>{vt::_("error_audio_device")});
    EXPECT_EQ(main_window_.saves, 0);
  }
}

TEST_F(AudioDeviceControllerTest, WithoutACoreOrDevicesCyclingAndTheChooserSaySo) {
  // No list has been loaded yet, so there is nothing to cycle through even though the core is
  // there.
  controller().cycle();
  EXPECT_EQ(last_spoken(), vt::_("player_no_audio_devices"));
  // The list is still empty here, yet the message is about unavailable audio: for the chooser a
  // missing core takes precedence over missing devices.
  player_.hub->state.mpv.set(nullptr);
  controller().show_dialog();
  EXPECT_EQ(last_spoken(), vt::_("player_audio_unavailable"));
}

TEST_F(AudioDeviceControllerTest, TheChooserSelectsTheChosenDeviceAndCancelChangesNothing) {
  controller().load_initial_list();
  std::vector<std::string> shown;
  // An empty optional means the chooser was cancelled. The callback captures this variable by
  // reference, so resetting it later changes the reply without installing a new chooser.
  std::optional<std::string> answer = std::string("pulse/headset");
  (void)vt::player::set_audio_device_chooser(
      [&](wxWindow*, const std::vector<Record>& devices, const std::string& current) {
        shown = vt::audio::device_names(devices);
        // Adds the device passed in as current to the names, so one comparison covers both the
        // offered list and the preselection.
        shown.push_back("current " + current);
        return answer;
      });
  controller().show_dialog();
  EXPECT_EQ(shown, (std::vector<std::string>{"auto", "pulse/speakers", "pulse/headset", "current auto"}));
  EXPECT_EQ(device_in_use(), "pulse/headset");
  EXPECT_EQ(main_window_.values.audio_device, "pulse/headset");

  answer.reset();
  const std::size_t heard = player_.spoken_copy().size();
  controller().show_dialog();
  EXPECT_EQ(device_in_use(), "pulse/headset");
  EXPECT_EQ(player_.spoken_copy().size(), heard) << "a closed chooser says nothing";
}

TEST_F(AudioDeviceControllerTest, TheSavedDeviceIsAppliedToANewCoreOrTheAutomaticOneWhenItIsGone) {
  main_window_.values.audio_device = "pulse/headset";
  // Works without load_initial_list() having run. A successful restore is silent, since the user
  // did not ask for a change just now.
  controller().apply_saved();
  EXPECT_EQ(device_in_use(), "pulse/headset");
  EXPECT_TRUE(player_.spoken_copy().empty());

  // Puts the core back on mpv's default device, as a new core would have it, before trying a saved
  // name that is not in the list.
  player_.core->properties["audio-device"] = "auto";
  main_window_.values.audio_device = "pulse/usb";
  controller().apply_saved();
  EXPECT_EQ(device_in_use(), "auto");
  EXPECT_EQ(last_spoken(), vt::_("player_audio_device_unavailable"));
  EXPECT_EQ(main_window_.values.audio_device, "pulse/usb") << "the preference is left to the list update";
}

TEST_F(AudioDeviceControllerTest, ALostDeviceMovesTheOutputToTheAutomaticDevice) {
  controller().load_initial_list();
  player_.core->properties["audio-device"] = "pulse/headset";
  main_window_.values.audio_device = "pulse/headset";
  // Two updates in a row both miss the headset: only the later one acts.
  const Record without_headset =
      Record::array({device("auto", "Autoselect device"), device("pulse/speakers", "Speakers")});
  controller().update_list(without_headset);
  controller().update_list(without_headset);
  // Updates only post their check, so the output has not moved until the queue runs here.
  player_.dispatcher->run_pending();
  EXPECT_EQ(device_in_use(), "auto");
  EXPECT_EQ(main_window_.values.audio_device, "auto");
  EXPECT_EQ(last_spoken(), vt::_("player_audio_device_disconnected"));
  const auto spoken = player_.spoken_copy();
  EXPECT_EQ(std::count(spoken.begin(), spoken.end(), vt::_("player_audio_device_disconnected")), 1);

  // A device that comes back before the posted check runs is left alone.
  player_.core->properties["audio-device"] = "pulse/speakers";
  // The first list lacks the speakers and the second has them again, both before the queue runs.
  // The check must therefore judge by the newest list, not by the one that raised the alarm.
  controller().update_list(Record::array({device("auto", "Autoselect device")}));
  controller().update_list(without_headset);
  player_.dispatcher->run_pending();
  EXPECT_EQ(device_in_use(), "pulse/speakers");
}

// libmpv itself, with no sound card (ao=null): its device list always starts with its automatic
// device, which the catalogue keeps first and the core accepts.
TEST(AudioDeviceCatalogueOnLibmpv, TheRealDeviceListStartsWithTheAutomaticDevice) {
  // libmpv refuses to create a core unless LC_NUMERIC is "C", so this has to come before
  // create_core().
  ASSERT_TRUE(vt::ensure_c_numeric_locale());
  vt::player::LibMpvLayer layer;
  // The null video output opens no window, and idle keeps the core running with no file loaded.
  auto core = layer.create_core({{"vo", std::string("null")},
                                 {"ao", std::string("null")},
                                 {"idle", std::string("yes")},
                                 {"input-default-bindings", false}},
                                {});
  const Record raw = core->get_property("audio-device-list");
  ASSERT_TRUE(raw.is_array()) << raw.dump();
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw.front().value("name", ""), "auto") << raw.dump();
  const std::vector<Record> selectable = vt::audio::selectable_devices(raw, "null");
  ASSERT_FALSE(selectable.empty());
  EXPECT_EQ(selectable.front()["name"], "auto");
  core->set_option("audio-device", std::string("auto"));
  EXPECT_EQ(core->get_property("audio-device"), "auto");
  core->terminate();
}

}  // namespace
