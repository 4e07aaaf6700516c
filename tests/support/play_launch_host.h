// SPDX-License-Identifier: MIT
// The main window as the playback controller sees it when a test launches into the real player
// window: its own play queue and player settings, no lists, and what it was told to say.
#pragma once

#include <string>
#include <vector>

#include "app/playback/media_playback.h"
#include "player_components/player_core.h"
#include "services/playback/playlist_navigation.h"

namespace vt::test {

struct PlayLaunchHostStandIn final : app::PlayLaunchHost {
  services::PlaylistManager manager;
  PlayerSettingsValues values;
  std::vector<std::string> spoken;
  bool is_alive() const override { return true; }
  void speak(const std::string& message) override { spoken.push_back(message); }
  void open_collection_item(const Record&) override {}
  services::PlaylistManager& playlist_manager() override { return manager; }
  PlayerSettingsValues player_settings_values() override { return values; }
  wxWindow* active_list() override { return nullptr; }
  ui::CommandItem active_command_item() override { return {}; }
  wxWindow* queue_list() override { return nullptr; }
  bool is_playback_history(const wxWindow*) override { return false; }
  wxWindow* dialog_parent() override { return nullptr; }

  /// What the player window launched over `main` is built with: this host's play queue, the
  /// test's database and sign-in, and `speak` for what the player says (none: dropped).
  player::PlayerDependencies player_dependencies(player::PlayerMainWindow* main,
                                                 persistence::DataManager* data,
                                                 services::YouTubeAuthManager* auth,
                                                 player::SpeakCallback speak = {}) {
    player::PlayerDependencies dependencies;
    dependencies.parent_frame = main;
    dependencies.speak_callback = speak ? std::move(speak) : [](const std::string&, bool) {};
    dependencies.playlist_manager = &manager;
    dependencies.data_manager = data;
    dependencies.auth_manager = auth;
    return dependencies;
  }
};

}  // namespace vt::test
