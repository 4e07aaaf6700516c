// SPDX-License-Identifier: MIT
// The main window's record of player preferences. The first six fields are stored settings;
// the optional ones live only for the run and are never stored.
#pragma once

#include <optional>
#include <string>

#include "config.h"

namespace vt {

struct PlayerSettingsValues {
  int volume = config::DEFAULT_PLAYER_VOLUME;
  bool autoplay_yt_playlist = config::PLAYER_AUTOPLAY_NEXT_IN_PLAYLIST;
  bool autoplay_queue_search = config::PLAYER_AUTOPLAY_NEXT_FROM_QUEUE_OR_SEARCH;
  /// Normally "off", "one" or "all", but passed on as stored, without a check.
  std::string repeat_mode{config::DEFAULT_PLAYER_REPEAT_MODE};
  int seek_step_short = config::DEFAULT_SEEK_STEP_SHORT;
  int seek_step_long = config::DEFAULT_SEEK_STEP_LONG;

  std::optional<int> max_video_height;  ///< readers take 720 when absent
  std::optional<double> speed;
  std::optional<std::string> audio_device;  ///< a device name or "auto"

  bool operator==(const PlayerSettingsValues&) const = default;
};

}  // namespace vt
