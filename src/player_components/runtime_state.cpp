// SPDX-License-Identifier: MIT
#include "player_components/runtime_state.h"

namespace vt::player {

// Puts the whole playback state at its starting point, taking volume and repeat mode from the
// preferences and fixed values for the rest. The fields are stored one after another with no
// common lock, so a thread reading meanwhile could see old and new values mixed; this is why it
// has to run before a core and its event thread exist.
void initialize_player_runtime_state(PlayerRuntimeState& state, const PlayerSettings& settings) {
  state.mpv.set(nullptr);
  state.paused = false;
  state.muted = false;
  state.volume = settings.volume;
  state.speed = 1.0;
  // A local copy, so the change below does not reach the preferences: "all" with autoplay on
  // starts as "off".
  std::string repeat_mode = settings.repeat_mode;
  // Autoplay from the app's list and a repeat mode are never in force together; autoplay wins.
  if (repeat_mode != REPEAT_OFF && settings.autoplay_next_from_app_list)
    repeat_mode = std::string(REPEAT_OFF);
  state.current_repeat_mode.set(std::move(repeat_mode));

  state.current_youtube_playlist_entries.set(Record::array());
  state.current_youtube_playlist_index = -1;
  state.current_video_id.set(std::nullopt);
  state.current_source_url.set({});
  state.current_title.set({});
  state.current_channel.set({});
  state.mpv_resolved_title.set({});
  state.current_media_mode.set("video");
  state.is_rating_video = false;
  state.video_rating_cache.clear();

  state.is_loading = false;
  state.last_known_position = 0;
  state.duration = 0.0;
  // No value means no seek is pending; 0.0 would count as a request.
  state.seek_to_on_load.set(std::nullopt);
  state.playback_fully_started = false;
  state.last_saved_pos = -100.0;
  state.eof_reached_flag = false;
  state.eof_handled_for_current_track = false;
  state.unplayable_current_track = false;
  state.unplayable_announced = false;
  state.audio_device_list.set(Record::array());
  state.audio_output_failed = false;
  state.audio_output_ready = false;
  state.mpv_recovery_in_progress = false;
  state.announced_current_track = false;
  state.is_closing = false;
  state.preserve_recovery_on_close = false;
  state.external_playback_prompted = false;
  state.age_restricted_failure = false;
  state.age_auth_retry_attempted = false;
  state.browser_cookie_failure = false;
  state.access_failure_handling_queued = false;
}

}  // namespace vt::player
