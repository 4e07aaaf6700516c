// SPDX-License-Identifier: MIT
#include "utils/settings_catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "base/errors.h"
#include "platform/registry_store.h"
#include "support/temp_env.h"
#include "utils/registry_config.h"

using vt::RegistryConfig;
using vt::platform::RegistryHive;
using vt::platform::RegistryValue;
using vt::settings::Setting;
using vt::settings::SettingType;

namespace {

/// The stored settings as the program keeps them: name, type and default in text form.
struct Expected {
  const char* name;
  SettingType type;
  // Kept as text so that one table can hold all three types; default_text() brings a catalogue
  // entry into the same form, such as 25 to "25" and true to "yes".
  const char* default_value;
};

// Row order matters: row i is compared with catalogue entry i and with the Setting whose value is
// i. A new setting needs its row at the same position in all three.
constexpr Expected EXPECTED[] = {
    {"Language", SettingType::Text, ""},
    {"NumResultsPerFetch", SettingType::Integer, "25"},
    {"PlayerVolume", SettingType::Integer, "70"},
    {"PlayerAutoplayYT", SettingType::YesNo, "yes"},
    {"PlayerAutoplayApp", SettingType::YesNo, "yes"},
    {"PlayerRepeatMode", SettingType::Text, "off"},
    {"PlayerSeekShort", SettingType::Integer, "5"},
    {"PlayerSeekLong", SettingType::Integer, "30"},
    {"YTDLPChannel", SettingType::Text, "stable"},
    {"DownloadPath", SettingType::Text, ""},
    {"DownloadFormat", SettingType::Text, "best"},
    {"DownloadQuality", SettingType::Integer, "0"},
    {"DownloadAudioFormat", SettingType::Text, "mp3"},
    {"DownloadEmbedMetadata", SettingType::YesNo, "yes"},
    {"DownloadCreateSubfolder", SettingType::YesNo, "yes"},
    {"AgeRestrictedPlaybackBrowser", SettingType::Text, ""},
    {"CheckAppUpdatesOnStartup", SettingType::YesNo, "yes"},
    {"UpdateAskSaveLocation", SettingType::YesNo, "yes"},
    {"UpdateSaveLocationMode", SettingType::Text, "ask"},
    {"PlaybackRecoveryEnabled", SettingType::YesNo, "yes"},
    {"SubtitleReading", SettingType::YesNo, "no"},
    {"SubtitleLanguage", SettingType::Text, "en"},
    {"ShareUsageStatistics", SettingType::YesNo, "yes"},
    {"AnalyticsInstallationId", SettingType::Text, ""},
    {"AnalyticsLastActiveDate", SettingType::Text, ""},
    {"MaxVideoHeight", SettingType::Integer, "720"},
};

// Reads only the default that belongs to the entry's type, since the other default members say
// nothing about it.
std::string default_text(const vt::settings::SettingSpec& spec) {
  switch (spec.type) {
    case SettingType::Text:
      return std::string(spec.default_text);
    case SettingType::Integer:
      return std::to_string(spec.default_int);
    case SettingType::YesNo:
      return spec.default_bool ? "yes" : "no";
  }
  // Reached only by a value outside the three enumerators. With no default case, compilers can
  // warn when a new type is not handled.
  return {};
}

class SettingsCatalogueTest : public ::testing::Test {
 protected:
  // Declared before config_, so it is set up first and torn down last; keep this order.
  vt::test::TempAppData app_;
  RegistryConfig config_{"Vellumtide"};

  // Stores a raw value without going through the typed writers, so a test can plant what they
  // would not, such as the text "many" under an integer setting.
  void seed(std::string_view name, const RegistryValue& value) {
    config_.store().set_value(RegistryHive::CurrentUser, config_.subkey(), name, value);
  }
};

}  // namespace

TEST(SettingsCatalogue, ListsEveryStoredSettingWithItsTypeAndDefault) {
  const auto all = vt::settings::all_settings();
  // Must stop the test on a mismatch, because the loop uses the catalogue's length to index
  // EXPECTED.
  ASSERT_EQ(all.size(), std::size(EXPECTED));
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].name, EXPECTED[i].name);
    EXPECT_EQ(all[i].type, EXPECTED[i].type) << EXPECTED[i].name;
    EXPECT_EQ(default_text(all[i]), EXPECTED[i].default_value) << EXPECTED[i].name;
    // Compares addresses, so spec() must return the catalogue's own entry and not an equal copy.
    // find_setting is held to the same rule.
    EXPECT_EQ(&vt::settings::spec(static_cast<Setting>(i)), &all[i]) << "enumerator order";
    EXPECT_EQ(vt::settings::find_setting(EXPECTED[i].name), &all[i]);
  }
  EXPECT_EQ(vt::settings::find_setting("playervolume"), nullptr) << "names are spelled exactly";
}

