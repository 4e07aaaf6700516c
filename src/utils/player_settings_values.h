// SPDX-License-Identifier: MIT
// The player preferences: `PlayerSettings`, the six stored ones the player window acts on, and
// `PlayerSettingsValues`, the main window's record of them with the maximum video height (stored
// on its own when the user picks one) and the preferences that live only for the run.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/config.h"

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

/// The heights the maximum-video-height choice offers, in its order; 9999 stands for the best
/// quality, without a limit.
inline constexpr std::array<int, 7> VIDEO_HEIGHTS = {360, 480, 720, 1080, 1440, 2160, 9999};
/// The height that counts when none is chosen, or the chosen one is not in the list.
inline constexpr int DEFAULT_MAX_VIDEO_HEIGHT = 720;

/// The position of `height` in VIDEO_HEIGHTS; the position of 720 for any other height.
[[nodiscard]] constexpr int video_height_index(int height) {
  const auto* it = std::find(VIDEO_HEIGHTS.begin(), VIDEO_HEIGHTS.end(), height);
  if (it == VIDEO_HEIGHTS.end())
    it = std::find(VIDEO_HEIGHTS.begin(), VIDEO_HEIGHTS.end(), DEFAULT_MAX_VIDEO_HEIGHT);
  return static_cast<int>(it - VIDEO_HEIGHTS.begin());
}

/// The main window's record: the stored preferences and the ones of this run.
struct PlayerSettingsValues : PlayerSettings {
  std::optional<int> max_video_height;  ///< one of VIDEO_HEIGHTS; readers take 720 when absent
  std::optional<double> speed;
  std::optional<std::string> audio_device;  ///< a device name or "auto"

  bool operator==(const PlayerSettingsValues&) const = default;
};

}  // namespace vt
