// SPDX-License-Identifier: MIT
// All mutable playback state of the player, apart from the window: libmpv's event thread
// writes some of it while the GUI thread reads it, so every field that both threads touch is
// an atomic or a `Synced` value (read and replaced whole under its own lock). Fields only the
// GUI thread uses are plain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/json.h"
#include "player_components/player_settings.h"
#include "utils/cache_utils.h"
#include "utils/text_utils.h"

namespace vt::player {

class MpvCore;

/// A value that one thread replaces whole while another reads it.
template <class T>
class Synced {
 public:
  Synced() = default;
  explicit Synced(T value) : value_(std::move(value)) {}
  Synced(const Synced&) = delete;
  Synced& operator=(const Synced&) = delete;

  [[nodiscard]] T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  /// Changes the value in place under the lock; `change` must not call back into this value.
  template <class Change>
  void update(Change&& change) {
    std::lock_guard lock(mutex_);
    change(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

/// A title or a name the player shows and speaks, from wherever it comes (the row played,
/// libmpv's metadata, yt-dlp's answer): each value is cleaned as it is set
/// (`without_hidden_controls`), so no path that sets it lets a control, a terminal sequence or
/// a direction mark reach the window title, the lyrics dialog or speech.
class ShownText {
 public:
  [[nodiscard]] std::string get() const { return value_.get(); }
  void set(std::string_view value) { value_.set(without_hidden_controls(value)); }

 private:
  Synced<std::string> value_;
};

/// The repeat modes, as stored and compared.
inline constexpr std::string_view REPEAT_OFF = "off";
inline constexpr std::string_view REPEAT_ONE = "one";
inline constexpr std::string_view REPEAT_ALL = "all";

struct PlayerRuntimeState {
  // Core and controls
  Synced<std::shared_ptr<MpvCore>> mpv;  ///< the live core, or null
  std::atomic<bool> paused{false};
  std::atomic<bool> muted{false};
  std::atomic<int> volume{0};
  std::atomic<double> speed{1.0};
  Synced<std::string> current_repeat_mode{std::string(REPEAT_OFF)};

  // Current media
  Synced<Record> current_youtube_playlist_entries{Record::array()};
  std::atomic<int> current_youtube_playlist_index{-1};
  Synced<std::optional<std::string>> current_video_id;
  Synced<std::string> current_source_url;
  ShownText current_title;
  ShownText current_channel;
  ShownText mpv_resolved_title;
  Synced<std::string> current_media_mode{"video"};
  std::atomic<bool> is_rating_video{false};
  /// The account's known ratings by video id, oldest first. GUI thread only.
  RecencyMap<std::string, std::string> video_rating_cache;

  // Playback progress and flags
  std::atomic<bool> is_loading{false};
  std::atomic<std::int64_t> last_known_position{0};
  /// The current track's length in seconds as libmpv last reported it; 0 while unknown.
  std::atomic<double> duration{0.0};
  Synced<std::optional<double>> seek_to_on_load;
  std::atomic<bool> playback_fully_started{false};
  std::atomic<double> last_saved_pos{-100.0};
  std::atomic<bool> eof_reached_flag{false};
  std::atomic<bool> eof_handled_for_current_track{false};
  std::atomic<bool> unplayable_current_track{false};
  std::atomic<bool> unplayable_announced{false};
  Synced<Record> audio_device_list{Record::array()};
  std::atomic<bool> audio_output_failed{false};
  std::atomic<bool> audio_output_ready{false};
  std::atomic<bool> mpv_recovery_in_progress{false};
  std::atomic<bool> announced_current_track{false};
  std::atomic<bool> is_closing{false};
  std::atomic<bool> preserve_recovery_on_close{false};
  std::atomic<bool> external_playback_prompted{false};
  std::atomic<bool> age_restricted_failure{false};
  std::atomic<bool> age_auth_retry_attempted{false};
  std::atomic<bool> browser_cookie_failure{false};
  std::atomic<bool> access_failure_handling_queued{false};

  /// The live core, or null (a copy: the caller keeps it alive while it uses it).
  [[nodiscard]] std::shared_ptr<MpvCore> core() const { return mpv.get(); }
};

/// Gives every field its first value from the preferences: volume and repeat mode are copied,
/// and a repeat mode other than "off" gives way to autoplay from the app's list (the
/// preferences themselves are not changed). GUI thread, before any core exists.
void initialize_player_runtime_state(PlayerRuntimeState& state, const PlayerSettings& settings);

}  // namespace vt::player
