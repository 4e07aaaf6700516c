// SPDX-License-Identifier: MIT
// What the player's operations ask of each controller. The window's operations are one-line
// hand-offs to these, so the window works with whatever set the registry was given (tests give
// recording ones).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "player_components/controller_registry.h"
#include "player_components/mpv/mpv_layer.h"

class wxKeyEvent;
class wxMenu;
class wxWindow;

namespace vt::player {

class MpvBackendController;

/// Options of one load: hints shown until the real title is known, where to resume, and
/// whether only the audio is wanted ("audio" or "video").
struct LoadRequest {
  std::optional<std::string> title_hint;
  std::optional<std::string> channel_hint;
  std::optional<double> resume_from_seconds;
  std::optional<std::string> media_mode;
};

class PlaybackControlsApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void toggle_play_pause() = 0;
  virtual void toggle_mute() = 0;
  virtual void change_volume(int amount) = 0;
  virtual void change_speed(double delta) = 0;
  virtual void reset_speed() = 0;
  virtual void seek_relative(double offset_seconds) = 0;
  virtual void jump_to_percentage(int percentage) = 0;
  virtual void restart() = 0;
  virtual void show_go_to_time_dialog() = 0;
};

class NavigationApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void play_next_manual() = 0;
  virtual void play_previous_manual() = 0;
  virtual void play_next_on_eof() = 0;
  virtual void toggle_repeat_mode() = 0;
  virtual void toggle_autoplay() = 0;
};

class MediaLoadingApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void play_url(const std::string& url, const LoadRequest& request) = 0;
  virtual void load_video_by_id(const std::string& video_id, const LoadRequest& request) = 0;
  virtual void start_info_lookup(const std::string& source_url,
                                 const std::optional<std::string>& expected_video_id, bool is_playlist) = 0;
  virtual void attempt_resume_seek() = 0;
  virtual void invalidate_pending_lookup() = 0;
  virtual void on_start_file() = 0;   ///< GUI thread
  virtual void on_file_loaded() = 0;  ///< GUI thread
  virtual void start_deferred_info_lookup() = 0;
  virtual void restart_loading_deadline() = 0;
  virtual void restart_authenticated_loading_deadline() = 0;
  /// ("resolution" or "stream-start", seconds since the latest start of the resolution phase).
  [[nodiscard]] virtual std::pair<std::string, double> loading_diagnostics() const = 0;
};

class EventApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void open_current_video_on_youtube(const std::optional<std::string>& source_url) = 0;
  virtual void handle_loading_timeout() = 0;
  /// libmpv's event thread.
  virtual void handle_eof_reached(const std::string& name, const MpvValue& value) = 0;
  /// GUI thread, posted by the window only while it is available.
  virtual void handle_end_file(const MpvValue& event) = 0;
  /// Stops a track that cannot be played, says `message` and offers the browser (GUI thread).
  virtual void mark_track_unplayable(const std::string& /*source*/, const std::string& /*message*/) {}
};

class AudioDeviceApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void cycle() = 0;
  virtual void show_dialog() = 0;
  virtual void apply_saved() = 0;
  virtual void load_initial_list() = 0;
  virtual void update_list(const MpvValue& devices) = 0;  ///< libmpv's event thread
  virtual void audit_playback() = 0;
  virtual void shutdown() = 0;
  virtual void reset_health() = 0;  ///< a new track starts
  /// The user resumed playback: one more recovery step when the output had been given up.
  virtual void retry_output() {}
  /// A track started playing: true while its sound is being verified (the monitor confirms
  /// playback itself), false when no sound is expected and the caller confirms. GUI thread.
  virtual bool begin_readiness_check() { return false; }
  virtual void on_pause_changed(bool /*paused*/) {}  ///< GUI thread
  virtual void on_health_timer() {}                  ///< the window's one-shot check fired
  /// One line of libmpv's log (the thread that delivers them): a failing audio output starts
  /// the recovery on the GUI thread.
  virtual void handle_mpv_log(const std::string& /*level*/, const std::string& /*component*/,
                              const std::string& /*message*/) {}
};

class BookmarkApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void add_current() = 0;
  virtual void show_dialog() = 0;
};

class InteractionApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void show_comments() = 0;
  virtual void add_current_video_to_playlist() = 0;
  virtual void rate_current_video(const std::string& rating) = 0;
  virtual void show_video_info() = 0;
  virtual void close_tracked_dialogs() = 0;
  /// Discards a video-information lookup that is still running when it returns.
  virtual void invalidate_info_requests() = 0;
};

class ViewBuilderApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  /// The video panel, all a first load needs of the window.
  virtual void build() = 0;
  /// The menu bar, every item and title with its key; once (later calls do nothing). The window
  /// builds it as it is first shown, which follows its first load.
  virtual void build_menus() = 0;
  virtual void add_menu_item(wxMenu* menu, const std::string& label, std::function<void()> handler) = 0;
  virtual void update_title() = 0;
  [[nodiscard]] virtual std::string get_display_title() = 0;
  virtual void toggle_fullscreen() = 0;
  /// The panel libmpv draws into; null before `build`.
  [[nodiscard]] virtual wxWindow* video_panel() = 0;
};

class StatusReporterApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void speak() = 0;
  virtual void toggle_playlist_mode() = 0;
};

class KeyControllerApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void handle(wxKeyEvent& event) = 0;
};

class SubtitleApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void configure_mpv(MpvCore& core) = 0;
  virtual void setup_observers(MpvCore& core) = 0;
  virtual void shutdown() = 0;
  virtual void reset() = 0;  ///< a new track starts
  /// Playback of the item is confirmed (GUI thread).
  virtual void on_playback_started() {}
  /// One line of libmpv's log (its event thread).
  virtual void handle_mpv_log(const std::string& /*level*/, const std::string& /*component*/,
                              const std::string& /*message*/) {}
  // The keys' and menus' way in.
  virtual void toggle_reading() {}
  virtual void cycle_track() {}
  virtual void show_track_selector() {}
  /// The subtitles' part of the spoken status ("subtitle_status_off" until they are read).
  [[nodiscard]] virtual std::string get_status_text();
};

class LyricsApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void shutdown() = 0;
  virtual void reset() = 0;                ///< a new track starts
  virtual void on_metadata_updated() = 0;  ///< the track's title or channel got better
  /// The L key's and the Lyrics menu's way in.
  virtual void show_lyrics_dialog() {}
  /// Playback of the current track is confirmed (GUI thread).
  virtual void on_playback_started() {}
  /// The lyrics' part of the spoken status ("lyrics_status_unavailable" when none are known).
  [[nodiscard]] virtual std::string get_status_text();
};

/// The core's property and playback-ready handling (libmpv's event thread unless noted).
class PropertyApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void handle_media_title(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_metadata(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_playback_time(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_pause_change(const std::string& name, const MpvValue& value) = 0;
  virtual void handle_duration_change(const std::string& name, const MpvValue& value) = 0;
  virtual void schedule_playback_started(const MpvValue& event) = 0;
  virtual void update_position() = 0;  ///< GUI thread, every tick of the update timer
  /// Commits the playing state of a loading track once its sound is verified (GUI thread).
  virtual void confirm_playback_ready() {}
};

/// The backend in its slot: the libmpv controller itself, built with the player's host.
class BackendSlot : public PlayerController {
 public:
  BackendSlot(PlayerCore& player, std::unique_ptr<MpvBackendController> backend);
  ~BackendSlot() override;
  MpvBackendController& backend() { return *backend_; }

 private:
  std::unique_ptr<MpvBackendController> backend_;
};

/// The close sequence's slot (the real one lives in lifecycle_controller.h).
class LifecycleApi : public PlayerController {
 public:
  using PlayerController::PlayerController;
  virtual void close() = 0;
};

}  // namespace vt::player
