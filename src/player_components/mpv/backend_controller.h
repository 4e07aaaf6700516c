// SPDX-License-Identifier: MIT
// The player's libmpv backend: creates and configures the window's core, keeps some options in
// step with the player's state, registers the observers and event callbacks, and sends every
// command through two guarded paths.
//
// Threads: everything here runs on the GUI thread except the core's handlers, which run on the
// core's event thread. They reach the player through a weak pointer (a released player is
// never called), write only atomic runtime fields there, and post all other work through the
// host, which checks liveness again when the posted call runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/threads.h"
#include "player_components/mpv/mpv_layer.h"
#include "player_components/mpv/mpv_options.h"
#include "player_components/runtime_state.h"
#include "utils/player_settings_values.h"

namespace vt::player {

/// The player window as the backend sees it. The window (or, in tests, a stand-in) implements
/// it and is owned by a shared pointer, so the core's handlers can hold it weakly.
class MpvBackendHost {
 public:
  virtual ~MpvBackendHost() = default;

  [[nodiscard]] virtual PlayerRuntimeState& runtime_state() = 0;
  [[nodiscard]] virtual PlayerSettings& player_settings() = 0;
  /// A copy of the main window's player settings values; none without a main window.
  [[nodiscard]] virtual std::optional<PlayerSettingsValues> player_settings_values() = 0;
  /// The video panel's native window (an X11 window id); 0 when there is none or it is gone.
  [[nodiscard]] virtual std::int64_t video_panel_handle() = 0;
  /// The liveness test of every deferred callback; safe on any thread.
  [[nodiscard]] virtual bool is_window_available() = 0;
  /// Runs `task` on the GUI thread later. Safe on any thread.
  virtual void post_to_gui(std::function<void()> task) = 0;

  // Collaborators reached through the window.
  virtual void configure_subtitles(MpvCore& core) = 0;       ///< subtitle options on a new core
  virtual void setup_subtitle_observers(MpvCore& core) = 0;  ///< its "sub-text" observer
  virtual void get_initial_audio_devices() = 0;
  virtual void apply_saved_audio_device() = 0;
  virtual void apply_repeat_mode_to_mpv() = 0;      ///< forwards to `apply_repeat_mode`
  virtual void media_loading_on_start_file() = 0;   ///< GUI thread
  virtual void media_loading_on_file_loaded() = 0;  ///< GUI thread