TEST(SettingsCatalogue, OnlyTheFourCountsAreBounded) {
  const std::set<std::string_view> bounded = {"NumResultsPerFetch", "PlayerVolume", "PlayerSeekShort",
                                              "PlayerSeekLong"};
  for (const auto& spec : vt::settings::all_settings()) {
    // Both directions are tested: a listed name without bounds fails, and so does an unlisted name
    // that has them.
    EXPECT_EQ(spec.bounds.has_value(), bounded.count(spec.name) == 1) << spec.name;
    if (spec.bounds) {
      // A default outside its own bounds would mean that a setting nobody stored reads back as
      // something other than its default.
      EXPECT_LE(spec.bounds->min, spec.default_int) << spec.name;
      EXPECT_GE(spec.bounds->max, spec.default_int) << spec.name;
    }
  }
}

TEST_F(SettingsCatalogueTest, IntegersAreClampedWhenReadUpperBoundFirst) {
  struct Case {
    Setting setting;
    RegistryValue stored;
    std::int64_t expected;
  };
  // Numbers beyond a bound give that bound: 3 becomes 5 and 500 becomes 50. Text that is no number
  // gives the default, 25, but "-5" is read as a number and becomes 0. The largest DWORD counts as
  // a big positive number, not as -1, so it gives 200. A negative text too long for 64 bits still
  // gives the lower bound, 5, and not the default, 30. DownloadQuality has no bounds and passes
  // unchanged.
  const Case cases[] = {
      {Setting::NumResultsPerFetch, RegistryValue::make_dword(3), 5},
      {Setting::NumResultsPerFetch, RegistryValue::make_dword(500), 50},
      {Setting::NumResultsPerFetch, RegistryValue::make_text("many"), 25},
      {Setting::NumResultsPerFetch, RegistryValue::make_dword(5), 5},
      {Setting::NumResultsPerFetch, RegistryValue::make_dword(50), 50},
      {Setting::PlayerVolume, RegistryValue::make_text("-5"), 0},
      {Setting::PlayerVolume, RegistryValue::make_dword(4294967295U), 200},
      {Setting::PlayerVolume, RegistryValue::make_dword(150), 150},
      {Setting::PlayerVolume, RegistryValue::make_dword(200), 200},
      {Setting::PlayerSeekShort, RegistryValue::make_dword(0), 1},
      {Setting::PlayerSeekShort, RegistryValue::make_dword(1000), 600},
      {Setting::PlayerSeekLong, RegistryValue::make_dword(2), 5},
      {Setting::PlayerSeekLong, RegistryValue::make_dword(2000), 1800},
      {Setting::PlayerSeekLong, RegistryValue::make_text("-99999999999999999999"), 5},
      {Setting::DownloadQuality, RegistryValue::make_dword(720), 720},
  };
  for (const Case& c : cases) {
    const auto& spec = vt::settings::spec(c.setting);
    // Cases that share a setting overwrite each other's value, so each one must be read before the
    // next is stored.
    seed(spec.name, c.stored);
    EXPECT_EQ(vt::settings::read_int(config_, c.setting), c.expected) << spec.name;
  }
}

TEST_F(SettingsCatalogueTest, TypedReadersGiveTheListedDefaultsAndWritersStoreUnclamped) {
  // Nothing has been stored yet, so these four reads show the catalogue's defaults.
  EXPECT_EQ(vt::settings::read_text(config_, Setting::YTDLPChannel), "stable");
  EXPECT_EQ(vt::settings::read_int(config_, Setting::NumResultsPerFetch), 25);
  EXPECT_TRUE(vt::settings::read_bool(config_, Setting::DownloadCreateSubfolder));
  EXPECT_FALSE(vt::settings::read_bool(config_, Setting::SubtitleReading));

  // The default here is "en", so getting "" back shows that only an absent value falls back to the
  // default.
  ASSERT_TRUE(vt::settings::write_text(config_, Setting::SubtitleLanguage, ""));
  EXPECT_EQ(vt::settings::read_text(config_, Setting::SubtitleLanguage), "")
      << "a stored empty text is a value";
  ASSERT_TRUE(vt::settings::write_int(config_, Setting::PlayerVolume, 250));
  // ReadInt takes the name and goes round the catalogue, so it shows the stored 250; read_int then
  // brings it down to 200.
  EXPECT_EQ(config_.ReadInt("PlayerVolume"), 250) << "bounded when read, never when stored";
  EXPECT_EQ(vt::settings::read_int(config_, Setting::PlayerVolume), 200);

  // Using a setting with the wrong type throws instead of converting, for readers and writers
  // alike: Language is text and PlayerVolume an integer.
  EXPECT_THROW((void)vt::settings::read_int(config_, Setting::Language), vt::Error);
  EXPECT_THROW((void)vt::settings::write_bool(config_, Setting::PlayerVolume, true), vt::Error);
}
