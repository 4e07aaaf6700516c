// SPDX-License-Identifier: MIT
// What the settings code may change in the open player window: its `PlayerSettings` record,
// its libmpv volume and its repeat mode. The player window implements `PlayerSettingsTarget`.
#pragma once

#include <string>

#include "utils/player_settings_values.h"

namespace vt::player {

/// The player window as the settings code sees it. Used on the GUI thread only.
class PlayerSettingsTarget {
 public:
  virtual ~PlayerSettingsTarget() = default;

  /// False once the window is being destroyed; nothing is applied to it then.
  [[nodiscard]] virtual bool is_alive() const = 0;
  [[nodiscard]] virtual PlayerSettings& player_settings() = 0;
  /// Whether the window has a libmpv core right now.
  [[nodiscard]] virtual bool has_mpv() const = 0;
  /// Sets the libmpv core's volume property; only called while `has_mpv()`.
  virtual void set_mpv_volume(int volume) = 0;
  /// The repeat mode the player acts on ("off", "one" or "all").
  virtual void set_current_repeat_mode(const std::string& mode) = 0;
  /// Hands the current repeat mode to the libmpv core; does nothing without a core.
  virtual void apply_repeat_mode_to_mpv() = 0;
};

}  // namespace vt::player
