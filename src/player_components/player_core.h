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
#include <string_view>

#include "base/dispatcher.h"
#include "base/threads.h"
#include "player_components/controller_interfaces.h"
#include "player_components/controller_registry.h"
#include "player_components/player_port.h"
#include "player_components/player_settings.h"
#include "player_components/runtime_state.h"
#include "utils/player_settings_values.h"

class wxKeyEvent;
class wxMenu;

namespace vt {
namespace persistence {
class DataManager;
}
namespace services {
class PlaylistManager;
class YouTubeAuthManager;
}  // namespace services
}  // namespace vt

namespace vt::player {

class PlayerCore;
class MpvBackendHost;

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
  /// A text of the main window's settings store; none without a store.
  [[nodiscard]] virtual std::optional<std::string> read_setting(const std::string& /*key*/) {
    return std::nullopt;
  }
  /// Writes and flushes a text of that store; false without a store or when it fails.
  virtual bool write_setting(const std::string& /*key*/, const std::string& /*value*/) { return false; }
  /// Hands the browser whose cookies downloads use to the download manager, when there is one.
  virtual void update_download_cookie_browser(const std::string& /*spec*/) {}
  /// Hands a video record to the main window's add-to-playlist flow (which speaks its own
  /// outcome), its dialogs shown over `asked_from` (the player, which gets the focus back as
  /// they close); false when there is no such flow.
  virtual bool add_video_to_youtube_playlist(const Record& /*item*/, wxWindow* /*asked_from*/) {
    return false;
  }
};

/// Speaks a message, interrupting by default.
using SpeakCallback = std::function<void(const std::string& message, bool interrupt)>;

/// The six collaborators a player is built from; the main window owns them all.
struct PlayerDependencies {
  PlayerMainWindow* parent_frame = nullptr;
  /// The main window's own frame, the player frame's parent: the player stays above it and
  /// goes with it. None where there is no main window (tests).
  wxWindow* parent_window = nullptr;
  SpeakCallback speak_callback;
  services::PlaylistManager* playlist_manager = nullptr;
  persistence::DataManager* data_manager = nullptr;
  /// The very record the caller holds: later changes are seen by the player.
  std::shared_ptr<PlayerSettings> player_settings;
  services::YouTubeAuthManager* auth_manager = nullptr;
  /// The list on the main window's screen, asked for further rows at its end; none: no rows
  /// are ever asked for.
  std::shared_ptr<PlayerListSource> list_source;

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
  services::PlaylistManager* const playlist_manager;
  persistence::DataManager* const data_manager;
  services::YouTubeAuthManager* const auth_manager;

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

  // What lies beyond the state (see player_port.h). The frame sets `window_port` and clears
  // it as it goes; tests give fakes.
  PlayerWindowPort* window_port = nullptr;
  std::shared_ptr<PlaybackHistoryStore> history;
  std::shared_ptr<Dispatcher> dispatcher;
  std::shared_ptr<const PlayerClock> clock = steady_player_clock();
  /// This player itself, for posted calls that must find it still alive.
  std::weak_ptr<PlayerCore> self_ref;
  /// The object the backend holds for its callbacks (the window's hub).
  std::weak_ptr<MpvBackendHost> backend_host;
  /// The thread that terminates the core after a close; null until then.
  std::shared_ptr<SpawnedThread> native_shutdown_thread;
  /// Where further rows of the main window's list come from (the inert one when none was given).
  std::shared_ptr<PlayerListSource> list_source;

  /// Runs `task` on the GUI thread later, only while this player is still available then.
  /// Safe on any thread; the player must be owned by a shared pointer (`self`).
  static void post_if_available(const std::weak_ptr<PlayerCore>& self, std::function<void(PlayerCore&)> task);

  /// The controller in `slot` as `T`; throws vt::Error when there is none of that kind.
  template <class T>
  T& controller(ControllerSlot slot) const {
    T* found = controllers.get_as<T>(slot);
    if (found == nullptr) throw_missing_controller(slot);
    return *found;
  }

