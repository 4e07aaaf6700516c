// SPDX-License-Identifier: MIT
// The main window as the media playback controller sees it, through the window's own public
// operations: its liveness, speech, pages and lists, and the play queue it shares.
#pragma once

#include <wx/weakref.h>

#include <functional>

#include "app/playback/media_playback.h"

namespace vt::app {

class MainFrame;

class MainFrameLaunchHost final : public PlayLaunchHost {
 public:
  /// `player_settings_values` reads the main window's player preferences at each launch.
  MainFrameLaunchHost(MainFrame& frame, std::function<PlayerSettingsValues()> player_settings_values);

  [[nodiscard]] bool is_alive() const override;
  void speak(const std::string& message) override;
  void open_collection_item(const Record& item) override;
  [[nodiscard]] services::PlaylistManager& playlist_manager() override;
  [[nodiscard]] PlayerSettingsValues player_settings_values() override;
  [[nodiscard]] wxWindow* active_list() override;
  [[nodiscard]] ui::CommandItem active_command_item() override;
  [[nodiscard]] wxWindow* queue_list() override;
  [[nodiscard]] bool is_playback_history(const wxWindow* list) override;
  [[nodiscard]] wxWindow* dialog_parent() override;

 private:
  /// The list of the page called `name` when that page shows one.
  [[nodiscard]] wxWindow* page_list(std::string_view name) const;

  wxWeakRef<MainFrame> frame_;
  std::function<PlayerSettingsValues()> player_settings_values_;
};

}  // namespace vt::app
