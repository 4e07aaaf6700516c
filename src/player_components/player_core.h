// SPDX-License-Identifier: MIT
// The player's state and controllers, kept apart from its frame and owned by a shared
// pointer: libmpv's event thread and workers may still hold it after the frame is gone, and
// they learn that the window went from an atomic liveness flag the GUI thread keeps, never by
// touching native windows themselves.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "player_components/controller_registry.h"
#include "player_components/player_settings.h"
#include "player_components/runtime_state.h"
#include "utils/player_settings_values.h"

namespace vt {
class PlaylistManager;
class YouTubeAuthManager;
namespace persistence {
class DataManager;
}
}  // namespace vt

namespace vt::player {

class PlayerCore;

/// The main window as the player sees it. GUI thread.
class PlayerMainWindow {
 public:
  virtual ~PlayerMainWindow() = default;
  /// The main window's own player settings values; the player changes them in place.
  [[nodiscard]] virtual PlayerSettingsValues& player_settings_values() = 0;
  /// Stores the values and applies them to the open player again.
  virtual void save_player_settings() = 0;
  virtual void save_recovery_state_from_player(PlayerCore& player) = 0;
  virtual void clear_playback_recovery_state() = 0;
};

/// Speaks a message, interrupting by default.
using SpeakCallback = std::function<void(const std::string& message, bool interrupt)>;

/// The six collaborators a player is built from; the main window owns them all.
struct PlayerDependencies {
  PlayerMainWindow* parent_frame = nullptr;
  SpeakCallback speak_callback;
  PlaylistManager* playlist_manager = nullptr;
  persistence::DataManager* data_manager = nullptr;
  /// The very record the caller holds: later changes are seen by the player.
  std::shared_ptr<PlayerSettings> player_settings;
  YouTubeAuthManager* auth_manager = nullptr;

  [[nodiscard]] bool complete() const {
    return parent_frame && speak_callback && playlist_manager && data_manager && player_settings &&
           auth_manager;
  }
};

class PlayerCore : public PlayerSettingsTarget {
 public:
  /// Stores the collaborators and gives the runtime state its first values.
  explicit PlayerCore(PlayerDependencies dependencies);

  // Collaborators
  PlayerMainWindow* const main_app_frame;
  const SpeakCallback speak;
  PlaylistManager* const playlist_manager;
  persistence::DataManager* const data_manager;
  YouTubeAuthManager* const auth_manager;

  PlayerRuntimeState state;
  PlayerControllers controllers;

  /// Deadlines of a load, in milliseconds (per player, set after the controllers).
  int loading_timeout_ms = 30000;
  int stream_start_timeout_ms = 20000;
  int authenticated_loading_timeout_ms = 60000;

  /// Called by the frame on the GUI thread: true once it exists natively, false as it goes.
  void set_window_alive(bool alive) { window_alive_ = alive; }
  /// The frame's own native test (wx's liveness), used only on the GUI thread.
  void set_native_liveness_test(std::function<bool()> test) { native_alive_ = std::move(test); }

  /// The liveness test of every deferred callback: false once closing has begun or the
  /// window is gone. Safe on any thread; the native test runs only on the GUI thread.
  [[nodiscard]] bool is_window_available() const;
  /// Asks the main window to store the playback snapshot; errors stay here.
  void save_recovery_state();
  /// Asks the main window to discard the playback snapshot; errors stay here.
  void clear_recovery_state();
  /// Hands volume, repeat mode, list autoplay, speed and output device back to the main
  /// window and asks it to store them. Errors after the first step stay here.
  void save_player_settings_to_main_app();
  /// The player's time text: "1:02:05", "1:05"; none gives the "not_applicable" text.
  [[nodiscard]] static std::string format_seconds_to_time_str(std::optional<double> total_seconds);

  // PlayerSettingsTarget: the settings code's way in (GUI thread).
  [[nodiscard]] bool is_alive() const override { return is_window_available(); }
  [[nodiscard]] PlayerSettings& player_settings() override { return *player_settings_; }
  [[nodiscard]] bool has_mpv() const override { return state.core() != nullptr; }
  void set_mpv_volume(int volume) override;
  void set_current_repeat_mode(const std::string& mode) override { state.current_repeat_mode.set(mode); }
  void apply_repeat_mode_to_mpv() override;

  /// Where the repeat mode goes once a backend exists (set with the controllers).
  std::function<void()> apply_repeat_mode_hook;

 private:
  std::shared_ptr<PlayerSettings> player_settings_;
  std::atomic<bool> window_alive_{false};
  std::function<bool()> native_alive_;
};

/// Time text of `format_seconds`: hours only when there are any; negative values count as 0.
/// Throws vt::Error for a value that is not a number (NaN or infinite).
[[nodiscard]] std::string format_seconds(std::optional<double> total_seconds);

}  // namespace vt::player
