// SPDX-License-Identifier: MIT
// The result count and the player preferences: loaded from the settings store with their
// defaults and bounds, saved back, and copied into the open player window.
#pragma once

#include <cstdint>

#include "services/downloads/download_manager.h"
#include "utils/player_settings_values.h"
#include "utils/registry_config.h"

namespace vt {
namespace player {
class PlayerSettingsTarget;
}
}  // namespace vt

namespace vt::app {

/// The stored "NumResultsPerFetch", bounded to 5..50 (25 when missing or unreadable).
[[nodiscard]] int load_main_result_count(const RegistryConfig& app_config);
/// Stores `value` as "NumResultsPerFetch" and flushes. A value the store cannot hold (below 0)
/// leaves the stored one as it was.
void save_main_result_count(RegistryConfig& app_config, std::int64_t value);

/// The six stored player preferences with their defaults; volume bounded to 0..200 (the
/// player's own range), the short seek step to 1..600 and the long one to 5..1800. The stored
/// maximum video height when it is one of VIDEO_HEIGHTS, else none. The run-only fields are
/// left empty.
[[nodiscard]] PlayerSettingsValues load_player_settings(const RegistryConfig& app_config);
/// The six player preferences as one write of the store. The numbers are bounded as the load
/// bounds them first, so a value out of range (a negative step from a restored snapshot, say) is
/// stored at its bound instead of being left out. The run-only fields are not stored.
[[nodiscard]] RegistryWrites player_settings_writes(const PlayerSettingsValues& values);
/// Stores those six in one rewrite of the store, now. The program's own saves go through the
/// settings controller's writer, off the GUI thread.
void save_player_settings(RegistryConfig& app_config, const PlayerSettingsValues& values);

/// The stored download settings, all seven given, as the download engine takes them at start:
/// the folder (an empty one changes nothing), format, quality (0: no limit), audio format,
/// metadata and subfolder choices, and the age-restricted playback browser as the session of
/// the age-verification retry.
[[nodiscard]] services::DownloadSettingsUpdate load_download_settings(const RegistryConfig& app_config);

/// Copies the values into the open player window: its `PlayerSettings`, its libmpv volume when
/// it has a core, and its repeat mode. Does nothing when there is no live window. GUI thread.
void apply_player_settings_to_instance(player::PlayerSettingsTarget* player_instance,
                                       const PlayerSettingsValues& values);

}  // namespace vt::app
