// SPDX-License-Identifier: MIT
#include "player_components/loading_timeout.h"

#include <cstdio>

#include "core/translations.h"
#include "player_components/event_controller.h"
#include "player_components/player_core.h"
#include "utils/error_logger.h"

namespace vt::player {

std::string loading_timeout_log_line(const std::string& phase, double elapsed_seconds,
                                     const std::optional<std::string>& video_id) {
  char seconds[64];
  std::snprintf(seconds, sizeof(seconds), "%.1f", elapsed_seconds);
  const std::string id = video_id && !video_id->empty() ? *video_id : "unknown";
  return "Player startup timed out during " + phase + " after " + seconds + "s for video " + id;
}

void time_out_loading(PlayerCore& player, const TrackFailureSteps& steps) {
  PlayerRuntimeState& state = player.state;
  // A deadline that fires after the load ended, or while the window closes, changes nothing.
  if (!player.is_window_available() || !state.is_loading.load()) return;
  const auto [phase, elapsed] =
      player.controller<MediaLoadingApi>(ControllerSlot::MediaLoadingController).loading_diagnostics();
  ErrorLogger::warning(loading_timeout_log_line(phase, elapsed, state.current_video_id.get()));

  if (steps.retry_age_restricted_track && steps.retry_age_restricted_track()) return;

  state.is_loading = false;
  state.playback_fully_started = false;
  const std::string timeout_text = _("player_loading_timeout");
  const std::string message =
      steps.age_restriction_message ? steps.age_restriction_message(timeout_text) : timeout_text;
  if (steps.handle_unplayable_track) steps.handle_unplayable_track("timeout", message);
  PlayerCore::post_if_available(player.self_ref, [](PlayerCore& live) { play_next_after_failure(live); });
}

void play_next_after_failure(PlayerCore& player) {
  try {
    if (!player.is_window_available()) return;
    const std::string repeat = player.state.current_repeat_mode.get();
    const bool autoplay = player.player_settings().autoplay_next_from_app_list;
    if (player.state.unplayable_current_track.load()) {
      // A failed track never repeats; list autoplay alone moves past it, silently.
      if (repeat != REPEAT_OFF) return;
      if (autoplay) player.play_next_on_eof();
      return;
    }
    if (repeat == REPEAT_ALL || autoplay) {
      player.play_next_on_eof();
    } else if (player.speak) {
      player.speak(_("player_end_video_no_autoplay"), false);
    }
  } catch (const std::exception& error) {
    ErrorLogger::exception(std::string("Player timeout navigation failed: ") + error.what());
  } catch (...) {
    ErrorLogger::exception("Player timeout navigation failed: unknown error");
  }
}

// The event controller's part: the age-restricted retry may take the track over; otherwise it
// is marked unplayable with the timeout's text (or the age text when its age refused it).
void PlayerEventController::handle_loading_timeout() {
  TrackFailureSteps steps;
  steps.handle_unplayable_track = [this](const std::string& source, const std::string& message) {
    handle_unplayable_track(source, message);
  };
  steps.retry_age_restricted_track = [this] { return retry_age_restricted_track(); };
  steps.age_restriction_message = [this](const std::string& text) { return age_restriction_message(text); };
  time_out_loading(player, steps);
}

void PlayerEventController::try_play_next_after_timeout() { play_next_after_failure(player); }

}  // namespace vt::player