  // The window's operations: each a hand-off to the controller that owns the behaviour.
  // Transport
  void toggle_play_pause();
  void toggle_mute();
  void change_volume(int amount);
  void change_speed(double delta);
  void reset_speed();
  void seek_relative(double offset_seconds);
  void jump_to_percentage(int percentage);
  void restart_playback();
  void go_to_time_dialog();
  // Navigation and loading
  void play_url(const std::string& url, const LoadRequest& request = {});
  void load_new_video_by_id(const std::string& video_id, const LoadRequest& request = {});
  void set_media_mode(std::optional<std::string> media_mode = std::nullopt);
  void play_next_manual();
  void play_previous_manual();
  void play_next_on_eof();
  void toggle_repeat_mode();
  void toggle_autoplay_app_list();
  void open_current_video_on_youtube(const std::optional<std::string>& source_url = std::nullopt);
  void start_info_lookup_async(const std::string& source_url,
                               const std::optional<std::string>& expected_video_id = std::nullopt,
                               bool is_playlist = false);
  void attempt_resume_seek();
  // Audio output
  void cycle_audio_device();
  void show_audio_devices_dialog();
  void apply_saved_audio_device();
  void get_initial_audio_devices();
  // Dialogs and interactions
  void add_current_bookmark();
  void show_bookmarks_dialog();
  void show_comments_dialog();
  void add_current_video_to_playlist();
  void rate_current_video(const std::string& rating);
  void show_current_video_info();
  void close_tracked_modeless_dialogs();
  // View, status and window events
  void create_ui_elements();
  void add_menu_item(wxMenu* menu, const std::string& label, std::function<void()> handler);
  void update_display_title();
  [[nodiscard]] std::string get_display_title();
  void toggle_fullscreen();
  void show_player_status();
  void toggle_player_playback_mode();
  void on_key_event(wxKeyEvent& event);
  /// The update timer's tick: the position is saved before the audio check runs.
  void on_update_timer();
  void on_loading_timeout();
  void on_player_close_event();
  // libmpv core set-up and commands
  void initialize_mpv();
  std::optional<MpvValue> safe_mpv_command(const std::vector<MpvCommandArg>& args);
  std::optional<std::uint64_t> safe_mpv_command_async(const std::vector<MpvCommandArg>& args);
  // Callbacks of the core (its event thread, except where noted)
  void handle_media_title_change(const std::string& name, const MpvValue& value);
  void handle_metadata_change(const std::string& name, const MpvValue& value);
  void handle_playback_time_change(const std::string& name, const MpvValue& value);
  void handle_pause_state_change(const std::string& name, const MpvValue& value);
  void handle_duration_value_change(const std::string& name, const MpvValue& value);
  void handle_audio_devices_change(const std::string& name, const MpvValue& value);
  void handle_eof_reached_change(const std::string& name, const MpvValue& value);
  void on_playback_started_event(const MpvValue& event);
  void on_start_file_event();
  void on_file_loaded_event();

 private:
  [[noreturn]] static void throw_missing_controller(ControllerSlot slot);

  std::shared_ptr<PlayerSettings> player_settings_;
  std::atomic<bool> window_alive_{false};
  std::function<bool()> native_alive_;
};

/// Time text of `format_seconds`: hours only when there are any; negative values count as 0.
/// Throws vt::Error for a value that is not a number (NaN or infinite).
[[nodiscard]] std::string format_seconds(std::optional<double> total_seconds);
/// Whole seconds of a typed clock text: "90", "1:30" or "1:02:03", each field a decimal integer
/// with optional blanks around it and an optional sign, no field range-checked ("0:90" is 90,
/// "1:-30" is 30). None for anything else, and for a total too large to count.
[[nodiscard]] std::optional<long long> parse_time_string(std::string_view time_text);

}  // namespace vt::player