  // Routes of the core's notifications, called on its event thread.
  virtual void on_mpv_log_message(const std::string& level, const std::string& component,
                                  const std::string& message) = 0;
  virtual void handle_media_title(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_metadata(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_playback_time(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_pause_change(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_duration_change(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_audio_device_list_change(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_eof_reached(const std::string& name, const MpvValue& value) = 0;
  virtual void on_playback_started(const MpvValue& event) = 0;  ///< "playback-restart"
  /// "end-file" on the GUI thread (posted only while the window is available).
  virtual void handle_end_file(const MpvValue& event) = 0;

  // Failure path of the core's creation (GUI thread).
  virtual void show_error_box(const std::string& message, const std::string& caption) = 0;
  virtual void cleanup_instance() = 0;  ///< frees the single-window slot
  virtual void destroy_window() = 0;

  // Log listeners, core recovery and age-restricted playback. The defaults stand for a window
  // without the collaborator concerned.
  /// The audio-output monitor's and the subtitle manager's share of each log message (event
  /// thread; their own GUI work they post themselves).
  virtual void audio_device_handle_mpv_log(const std::string& /*level*/, const std::string& /*component*/,
                                           const std::string& /*message*/) {}
  virtual void subtitle_handle_mpv_log(const std::string& /*level*/, const std::string& /*component*/,
                                       const std::string& /*message*/) {}
  /// Restarts the media loading controller's loading deadline (GUI thread).
  virtual void restart_loading_deadline() {}
  /// The event controller's handler of an access failure (video id, source URL), run on the
  /// GUI thread; empty when there is no event controller.
  [[nodiscard]] virtual std::function<void(const std::string&, const std::string&)> access_failure_handler() {
    return {};
  }
  /// A text of the main window's settings store; none without a main window or a store.
  [[nodiscard]] virtual std::optional<std::string> read_main_setting(const std::string& /*key*/) {
    return std::nullopt;
  }
  /// Writes and flushes a text of that store; false without a main window or a store.
  virtual bool write_main_setting(const std::string& /*key*/, const std::string& /*value*/) { return false; }
  /// Hands the cookie browser to the main window's download manager, when it has one.
  virtual void update_download_cookie_browser(const std::string& /*spec*/) {}
};

/// Settings key of the browser whose cookies age-restricted videos play with.
inline constexpr std::string_view AGE_RESTRICTED_BROWSER_KEY = "AgeRestrictedPlaybackBrowser";
/// How many age-restricted video ids a player remembers.
inline constexpr std::size_t MAX_KNOWN_AGE_RESTRICTED_VIDEOS = 200;

/// The video outputs libmpv may use: the GPU one, then plain X11 drawing, which works on any X
/// display. Both draw into the player's video panel; libmpv's own list would go on to outputs
/// that open a window of their own. Every libmpv built for X11 has both (an unknown name would
/// fail the core's creation).
inline constexpr std::string_view EMBEDDED_VIDEO_OUTPUTS = "gpu,x11";
/// The one context the GPU output draws through: EGL on the X11 window it is given. Left to
/// probe, libmpv also tries contexts that can never draw into that window (Wayland, the
/// console's DRM, Vulkan displays) whenever the X11 one is refused (a software renderer, as on
/// a machine without 3D drivers), and its DRM probe, failing to open a terminal, closes file
/// descriptor 0, which it does not own. Whatever the process had opened there (often an X11
/// connection of an earlier core) is then lost: the next core's output failed with an X I/O
/// error, which ends the program, or never started playing. Named, the context is used even on
/// a software renderer.
inline constexpr std::string_view EMBEDDED_GPU_CONTEXT = "x11egl";

/// What the backend takes from the rest of the program; tests change single entries.
struct MpvBackendConfig {
  /// The tool folder's yt-dlp, by its full path.
  std::function<std::string()> ytdlp_path;
  /// Puts the private Deno folder first on PATH; false when Deno is not installed.
  std::function<bool()> ensure_js_runtime_on_path;
  /// Sets the C numeric locale libmpv needs; false when refused.
  std::function<bool()> ensure_c_numeric_locale;
  /// `ao`: the audio output driver list.
  std::string audio_output_chain;
  RuntimeOptionConfig runtime = default_runtime_option_config();
  /// Added after the program's creation options (tests: "vo" and "ao").
  std::vector<MpvOption> extra_creation_options;
  /// Where failed asynchronous commands are reported (the error log's warning), on libmpv's
  /// event thread.
  VT_RUNS_ON_ITS_OWN_THREAD std::function<void(std::string_view)> warning;
  /// Where a failure is logged with the current exception's trace (the error log's exception),
  /// on any thread, libmpv's event thread included.
  VT_RUNS_ON_ITS_OWN_THREAD std::function<void(std::string_view)> exception;
};
/// The program's own: the tool folder's yt-dlp, the configured audio chain, the error log.
[[nodiscard]] MpvBackendConfig default_mpv_backend_config();
/// The options every player core is created with, drawing into the native window `wid`.
[[nodiscard]] std::vector<MpvOption> player_creation_options(std::int64_t wid);

class MpvBackendController {
 public:
  MpvBackendController(std::weak_ptr<MpvBackendHost> player, std::shared_ptr<MpvLayer> mpv_module,
                       MpvBackendConfig config = default_mpv_backend_config());

  /// Creates and configures the core and stores it in the runtime state. On failure shows the
  /// error box, frees the slot, destroys the window and throws vt::Error (nested with the cause).
  void initialize();
  /// The video panel's native handle, 0 when there is none.
  [[nodiscard]] std::int64_t video_handle();
  /// The creation options of a new core, in the order they are set.
  [[nodiscard]] std::vector<MpvOption> creation_options(std::int64_t wid) const;

  [[nodiscard]] std::int64_t get_max_video_height();
  void apply_media_mode();
  /// None keeps a valid current mode ("video" otherwise); any text is "audio" or "video".
  void set_media_mode(std::optional<std::string_view> media_mode = std::nullopt);
  void set_audio_output_backend(const Record& preferred_chain);
  void set_runtime_options();
  void apply_repeat_mode();

  /// Registers the property observers but the audio devices' one, and the subtitle observer.
  void setup_observers();
  /// The audio devices of the current core: their observer, the initial list and the saved
  /// device, in this order. Once per core (later calls do nothing). GUI thread.
  void finish_audio_devices();
  /// `finish_audio_devices` posted to the GUI thread; from the event thread.
  void post_finish_audio_devices();
  /// Registers the four event callbacks (the program's own: nothing reaches libmpv).
  void register_event_callbacks();
  /// "start-file" and "file-loaded", on the event thread.
  void on_start_file(const MpvValue& event_data = {});
  void on_file_loaded(const MpvValue& event_data = {});

  /// Runs a command and waits; none without a core or when the command fails. The first
  /// loadfile on a new core, whoever issues it, then finishes the core's start
  /// (`finish_core_start`).
  std::optional<MpvValue> safe_command(const std::vector<MpvCommandArg>& args);
  /// Submits a command; its reply id, or none without a core or when the submission fails.
  std::optional<std::uint64_t> safe_command_async(const std::vector<MpvCommandArg>& args);
  /// Loads `address` in place of the current track and remembers the playlist entry it made.
  void load_file(const std::string& address);  ///< GUI thread
  /// What a new core needs once its first track is loading: the property observers, then the
  /// audio devices (`finish_audio_devices`). Listing the devices holds libmpv's core while it
  /// asks the sound servers, before the track starts loading: with a saved device it must come
  /// first (the device is set before the sound opens); on the automatic device it follows the
  /// core's first playback-restart or end of file. Once per core. GUI thread.
  void finish_core_start();
  /// True when `end_file_event` ends an entry older than the one last loaded: the end of a
  /// failed load that arrives after a reload of the track was started.
  [[nodiscard]] bool ends_earlier_entry(const MpvValue& end_file_event) const;  ///< GUI thread

  /// Detaches the core from the player and terminates it on the "MpvShutdown" thread; returns
  /// that thread (null when there was no core).
  std::shared_ptr<SpawnedThread> shutdown_core();

  [[nodiscard]] const std::shared_ptr<MpvLayer>& mpv_module() const { return mpv_module_; }

  // Log routing (event thread).
  /// Every log message of the core: the audio and subtitle listeners, the yt-dlp failure
  /// detector, and the debug line.
  void log_message(const std::string& level, const std::string& component, const std::string& message);
  /// Flags age-verification and cookie failures of the yt-dlp hook and logs each new failure
  /// line once.
  void log_ytdl_failure(std::string_view level, std::string_view component, std::string_view message);

  // Core recovery (GUI thread).
  /// Replaces a stalled core without replacing the window: detaches it now, terminates it on
  /// the "MpvCoreRecovery" thread, then builds a new core on the GUI thread and reloads the
  /// source at the last known position. False when refused (no core, no source, a rebuild
  /// running, the window closing).
  bool recover_current_media_async();
  [[nodiscard]] bool core_recovery_running() const { return core_recovery_thread_ != nullptr; }

  // Age-restricted playback.
  [[nodiscard]] std::string get_authenticated_playback_browser();      ///< GUI thread
  bool save_authenticated_playback_browser(std::string_view browser);  ///< GUI thread
  /// Puts the cookie-bearing raw options in force; false without a usable browser or core.
  bool enable_authenticated_playback(std::string_view browser);  ///< GUI thread
  void disable_authenticated_playback();                         ///< GUI thread
  /// True when this load runs with cookies: the video is known to need them and a browser is
  /// stored and accepted. GUI thread.
  bool prepare_access_for_video(std::optional<std::string_view> video_id);
  void remember_age_restricted_video(std::optional<std::string_view> video_id);  ///< any thread
  [[nodiscard]] bool is_known_age_restricted(std::string_view video_id) const;
  /// Posts the event controller's access-failure handler once per track (event thread).
  void queue_access_failure_handling();

 private:
  void finish_core_recovery(const std::string& source_url, std::int64_t position);
  void apply_start_file_phase();
  void apply_file_loaded_phase();
  void initialize_core(MpvBackendHost& host);
  /// Says why the player cannot start, lets its core go without reaching the window again,
  /// and takes the window down.
  void abandon_start(MpvBackendHost& player, std::string_view message_key, std::string_view caption_key,
                     const std::string& reason);
  /// A new core that refused its first load never answered: the player is taken down as for
  /// a core that failed to start, once the caller has returned.
  void abandon_unanswering_core(const MpvCore* core, const std::string& reason);
  // The option setters on a given core: on a new one before it starts, else on the window's.
  void apply_media_mode_to(MpvCore& core);
  void set_audio_output_backend_on(MpvCore& core, const Record& preferred_chain);
  void set_runtime_options_on(MpvCore& core);
  void apply_repeat_mode_to(MpvCore& core);
  [[nodiscard]] std::shared_ptr<MpvBackendHost> host() const { return player_.lock(); }

  std::weak_ptr<MpvBackendHost> player_;
  std::shared_ptr<MpvLayer> mpv_module_;
  MpvBackendConfig config_;

  std::shared_ptr<SpawnedThread> core_recovery_thread_;  ///< GUI thread only
  std::string last_ytdl_log_error_;                      ///< the core's event thread only
  std::int64_t loaded_entry_id_ = 0;                     ///< GUI thread only; 0: not known
  mutable std::mutex age_restricted_mutex_;
  std::deque<std::string> known_age_restricted_videos_;  ///< oldest first
  /// The media mode options last set on a core, and which core: setting them again before
  /// each track would only make the GUI thread wait for the core.
  const MpvCore* media_mode_core_ = nullptr;
  /// The core whose start waits for its first load (`finish_core_start`); GUI thread only.
  const MpvCore* core_start_pending_ = nullptr;
  /// The core whose audio devices wait for its first playback-restart; GUI thread only.
  const MpvCore* audio_devices_pending_ = nullptr;
  /// The core that extracts with the browser's cookies now; GUI thread only.
  const MpvCore* authenticated_core_ = nullptr;
  MediaModeOptions media_mode_applied_;
};

/// Detaches `core` and terminates it on a "MpvShutdown" thread; returns that thread.
std::shared_ptr<SpawnedThread> terminate_core_async(std::shared_ptr<MpvCore> core);

}  // namespace vt::player
