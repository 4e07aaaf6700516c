// SPDX-License-Identifier: MIT
#include "utils/settings_catalogue.h"

#include <algorithm>
#include <array>

#include "base/errors.h"
#include "core/config.h"
#include "utils/registry_config.h"

namespace vt::settings {
namespace {

namespace cfg = vt::config;

// Holds the table of settings and the typed access to it. Readers and writers pass through
// `typed`, which finds the entry by its enumerator and rejects a wrong type before the store or
// batch is touched. The entry then supplies the stored name and, for readers, the default.
// Integers are bounded on the way out only, so the store may hold values outside their range. The
// small builders fill the fields a type does not use with neutral values.
constexpr SettingSpec text(std::string_view name, std::string_view fallback) {
  return {name, SettingType::Text, fallback, 0, false, std::nullopt};
}
// Without bounds a stored number is returned as it is, so readers of such a setting must check it
// themselves.
constexpr SettingSpec integer(std::string_view name, std::int64_t fallback,
                              std::optional<IntBounds> bounds = std::nullopt) {
  return {name, SettingType::Integer, {}, fallback, false, bounds};
}
constexpr SettingSpec yes_no(std::string_view name, bool fallback) {
  return {name, SettingType::YesNo, {}, 0, fallback, std::nullopt};
}

// In the order of `Setting`; a test checks that each entry sits at its enumerator.
constexpr std::array<SettingSpec, 26> SETTINGS{{
    text("Language", ""),
    integer("NumResultsPerFetch", cfg::DEFAULT_NUM_RESULTS_TO_FETCH,
            IntBounds{cfg::MIN_NUM_RESULTS_TO_FETCH, cfg::MAX_NUM_RESULTS_TO_FETCH}),
    integer("PlayerVolume", cfg::DEFAULT_PLAYER_VOLUME, IntBounds{0, cfg::MAX_PLAYER_VOLUME}),
    yes_no("PlayerAutoplayYT", cfg::PLAYER_AUTOPLAY_NEXT_IN_PLAYLIST),
    yes_no("PlayerAutoplayApp", cfg::PLAYER_AUTOPLAY_NEXT_FROM_QUEUE_OR_SEARCH),
    text("PlayerRepeatMode", cfg::DEFAULT_PLAYER_REPEAT_MODE),
    integer("PlayerSeekShort", cfg::DEFAULT_SEEK_STEP_SHORT, IntBounds{1, 600}),
    integer("PlayerSeekLong", cfg::DEFAULT_SEEK_STEP_LONG, IntBounds{5, 1800}),
    text("YTDLPChannel", cfg::DEFAULT_YTDLP_CHANNEL),
    text("DownloadPath", ""),
    text("DownloadFormat", cfg::DEFAULT_DOWNLOAD_FORMAT),
    integer("DownloadQuality", 0),  // 0: no height limit
    text("DownloadAudioFormat", cfg::DEFAULT_AUDIO_FORMAT),
    yes_no("DownloadEmbedMetadata", cfg::DOWNLOAD_EMBED_METADATA),
    yes_no("DownloadCreateSubfolder", true),
    text("AgeRestrictedPlaybackBrowser", ""),
    yes_no("CheckAppUpdatesOnStartup", cfg::APP_UPDATE_CHECK_ON_STARTUP_DEFAULT),
    yes_no("UpdateAskSaveLocation", cfg::APP_UPDATE_ASK_SAVE_LOCATION_DEFAULT),
    text("UpdateSaveLocationMode", cfg::APP_UPDATE_DEFAULT_SAVE_MODE),
    yes_no("PlaybackRecoveryEnabled", cfg::PLAYBACK_RECOVERY_ENABLED_DEFAULT),
    yes_no("SubtitleReading", cfg::DEFAULT_SUBTITLE_READING),
    text("SubtitleLanguage", cfg::DEFAULT_SUBTITLE_LANGUAGE),
    yes_no("ShareUsageStatistics", cfg::ANALYTICS_ENABLED_DEFAULT),
    text("AnalyticsInstallationId", ""),
    text("AnalyticsLastActiveDate", ""),
    // Kept so the chosen limit outlives the run; a stored value outside the list is not used.
    integer("MaxVideoHeight", 720),
}};

// A mismatch is a mistake in the calling code, not bad stored data, so it throws instead of
// falling back to the default.
const SettingSpec& typed(Setting setting, SettingType type) {
  const SettingSpec& entry = spec(setting);
  if (entry.type != type) {
    throw Error(ErrorKind::Type, "the setting " + std::string(entry.name) + " has another type");
  }
  return entry;
}

}  // namespace

std::span<const SettingSpec> all_settings() { return SETTINGS; }

// The enumerator's value is the index, so a new setting needs the same position in the enum and
// the table, and a larger array size. Too few entries would still compile and leave blank ones at
// the end. A value beyond the table throws std::out_of_range.
const SettingSpec& spec(Setting setting) { return SETTINGS.at(static_cast<size_t>(setting)); }

// The comparison is case-sensitive: "language" finds nothing. The pointer leads into the static
// table and stays valid.
const SettingSpec* find_setting(std::string_view name) {
  const auto it = std::find_if(SETTINGS.begin(), SETTINGS.end(),
                               [&](const SettingSpec& entry) { return entry.name == name; });
  return it == SETTINGS.end() ? nullptr : &*it;
}

std::int64_t clamp_setting(Setting setting, std::int64_t value) {
  const auto& bounds = spec(setting).bounds;
  if (!bounds) return value;
  // For PlayerSeekShort, bounded to 1 and 600, 0 gives 1 and 900 gives 600. Were the bounds ever
  // reversed, the lower one would win, whereas std::clamp would be undefined.
  return std::max(std::min(value, bounds->max), bounds->min);
}

std::string read_text(const RegistryConfig& config, Setting setting) {
  const SettingSpec& entry = typed(setting, SettingType::Text);
  return config.Read(entry.name, entry.default_text);
}

std::int64_t read_int(const RegistryConfig& config, Setting setting) {
  const SettingSpec& entry = typed(setting, SettingType::Integer);
  // The default passes through the clamp as well, so a default outside the bounds would never
  // reach the caller.
  return clamp_setting(setting, config.ReadInt(entry.name, entry.default_int));
}

bool read_bool(const RegistryConfig& config, Setting setting) {
  const SettingSpec& entry = typed(setting, SettingType::YesNo);
  return config.ReadBool(entry.name, entry.default_bool);
}

bool write_text(RegistryConfig& config, Setting setting, std::string_view value) {
  return config.Write(typed(setting, SettingType::Text).name, value);
}

// A value out of range is stored unchanged: 5000 written for PlayerSeekLong reads back as 1800.
bool write_int(RegistryConfig& config, Setting setting, std::int64_t value) {
  return config.WriteInt(typed(setting, SettingType::Integer).name, value);
}

bool write_bool(RegistryConfig& config, Setting setting, bool value) {
  return config.WriteBool(typed(setting, SettingType::YesNo).name, value);
}

// Only adds to the batch; nothing reaches the store until the batch is handed to it.
void write_text(RegistryWrites& writes, Setting setting, std::string_view value) {
  writes.text(typed(setting, SettingType::Text).name, value);
}

// The result tells whether the batch took the number, not whether it was stored.
bool write_int(RegistryWrites& writes, Setting setting, std::int64_t value) {
  return writes.number(typed(setting, SettingType::Integer).name, value);
}

void write_bool(RegistryWrites& writes, Setting setting, bool value) {
  writes.flag(typed(setting, SettingType::YesNo).name, value);
}

}  // namespace vt::settings
