// SPDX-License-Identifier: MIT
// The main window's way into the one player window: the launch opens (or raises) it and loads
// into it; the queries ask the open window only, and never open or raise one.
#pragma once

#include <functional>
#include <memory>

#include "app/wiring/main_services.h"
#include "player_components/player_core.h"

namespace vt::player {
class YoutubePlayerBase;
}

namespace vt::app {

class PlayerWindowAccess final : public PlayerPort {
 public:
  /// `collaborators` gives what a new window is built from, all but its settings (which each
  /// launch brings); it is asked only when a window is to be opened.
  explicit PlayerWindowAccess(std::function<player::PlayerDependencies()> collaborators);
  ~PlayerWindowAccess() override;

  [[nodiscard]] bool is_open() const override;
  [[nodiscard]] std::optional<std::string> current_video_id() const override;
  [[nodiscard]] bool open_window(const PlayerSettings& settings) override;
  void load_new_video_by_id(const std::string& video_id, const PlayerLoad& load) override;
  void play_url(const std::string& url, const PlayerLoad& load) override;

 private:
  /// The window `open_window` gave, while it is still the live one.
  [[nodiscard]] player::YoutubePlayerBase* opened() const;
  /// Shows the window `open_window` built, once.
  void show_new_window();

  std::function<player::PlayerDependencies()> collaborators_;
  struct Opened;
  std::unique_ptr<Opened> opened_;
};

}  // namespace vt::app
