// SPDX-License-Identifier: MIT
#include "player_components/property_controller.h"

#include <cmath>
#include <exception>

#include "core/translations.h"
#include "player_components/player_debug.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"

namespace vt::player {

namespace {

/// A property of the core, none when libmpv reports it missing or unavailable.
MpvValue read_property(MpvCore& core, const std::string& name) {
  // Only MpvError becomes a null value here. Any other exception passes through to the callers,
  // confirm_playback_ready and update_position, whose handlers log std::exception.
  try {
    return core.get_property(name);
  } catch (const MpvError&) {
    return MpvValue();
  }
}

// Null gives an empty string and a string is taken as it is; only the other kinds go through
// dump(), so a number 12 becomes the text "12".
std::string text_of(const MpvValue& value) {
  if (value.is_null()) return {};
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

MpvPropertyController::MpvPropertyController(std::weak_ptr<PropertyControllerHost> player)
    : player_(std::move(player)) {}

// The task captures only the weak pointer, so a queued refresh does not keep the host alive. It
// locks and tests the window again because the window may close between posting and running.
void MpvPropertyController::post_title_refresh(PropertyControllerHost& player) {
  std::weak_ptr<PropertyControllerHost> weak = player_;
  player.post_to_gui([weak] {
    auto target = weak.lock();
    if (target && target->is_window_available()) target->update_display_title();
  });
}

void MpvPropertyController::handle_media_title(const std::string&, const MpvValue& value) {
  auto player = host();
  if (!player) return;
  PlayerRuntimeState& state = player->runtime_state();
  // An empty or non-string title leaves the last resolved title in place, but the refresh below
  // can still be posted.
  if (value.is_string() && !value.get<std::string>().empty()) {
    state.mpv_resolved_title.set(clean_display_string(value, ""));
  }
  // Nothing is refreshed during loading: confirm_playback_ready updates the title itself once the
  // start is confirmed.
  if (state.playback_fully_started.load() && !state.is_loading.load()) post_title_refresh(*player);
}

void MpvPropertyController::handle_metadata(const std::string&, const MpvValue& value) {
  auto player = host();
  if (!player) return;
  PlayerRuntimeState& state = player->runtime_state();
  // Metadata that arrives while a track loads belongs to no confirmed track: it is dropped.
  if (!value.is_object() || value.empty() || state.is_loading.load()) return;

  // Each text is copied once, so the fallbacks and the comparisons below work on the same values
  // even if settle_playing_entry replaces them on the GUI thread meanwhile.
  const std::string resolved = state.mpv_resolved_title.get();
  const std::string current_title = state.current_title.get();
  const std::string current_channel = state.current_channel.get();
  // A key that is present wins even when empty: the chain stops there.
  const std::string title = clean_display_string(
      value.contains("title") ? value["title"] : MpvValue(resolved.empty() ? current_title : resolved), "");
  const std::string channel =
      clean_display_string(value.contains("artist")         ? value["artist"]
                           : value.contains("album_artist") ? value["album_artist"]
                                                            : MpvValue(current_channel),
                           "");
  bool changed = false;
  // An empty result never replaces a stored title, and an equal one does not count as a change;
  // the channel follows the same rule.
  if (!title.empty() && title != current_title) {
    state.current_title.set(title);
    changed = true;
  }
  if (!channel.empty() && channel != current_channel) {
    state.current_channel.set(channel);
    changed = true;
  }
  // The lyrics are told once even when title and channel both changed, and not at all when neither
  // did. The title refresh does not depend on a change.
  if (changed) player->lyrics_on_metadata_updated();
  if (state.playback_fully_started.load()) post_title_refresh(*player);
}

void MpvPropertyController::handle_playback_time(const std::string&, const MpvValue& value) {
  auto player = host();
  if (!player || !value.is_number()) return;
  PlayerRuntimeState& state = player->runtime_state();
  const double seconds = value.get<double>();
  // NaN and infinity have no integer value, so they leave the last position alone. Fractions are
  // cut, not rounded: 83.9 is kept as 83.
  if (std::isfinite(seconds)) state.last_known_position = static_cast<std::int64_t>(std::trunc(seconds));
  try {
    player->lyrics_on_playback_time(seconds);
  } catch (...) {
    // Lyrics timing is a nicety; playback goes on without it.
  }
  // The optional is tested for presence, not for its value, so a stored 0.0 still counts as a
  // pending seek. The request repeats on later positions until the seek value is cleared; a NaN
  // position fails the comparison.
  if (state.seek_to_on_load.get() && seconds > 0.2 && state.playback_fully_started.load())
    schedule_resume_seek();
}

void MpvPropertyController::handle_pause_change(const std::string&, const MpvValue& value) {
  auto player = host();
  if (!player || !value.is_boolean()) return;
  const bool paused = value.get<bool>();
  // The flag is written at once on this thread, so update_position can see the pause before the
  // posted audio call runs. That call carries its own copy of the value and so reports this
  // notification, not a newer one.
  player->runtime_state().paused = paused;
  // The audio-output monitor starts and stops timers: never on the event thread.
  std::weak_ptr<PropertyControllerHost> weak = player_;
  player->post_to_gui([weak, paused] {
    auto target = weak.lock();
    if (target && target->is_window_available()) target->audio_on_pause_changed(paused);
  });
}

void MpvPropertyController::handle_duration_change(const std::string&, const MpvValue& value) {
  auto player = host();
  // Written as a negated "greater than" so that NaN is refused along with 0 and negative lengths;
  // the last good duration then stays.
  if (!player || !value.is_number() || !(value.get<double>() > 0)) return;
  PlayerRuntimeState& state = player->runtime_state();
  state.duration = value.get<double>();
  // The second trigger for the resume seek, beside the playback time. Both go through one queued
  // flag, so a length and a position that arrive close together post a single seek.
  if (state.seek_to_on_load.get() && state.playback_fully_started.load()) schedule_resume_seek();
}

void MpvPropertyController::schedule_playback_started(const MpvValue&) {
  auto player = host();
  if (!player || !player->is_window_available()) return;
  // exchange sets the flag and returns the old value in one step: of two restarts before the GUI
  // task runs, the first posts and the second returns here. The host and window tests come first,
  // since a flag set without a posted task would have no dispatch to clear it.
  if (playback_start_callback_queued_.exchange(true)) return;
  // The window owns this controller: while the window can be locked, `this` is valid.
  std::weak_ptr<PropertyControllerHost> weak = player_;
  player->post_to_gui([weak, this] {
    if (auto target = weak.lock()) dispatch_playback_started();
  });
}

void MpvPropertyController::dispatch_playback_started() {
  // Cleared before the work, so a restart that arrives while on_playback_started runs can post a
  // dispatch of its own instead of being swallowed.
  playback_start_callback_queued_ = false;
  auto player = host();
  if (player && player->is_window_available()) on_playback_started();
}

void MpvPropertyController::schedule_resume_seek() {
  auto player = host();
  // The order of the two tests matters: without a host the exchange is not evaluated, and the flag
  // stays clear.
  if (!player || resume_seek_callback_queued_.exchange(true)) return;
  std::weak_ptr<PropertyControllerHost> weak = player_;
  player->post_to_gui([weak, this] {
    if (auto target = weak.lock()) dispatch_resume_seek();
  });
}

void MpvPropertyController::dispatch_resume_seek() {
  resume_seek_callback_queued_ = false;
  auto player = host();
  if (player && player->is_window_available()) player->attempt_resume_seek();
}

void MpvPropertyController::on_playback_started() {
  auto player = host();
  if (!player || !player->is_window_available()) return;
  PlayerRuntimeState& state = player->runtime_state();
  // A core rebuild reloads the media and brings its own start.
  if (state.mpv_recovery_in_progress.load()) return;
  // Already confirmed: the restart after a seek or a loop changes nothing.
  if (state.playback_fully_started.load() && !state.is_loading.load()) return;
  // When a check has begun, this method leaves the loading and started flags as they are; they
  // change in confirm_playback_ready, which the check reaches later.
  if (!player->audio_begin_readiness_check()) confirm_playback_ready();
}

void MpvPropertyController::confirm_playback_ready() {
  auto player = host();
  if (!player || !player->is_window_available()) return;
  PlayerRuntimeState& state = player->runtime_state();
  auto core = state.core();
  // The tests of on_playback_started are repeated because time may have passed since: a readiness
  // check can end after a recovery began or after another call confirmed the track. The local core
  // pointer keeps the core alive to the end of the method.
  if (state.mpv_recovery_in_progress.load() || !core) return;
  if (state.playback_fully_started.load() && !state.is_loading.load()) return;

  player->stop_loading_timeout_timer();
  state.is_loading = false;
  state.playback_fully_started = true;
  // Far enough below zero that the first update_position after a start saves at once: at position
  // 0 the distance is 100, which is more than 5.
  state.last_saved_pos = -100.0;
  state.eof_reached_flag = false;
  state.eof_handled_for_current_track = false;
  state.unplayable_current_track = false;
  state.unplayable_announced = false;
  player->start_deferred_info_lookup();
  if (debug_player_enabled()) {
    debug_line("=== PLAYBACK STARTED ===");
    debug_line("Video ID: " + state.current_video_id.get().value_or(std::string()));
    debug_line("Repeat: " + state.current_repeat_mode.get());
    debug_line(std::string("Autoplay: ") +
               (player->player_settings().autoplay_next_from_app_list ? "yes" : "no"));
  }

  // The flags above are already committed, so an exception in the steps below is logged and skips
  // the remaining steps, while the track still counts as playing.
  try {
    // Must come before the title and the announcement: it can replace the current title and clear
    // announced_current_track, and both are read next.
    settle_playing_entry(*player, *core);
    player->update_display_title();
    if (!state.announced_current_track.load()) {
      player->speak(_("playing", {{"title", player->get_display_title()}}), false);
      // Set after speaking, so a failed announcement is not recorded as made.
      state.announced_current_track = true;
    }
    if (state.seek_to_on_load.get()) player->attempt_resume_seek();
    player->subtitles_on_playback_started();
    player->lyrics_on_playback_started();
  } catch (const std::exception& error) {
    debug_line(std::string("Error in playback started: ") + error.what());
  }
}

void MpvPropertyController::settle_playing_entry(PropertyControllerHost& player, MpvCore& core) {
  PlayerRuntimeState& state = player.runtime_state();
  const std::string path = text_of(read_property(core, "path"));
  const MpvValue playlist = read_property(core, "playlist");
  if (!playlist.is_array() || playlist.empty()) return;
  const MpvValue position = read_property(core, "playlist-pos");
  // Without a numeric position the first entry is assumed. libmpv reports -1 when no entry is
  // current, and the range test below rejects that, as it rejects index 3 in a list of 3.
  const std::int64_t index = position.is_number() ? position.get<std::int64_t>() : 0;
  if (index < 0 || index >= static_cast<std::int64_t>(playlist.size())) return;
  const MpvValue& entry = playlist[static_cast<std::size_t>(index)];
  if (!entry.is_object() || entry.empty()) return;

  const std::string filename = entry.contains("filename") ? text_of(entry["filename"]) : path;
  const std::string current_title = state.current_title.get();
  const std::string resolved = state.mpv_resolved_title.get();
  const std::string entry_title = clean_display_string(
      entry.contains("title") ? entry["title"] : MpvValue(resolved.empty() ? current_title : resolved),
      current_title);
  const std::string video_id = extract_youtube_id(filename, "video").value_or(std::string());
  // An entry that yields no video id changes neither the current track nor the history.
  if (video_id.empty()) return;
  if (video_id != state.current_video_id.get().value_or(std::string())) {
    // libmpv moved on inside its own playlist: the new entry becomes the current track.
    state.current_video_id.set(video_id);
    state.current_source_url.set(canonical_youtube_video_url(video_id));
    state.current_title.set(entry_title);
    state.current_channel.set(_("unknown_channel"));
    player.start_info_lookup_async(state.current_source_url.get(), video_id, false);
    // Makes confirm_playback_ready announce the new title right after this method returns.
    state.announced_current_track = false;
  }
  // Runs for an unchanged track as well as for a new one, with the title and channel as they now
  // stand in the state.
  player.add_playback_item(video_id, state.current_title.get(), state.current_channel.get(),
                           static_cast<double>(state.last_known_position.load()));
}

void MpvPropertyController::update_position() {
  auto player = host();
  if (!player) return;
  PlayerRuntimeState& state = player->runtime_state();
  auto core = state.core();
  const std::string video_id = state.current_video_id.get().value_or(std::string());
  if (!core || video_id.empty() || state.is_loading.load() || state.paused.load()) return;
  try {
    const MpvValue time_pos = read_property(*core, "time-pos");
    if (!time_pos.is_number()) return;
    const double seconds = time_pos.get<double>();
    if (!std::isfinite(seconds)) return;
    const double position = std::trunc(seconds);
    // With 10 saved, position 15 is a distance of 5 and is skipped, while 16 is saved. The
    // absolute value lets a jump back, say from 60 to 20, be saved too.
    if (std::fabs(position - state.last_saved_pos.load()) <= POSITION_SAVE_STEP_SECONDS) return;
    player->update_playback_position(video_id, position);
    player->save_recovery_state();
    // Set only after both calls returned: if one throws, the old value stays and a later tick
    // tries again.
    state.last_saved_pos = position;
    debug_line("Player: History pos for " + video_id + " to " +
               std::to_string(static_cast<std::int64_t>(position)) + "s");
  } catch (const std::exception& error) {
    debug_line(std::string("Error updating position: ") + error.what());
  }
}

}  // namespace vt::player
