// SPDX-License-Identifier: MIT
#include "utils/audio_manager.h"

#include <gtest/gtest.h>

#include "core/translations.h"

namespace {

using vt::Record;
using vt::audio::display_name;
using vt::audio::selectable_devices;

// Gives an entry both fields. Cases that need a missing name or description build their Record by
// hand instead.
Record device(const std::string& name, const std::string& description) {
  return Record{{"name", name}, {"description", description}};
}

std::vector<std::string> names_of(const std::vector<Record>& devices) {
  return vt::audio::device_names(devices);
}

TEST(AudioDeviceCatalogue, KeepsTheDevicesOfTheOutputChainOnceEachWithTheAutomaticEntry) {
  // The driver is the part of a name before the slash. "jack" has no slash, so the whole name
  // counts as its driver and the chain "pulse" drops it.
  const Record listed =
      Record::array({device("auto", "Autoselect device"), device("pulse/speakers", "Speakers"),
                     device("alsa/hw:0", "HDA Intel"), device("jack", "JACK")});
  const struct {
    const char* name;
    Record devices;
    std::string chain;
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing listed", Record::array(), "pulse", {}},
      {"no value at all", Record(), "pulse", {}},
      {"entries without a name", Record::array({Record{{"description", "x"}}, "text", 5}), "pulse", {}},
      {"auto and the chain's driver, in order", listed, "pulse", {"auto", "pulse/speakers"}},
      {"two drivers of the chain", listed, "pipewire,pulse,alsa", {"auto", "pulse/speakers", "alsa/hw:0"}},
      {"only another driver: the automatic entry alone",
       Record::array({device("jack", "JACK")}),
       "pulse",
       {"auto"}},
      {"the chain ignores case and blanks",
       Record::array({device("PULSE/x", "X")}),
       "  Pulse , ,",
       {"auto", "PULSE/x"}},
      {"an empty chain lets every device through",
       listed,
       "",
       {"auto", "pulse/speakers", "alsa/hw:0", "jack"}},
      {"the first of two names wins",
       Record::array({device("pulse/a", "First"), device("pulse/a", "Second")}),
       "pulse",
       {"auto", "pulse/a"}},
      {"names are trimmed; a blank-padded auto is the automatic entry",
       Record::array({device(" pulse/a ", "A"), device(" auto ", "Mine")}),
       "pulse",
       {"pulse/a", "auto"}},
  };
  // An input without one named device gives an empty list, yet a lone "jack" under "pulse" still
  // gives "auto", so the automatic entry depends on something having been listed. An "auto"
  // already in the input keeps its place: after " pulse/a " it stays second and no other is put in
  // front.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names_of(selectable_devices(c.devices, c.chain)), c.expected);
  }

  // The table compares names only, so these calls check the descriptions. The input here has no
  // "auto", so the text comes from the entry that selectable_devices adds itself.
  const auto only_other = selectable_devices(Record::array({device("jack", "JACK")}), "pulse");
  EXPECT_EQ(only_other.front()["description"], "Autoselect device");
  const auto first_wins =
      selectable_devices(Record::array({device("pulse/a", "First"), device("pulse/a", "Second")}), "pulse");
  EXPECT_EQ(first_wins.back()["description"], "First");
  // Without a description the name takes its place, so the entry still has a text to show.
  const auto no_description = selectable_devices(Record::array({Record{{"name", "pulse/a"}}}), "pulse");
  EXPECT_EQ(no_description.back()["description"], "pulse/a");
}

// "(PULSE)" goes because it matches the driver of "pulse/speakers" with case ignored, while "(USB
// Audio)" stays. A description of just "(pulse)" would end up empty, so the full name is shown.
// "auto" ignores its own description for the translated text, and a Record that is no object reads
// as unknown.
TEST(AudioDeviceCatalogue, DisplayNamesDropOnlyTheDevicesOwnDriverSuffix) {
  const struct {
    Record device;
    std::string expected;
  } cases[] = {
      {device("auto", "Whatever libmpv says"), vt::_("player_audio_device_automatic")},
      {device("pulse/speakers", "Speakers (PULSE)"), "Speakers"},
      {device("pulse/speakers", "Speakers (USB Audio)"), "Speakers (USB Audio)"},
      {device("pulse/speakers", "Rock &amp; Roll"), "Rock & Roll"},
      {device("pulse/speakers", "(pulse)"), "pulse/speakers"},
      {Record{{"name", "alsa/hw:1"}}, "alsa/hw:1"},
      {Record("no record"), vt::_("unknown")},
  };
  for (const auto& c : cases) EXPECT_EQ(display_name(c.device), c.expected) << c.device.dump();
}

}  // namespace
