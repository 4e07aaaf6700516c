// SPDX-License-Identifier: MIT
// The player window: a frame with its video panel and menus, the hub that carries the
// player's state and fifteen controllers, its two timers and its bindings. The hub
// (`PlayerHub`) is owned by a shared pointer apart from the frame, so libmpv's event thread
// and posted calls that still hold it never touch a destroyed frame; the frame is the hub's
// port to the toolkit while it exists.
//
// Construction has two phases: the frame is made first, then `finish_construction` builds the
// rest. A core that cannot be created destroys the frame (deferred, as wx does) and throws,
// so the C++ object is never deleted twice.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>

#include "player_components/instance_manager.h"
#include "player_components/lifecycle_controller.h"
#include "player_components/media_info_source.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/player_core.h"

namespace vt::player {

/// How a window is put together; tests swap the controllers, the core's options and the box.
struct PlayerWindowOptions {
  /// Factories per slot; an empty entry gets the program's own controller.
  ControllerFactories factories{};
  std::shared_ptr<MpvLayer> mpv_layer;  ///< none: the process's libmpv layer
  MpvBackendConfig backend_config = default_mpv_backend_config();
  /// Where track information is looked up; none: the tool folder's yt-dlp.
  std::shared_ptr<MediaInfoSource> info_source;
  std::shared_ptr<Dispatcher> dispatcher;  ///< none: the toolkit's event loop
  /// Shows an error box (message, caption) over the window.
  std::function<void(const std::string&, const std::string&)> error_box;
};

/// The hub of one player: its state, controllers and the core's host.
class PlayerHub final : public PlayerCore,
                        public MpvBackendHost,
                        public std::enable_shared_from_this<PlayerHub> {
 public:
  explicit PlayerHub(PlayerDependencies dependencies) : PlayerCore(std::move(dependencies)) {}

  // MpvBackendHost
  PlayerRuntimeState& runtime_state() override { return state; }
  PlayerSettings& player_settings() override { return PlayerCore::player_settings(); }
  std::optional<PlayerSettingsValues> player_settings_values() override;
  std::int64_t video_panel_handle() override;
  bool is_window_available() override { return PlayerCore::is_window_available(); }
  void post_to_gui(std::function<void()> task) override;
  void configure_subtitles(MpvCore& core) override;
  void setup_subtitle_observers(MpvCore& core) override;
  void subtitle_handle_mpv_log(const std::string& level, const std::string& component,
                               const std::string& message) override;
  void get_initial_audio_devices() override { PlayerCore::get_initial_audio_devices(); }
  void apply_saved_audio_device() override { PlayerCore::apply_saved_audio_device(); }
  void apply_repeat_mode_to_mpv() override { PlayerCore::apply_repeat_mode_to_mpv(); }
  void media_loading_on_start_file() override { on_start_file_event(); }
  void media_loading_on_file_loaded() override { on_file_loaded_event(); }
  void on_mpv_log_message(const std::string& level, const std::string& component,
                          const std::string& message) override;
  void audio_device_handle_mpv_log(const std::string& level, const std::string& component,
                                   const std::string& message) override;
  void handle_media_title(const std::string& name, const MpvValue& value) override {
    handle_media_title_change(name, value);
  }
  void handle_metadata(const std::string& name, const MpvValue& value) override {
    handle_metadata_change(name, value);
  }
  void handle_playback_time(const std::string& name, const MpvValue& value) override {
    handle_playback_time_change(name, value);
  }
  void handle_pause_change(const std::string& name, const MpvValue& value) override {
    handle_pause_state_change(name, value);
  }
  void handle_duration_change(const std::string& name, const MpvValue& value) override {
    handle_duration_value_change(name, value);
  }
  void handle_audio_device_list_change(const std::string& name, const MpvValue& value) override {
    handle_audio_devices_change(name, value);
  }
  void handle_eof_reached(const std::string& name, const MpvValue& value) override {
    handle_eof_reached_change(name, value);
  }
  void on_playback_started(const MpvValue& event) override { on_playback_started_event(event); }
  void handle_end_file(const MpvValue& event) override;
  void show_error_box(const std::string& message, const std::string& caption) override;
  void cleanup_instance() override;
  void destroy_window() override;
  std::function<void(const std::string&, const std::string&)> access_failure_handler() override;
  std::optional<std::string> read_main_setting(const std::string& key) override;
  bool write_main_setting(const std::string& key, const std::string& value) override;
  void update_download_cookie_browser(const std::string& spec) override;

  std::function<void(const std::string&, const std::string&)> error_box;
};

class YoutubePlayerBase final : public wxFrame, public PlayerWindowPort {
 public:
  /// Builds a window hidden, in the fixed order; throws when a step fails (the frame is then
  /// already destroyed). Only the instance manager calls this in the program.
  static YoutubePlayerBase* create(const PlayerDependencies& dependencies, PlayerWindowOptions options = {});
  ~YoutubePlayerBase() override;

