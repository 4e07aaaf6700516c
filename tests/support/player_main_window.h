// SPDX-License-Identifier: MIT
// The main window as a player window test sees it: player preferences and settings held here,
// and the saves and recovery clears counted.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "player_components/player_core.h"

namespace vt::test {

class PlayerMainWindowStandIn final : public vt::player::PlayerMainWindow {
 public:
  vt::PlayerSettingsValues& player_settings_values() override { return values; }
  void save_player_settings() override { ++saves; }
  void save_recovery_state_from_player(vt::player::PlayerCore&) override {}
  void clear_playback_recovery_state() override { ++clears; }
  std::optional<std::string> read_setting(const std::string& key) override {
    const auto found = settings.find(key);
    return found == settings.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  bool write_setting(const std::string& key, const std::string& value) override {
    settings[key] = value;
    return true;
  }
  bool add_video_to_youtube_playlist(const vt::Record& item, wxWindow* asked_from) override {
    if (!offers_playlists) return false;
    playlist_additions.push_back(item);
    playlist_parents.push_back(asked_from);
    return true;
  }

  vt::PlayerSettingsValues values;
  /// The main window's settings store.
  std::map<std::string, std::string> settings;
  int saves = 0;
  int clears = 0;
  /// Whether the window has the add-to-playlist flow, and the videos handed to it.
  bool offers_playlists = true;
  std::vector<vt::Record> playlist_additions;
  /// The window each was asked from (the player's frame).
  std::vector<wxWindow*> playlist_parents;
};

}  // namespace vt::test
