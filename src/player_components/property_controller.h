// SPDX-License-Identifier: MIT
// Turns libmpv's property notifications and its "playback-restart" event into the player's
// runtime state, confirms that a started track really plays, and keeps its resume position.
//
// Threads: the handle_* operations and schedule_playback_started run on the core's event
// thread; they write only runtime fields that are atomic or replaced whole, and post every
// change of windows, timers, speech or playback to the GUI thread. The confirmation and the
// position saving run on the GUI thread only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "player_components/mpv/mpv_layer.h"
#include "player_components/player_settings.h"
#include "player_components/runtime_state.h"

namespace vt::player {

/// The player window as the property controller sees it: the window (or a stand-in in tests)
/// implements it and is owned by a shared pointer, so the controller can hold it weakly.
class PropertyControllerHost {
 public:
  virtual ~PropertyControllerHost() = default;

  [[nodiscard]] virtual PlayerRuntimeState& runtime_state() = 0;
  [[nodiscard]] virtual PlayerSettings& player_settings() = 0;
  /// The liveness test of every deferred callback; safe on any thread.
  [[nodiscard]] virtual bool is_window_available() = 0;
  /// Runs `task` on the GUI thread later, in posting order. Safe on any thread.
  virtual void post_to_gui(std::function<void()> task) = 0;

  // Window operations, GUI thread.
  virtual void attempt_resume_seek() = 0;  ///< seeks to `seek_to_on_load` once and clears it
  virtual void update_display_title() = 0;
  [[nodiscard]] virtual std::string get_display_title() = 0;
  virtual void start_info_lookup_async(const std::string& source_url, const std::string& expected_video_id,
                                       bool is_playlist) = 0;
  virtual void save_recovery_state() = 0;
  virtual void speak(const std::string& text, bool interrupt) = 0;
  virtual void stop_loading_timeout_timer() = 0;  ///< when it runs
  virtual void start_deferred_info_lookup() = 0;  ///< the media loading controller's

  // Collaborators.
  virtual void lyrics_on_metadata_updated() = 0;             ///< event thread
  virtual void lyrics_on_playback_time(double seconds) = 0;  ///< event thread
  virtual void lyrics_on_playback_started() = 0;
  virtual void subtitles_on_playback_started() = 0;
  virtual void audio_on_pause_changed(bool paused) = 0;
  /// True when an audible-output check runs and will confirm itself; false: confirm now.
  [[nodiscard]] virtual bool audio_begin_readiness_check() = 0;
  virtual void add_playback_item(const std::string& video_id, const std::string& title,
                                 const std::string& channel, double position_seconds) = 0;
  virtual void update_playback_position(const std::string& video_id, double position_seconds) = 0;
};

/// Position saving happens when playback moved more than this many whole seconds.
inline constexpr std::int64_t POSITION_SAVE_STEP_SECONDS = 5;

class MpvPropertyController {
 public:
  explicit MpvPropertyController(std::weak_ptr<PropertyControllerHost> player);

  // Event thread.
  void handle_media_title(const std::string& name, const MpvValue& value);
  void handle_metadata(const std::string& name, const MpvValue& value);
  void handle_playback_time(const std::string& name, const MpvValue& value);
  void handle_pause_change(const std::string& name, const MpvValue& value);
  void handle_duration_change(const std::string& name, const MpvValue& value);
  /// Posts one start-of-playback dispatch, however many restarts arrive before it runs.
  void schedule_playback_started(const MpvValue& event = {});

  // GUI thread.
  /// After "playback-restart": starts the audible-output check, or confirms at once.
  void on_playback_started();
  /// Commits the playing state once per start: ends loading, settles and records the track
  /// libmpv plays, announces it, runs the resume seek and starts subtitles and lyrics.
  void confirm_playback_ready();
  /// On each update-timer tick: stores the position when it moved more than 5 seconds.
  void update_position();

 private:
  void schedule_resume_seek();
  void dispatch_playback_started();
  void dispatch_resume_seek();
  void post_title_refresh(PropertyControllerHost& player);
  void settle_playing_entry(PropertyControllerHost& player, MpvCore& core);
  /// The player, held for one call. On libmpv's event thread the core's handler that called in
  /// holds it already and lets the GUI thread end that hold (mpv/event_thread_hold.h): the
  /// owner taken here always goes first, so the player never ends on that thread.
  [[nodiscard]] std::shared_ptr<PropertyControllerHost> host() const { return player_.lock(); }

  std::weak_ptr<PropertyControllerHost> player_;
  std::atomic<bool> playback_start_callback_queued_{false};
  std::atomic<bool> resume_seek_callback_queued_{false};
};

}  // namespace vt::player
