// SPDX-License-Identifier: MIT
// The player preferences: `PlayerSettings`, the six stored ones the player window acts on, and
// `PlayerSettingsValues`, the main window's record of them with the preferences that live only
// for the run and are never stored.
#pragma once

#include <optional>
#include <string>

#include "config.h"

namespace vt {

/// The stored player preferences. The player window keeps the instance it was created with,
/// read for autoplay and the seek keys.
struct PlayerSettings {
  int volume = config::DEFAULT_PLAYER_VOLUME;
  bool autoplay_next_in_playlist = config::PLAYER_AUTOPLAY_NEXT_IN_PLAYLIST;
  bool autoplay_next_from_app_list = config::PLAYER_AUTOPLAY_NEXT_FROM_QUEUE_OR_SEARCH;
  /// Normally "off", "one" or "all", but passed on as stored, without a check.
  std::string repeat_mode{config::DEFAULT_PLAYER_REPEAT_MODE};
  int seek_step_short = config::DEFAULT_SEEK_STEP_SHORT;
  int seek_step_long = config::DEFAULT_SEEK_STEP_LONG;

  bool operator==(const PlayerSettings&) const = default;
};

/// The main window's record: the stored preferences and the ones of this run.
struct PlayerSettingsValues : PlayerSettings {
  std::optional<int> max_video_height;  ///< readers take 720 when absent
  std::optional<double> speed;
  std::optional<std::string> audio_device;  ///< a device name or "auto"

  bool operator==(const PlayerSettingsValues&) const = default;
};

}  // namespace vt
