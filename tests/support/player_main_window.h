// SPDX-License-Identifier: MIT
// The main window as a player window test sees it: player preferences held here, and the saves
// and recovery clears counted.
#pragma once

#include "player_components/player_core.h"

namespace vt::test {

class PlayerMainWindowStandIn final : public vt::player::PlayerMainWindow {
 public:
  vt::PlayerSettingsValues& player_settings_values() override { return values; }
  void save_player_settings() override { ++saves; }
  void save_recovery_state_from_player(vt::player::PlayerCore&) override {}
  void clear_playback_recovery_state() override { ++clears; }

  vt::PlayerSettingsValues values;
  int saves = 0;
  int clears = 0;
};

}  // namespace vt::test
