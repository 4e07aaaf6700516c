// SPDX-License-Identifier: MIT
// The one list of user settings kept in the settings store: each value's name as stored, its
// type, its default and, for numbers, the bounds it is clamped to when read. Settings are
// bounded when they are read, never when they are stored. Readers and writers below go through
// `RegistryConfig` with the listed default; the Settings page builds on the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vt {
class RegistryConfig;
class RegistryWrites;
}  // namespace vt

namespace vt::settings {

enum class SettingType { Text, Integer, YesNo };

/// Inclusive bounds of an integer setting.
struct IntBounds {
  std::int64_t min;
  std::int64_t max;
};

/// One stored setting. Only the default that belongs to `type` is meaningful.
struct SettingSpec {
  std::string_view name;
  SettingType type;
  std::string_view default_text;
  std::int64_t default_int;
  bool default_bool;
  std::optional<IntBounds> bounds;  ///< integers clamped to these when read
};

/// Every stored setting, in the order of the table.
enum class Setting {
  Language,
  NumResultsPerFetch,
  PlayerVolume,
  PlayerAutoplayYT,
  PlayerAutoplayApp,
  PlayerRepeatMode,
  PlayerSeekShort,
  PlayerSeekLong,
  YTDLPChannel,
  DownloadPath,
  DownloadFormat,
  DownloadQuality,
  DownloadAudioFormat,
  DownloadEmbedMetadata,
  DownloadCreateSubfolder,
  AgeRestrictedPlaybackBrowser,
  CheckAppUpdatesOnStartup,
  UpdateAskSaveLocation,
  UpdateSaveLocationMode,
  PlaybackRecoveryEnabled,
  SubtitleReading,
  SubtitleLanguage,
  ShareUsageStatistics,
  AnalyticsInstallationId,
  AnalyticsLastActiveDate,
  /// The player's highest video height: one of `VIDEO_HEIGHTS` (utils/player_settings_values.h).
  MaxVideoHeight,
};

[[nodiscard]] std::span<const SettingSpec> all_settings();
[[nodiscard]] const SettingSpec& spec(Setting setting);
/// The setting stored under `name` (exact spelling), or nullptr.
[[nodiscard]] const SettingSpec* find_setting(std::string_view name);

/// `value` bounded to the setting's range, the upper bound applied first; unchanged when the
/// setting has no bounds.
[[nodiscard]] std::int64_t clamp_setting(Setting setting, std::int64_t value);

/// Typed readers: the stored value, or the listed default when it is missing or unreadable;
/// integers then clamped. Calling one for a setting of another type throws vt::Error (Type).
[[nodiscard]] std::string read_text(const RegistryConfig& config, Setting setting);
[[nodiscard]] std::int64_t read_int(const RegistryConfig& config, Setting setting);
[[nodiscard]] bool read_bool(const RegistryConfig& config, Setting setting);

/// Typed writers: store the value as given (no clamp) and report success. The caller flushes.
[[nodiscard]] bool write_text(RegistryConfig& config, Setting setting, std::string_view value);
[[nodiscard]] bool write_int(RegistryConfig& config, Setting setting, std::int64_t value);
[[nodiscard]] bool write_bool(RegistryConfig& config, Setting setting, bool value);
/// The same, gathered for one rewrite of several values (`RegistryConfig::write_all`); false for
/// a number the store cannot hold, which is then left out.
void write_text(RegistryWrites& writes, Setting setting, std::string_view value);
[[nodiscard]] bool write_int(RegistryWrites& writes, Setting setting, std::int64_t value);
void write_bool(RegistryWrites& writes, Setting setting, bool value);

}  // namespace vt::settings
