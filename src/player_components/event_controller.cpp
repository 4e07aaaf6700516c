// SPDX-License-Identifier: MIT
#include "player_components/event_controller.h"

#include "core/translations.h"
#include "player_components/loading_timeout.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"

namespace vt::player {

namespace {

std::string reason_name(const MpvValue& reason) {
  if (reason.is_number_integer()) {
    static constexpr const char* NAMES[] = {"eof", "restart", "abort", "quit", "error", "redirect"};
    const auto code = reason.get<std::int64_t>();
    return code >= 0 && code < 6 ? NAMES[code] : "unknown";
  }
  if (reason.is_string() && !reason.get<std::string>().empty()) return reason.get<std::string>();
  return "unknown";
}

}  // namespace

std::string extract_end_file_reason(const MpvValue& event_data) {
  if (!event_data.is_object()) return "unknown";
  MpvValue reason = event_data.value("reason", MpvValue());
  if (reason.is_null()) {
    const auto nested = event_data.find("event");
    if (nested != event_data.end() && nested->is_object()) reason = nested->value("reason", MpvValue());
  }
  return reason_name(reason);
}

void PlayerEventController::handle_eof_reached(const std::string&, const MpvValue& value) {
  PlayerRuntimeState& state = player.state;
  if (state.mpv_recovery_in_progress.load()) return;
  if (debug_player_enabled()) debug_line("EOF-reached changed to: " + value.dump());
  if (value.is_boolean() && !value.get<bool>()) {
    state.eof_reached_flag = false;
    return;
  }
  if (!value.is_boolean()) return;
  if (state.is_loading.load() || !state.playback_fully_started.load()) return;
  state.eof_reached_flag = true;
  queue_eof_next_once("eof-reached");
}

void PlayerEventController::handle_end_file(const MpvValue& event) {
  if (!player.is_window_available() || player.state.mpv_recovery_in_progress.load()) return;
  const std::string reason = extract_end_file_reason(event);
  // A refused load ends after its age retry was started (or while the chooser is open): that
  // end belongs to no track the player still plays, and handled it would stop the retry.
  MpvBackendController* mpv_backend = backend();
  if (choosing_browser_ || (mpv_backend && mpv_backend->ends_earlier_entry(event))) {
    if (debug_player_enabled()) debug_line("MPV END-FILE of an earlier load ignored: reason=" + reason);
    return;
  }
  if (debug_player_enabled()) {
    debug_line("MPV END-FILE: reason=" + reason +
               ", loading=" + (player.state.is_loading.load() ? "True" : "False") +
               ", repeat=" + player.state.current_repeat_mode.get() +
               ", autoplay=" + (player.player_settings().autoplay_next_from_app_list ? "True" : "False"));
  }
  if (reason == "eof") {
    queue_eof_next_once("end-file");
  } else if (reason == "error") {
    // An age refusal is retried with a browser's cookies first; only what that declines is
    // given up as unplayable.
    if (retry_age_restricted_track()) return;
    // A second error end of the same track must not move on a second time (skipping a track).
    const bool first_failure = !player.state.unplayable_current_track.load();
    handle_unplayable_track("end-file-error", age_restriction_message(_("player_playback_error")));
    if (first_failure)
      PlayerCore::post_if_available(player.self_ref, [](PlayerCore& live) { play_next_after_failure(live); });
  }
}

void PlayerEventController::queue_eof_next_once(const std::string& source) {
  PlayerRuntimeState& state = player.state;
  if (!player.is_window_available()) return;
  if (state.is_loading.load() || state.current_repeat_mode.get() == REPEAT_ONE) return;
  // One atomic test-and-set: of two end signals racing on two threads, exactly one advances.
  if (state.eof_handled_for_current_track.exchange(true)) {
    if (debug_player_enabled()) debug_line("EOF ignored (" + source + ") because it was already handled.");
    return;
  }
  if (debug_player_enabled()) debug_line("EOF handled from " + source + "; queuing play_next_on_eof");
  PlayerCore::post_if_available(player.self_ref, [](PlayerCore& live) { live.play_next_on_eof(); });
}

}  // namespace vt::player