  [[nodiscard]] PlayerHub& player() { return *hub_; }
  /// Puts the keyboard focus on the video panel, the control a screen reader announces.
  void focus_video_panel();
  [[nodiscard]] const std::shared_ptr<PlayerHub>& hub() const { return hub_; }
  /// Builds the menu bar before the window first shows: the window is made and its first load
  /// goes to libmpv without it, and it is there whenever the window can be seen.
  bool Show(bool show = true) override;

  // PlayerWindowPort
  PlayerTimer* update_timer() override { return update_timer_.get(); }
  PlayerTimer* loading_timeout_timer() override { return loading_timer_.get(); }
  PlayerTimer* health_timer() override { return health_timer_.get(); }
  void release_instance() override;
  bool is_being_deleted() override { return IsBeingDeleted(); }
  void destroy_window() override;
  wxFrame* frame() override { return this; }

 private:
  explicit YoutubePlayerBase(const PlayerDependencies& dependencies);
  void finish_construction(PlayerWindowOptions options);

  /// Destroys the frame once no core's shutdown is left running.
  void destroy_if_core_gone();

  std::shared_ptr<PlayerHub> hub_;
  std::unique_ptr<PlayerTimer> update_timer_;
  std::unique_ptr<PlayerTimer> loading_timer_;
  std::unique_ptr<PlayerTimer> health_timer_;
  wxTimer destroy_timer_;
  std::chrono::steady_clock::time_point destroy_brisk_until_;
};

/// The program's controller factories for every slot.
[[nodiscard]] ControllerFactories default_player_controller_factories(const PlayerWindowOptions& options);

/// The process's libmpv layer. The first call (the first rows shown, or else the first player
/// window) configures the library environment and starts loading libmpv on a worker; a core
/// waits for that load only when it is made before the load has ended. GUI thread.
[[nodiscard]] std::shared_ptr<MpvLayer> player_mpv_layer();

/// The process's player slot (a function-local static).
[[nodiscard]] PlayerInstanceManager& player_instance_manager();
/// The live player window (raised when asked), else a new one built from the six
/// collaborators (left hidden for its caller to show when `show_new` is false), else none.
YoutubePlayerBase* get_instance(const PlayerDependencies& dependencies = {}, bool raise_window = true,
                                bool show_new = true);
/// Shows a window `get_instance` built hidden, with the focus on its video.
void show_player_window(YoutubePlayerBase& window);
/// The hub of the window in the process's slot, from any thread: the slot is asked under its
/// lock and the window itself is not touched. None without one.
[[nodiscard]] std::shared_ptr<PlayerHub> open_player_hub();
/// Stores where the open player stands, for an end that leaves its window open
/// (store_position_at_end); any thread. None without an open player playing a video.
std::optional<PlayerStandpoint> store_open_player_position();
/// Frees the single-window slot of `window`.
void cleanup_instance(const YoutubePlayerBase* window);
/// Tests: how the process's slot builds windows (the default builds them with `options`).
void set_player_window_options_for_testing(std::function<PlayerWindowOptions()> make_options);

}  // namespace vt::player
