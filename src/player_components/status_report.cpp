// SPDX-License-Identifier: MIT
#include "player_components/status_report.h"

#include <cmath>
#include <exception>

#include "core/config.h"
#include "core/translations.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "services/playback/playlist_navigation.h"

namespace vt::player {

namespace {

/// A numeric property of the core; none when the core cannot give it.
std::optional<double> number_property(MpvCore& core, const std::string& name) {
  try {
    const MpvValue value = core.get_property(name);
    if (value.is_number()) return value.get<double>();
  } catch (const MpvError&) {
  }
  // Reached after an MpvError and also after a value that is not a number, so callers need a
  // single test for both.
  return std::nullopt;
}

std::string repeat_label(const std::string& mode) {
  if (mode == REPEAT_OFF) return _("player_status_repeat_off_label");
  if (mode == REPEAT_ONE) return _("player_status_repeat_one_label");
  if (mode == REPEAT_ALL) return _("player_status_repeat_all_label");
  return _("unknown");
}

}  // namespace

std::vector<std::string> PlayerStatusReporter::build_parts() {
  const PlayerRuntimeState& state = player.state;
  // Read once and used for several parts, so that the state, the ending and the repeat part agree
  // even if a flag changes while the list is built.
  const bool unplayable = state.unplayable_current_track.load();
  const std::string repeat_mode = state.current_repeat_mode.get();
  const bool autoplay = player.player_settings().autoplay_next_from_app_list;
  std::vector<std::string> parts;

  // Loading outranks the other states. An unplayable track is reported as paused even when the
  // paused flag is false.
  if (state.is_loading.load()) {
    parts.push_back(_("player_status_loading"));
  } else if (unplayable || state.paused.load()) {
    parts.push_back(_("player_status_paused"));
  } else {
    parts.push_back(_("player_status_playing"));
  }
  if (state.audio_output_failed.load()) parts.push_back(_("player_audio_unavailable"));
  parts.push_back(_("player_status_track", {{"title", player.get_display_title()}}));

  // Position and length are asked of the core directly, not taken from the runtime state. A value
  // the core cannot give just leaves its part out; fractions are cut, so 75.8 is formatted as 75.
  if (auto core = state.core()) {
    if (const auto position = number_property(*core, "time-pos"))
      parts.push_back(_("player_status_position_label", {{"time", format_seconds(std::trunc(*position))}}));
    if (const auto duration = number_property(*core, "duration"); duration && *duration > 0)
      parts.push_back(_("player_status_duration_label", {{"time", format_seconds(std::trunc(*duration))}}));
  }

  // The order decides what is said about the end: an unplayable track stops whatever the repeat
  // mode, a repeat mode comes before autoplay, and only without all of these does the plain stop
  // apply.
  if (unplayable) {
    parts.push_back(_("player_status_end_stop"));
  } else if (repeat_mode == REPEAT_ONE) {
    parts.push_back(_("player_status_end_repeat_one"));
  } else if (repeat_mode == REPEAT_ALL) {
    parts.push_back(_("player_status_end_repeat_all"));
  } else if (autoplay) {
    // Without a playlist manager, or with a context that has no type, the type is empty and the
    // general autoplay wording is used.
    const Record context =
        player.playlist_manager ? player.playlist_manager->get_current_list_context() : Record::object();
    const std::string type = context.is_object() ? context.value("type", std::string()) : std::string();
    if (type == "playlist") {
      parts.push_back(_("player_status_end_autoplay_playlist"));
    } else if (type == "channel") {
      parts.push_back(_("player_status_end_autoplay_channel"));
    } else {
      parts.push_back(_("player_status_end_autoplay"));
    }
  } else {
    parts.push_back(_("player_status_end_stop"));
  }

  // What the end brings says the repeat already when it repeats; said again it is noise.
  const bool end_says_repeat = !unplayable && (repeat_mode == REPEAT_ONE || repeat_mode == REPEAT_ALL);
  // With repeat "all" on a playable track the ending has said it and this part is left out. If the
  // track is unplayable, the ending says stop, so the repeat mode is named here.
  if (!end_says_repeat)
    parts.push_back(_("player_status_repeat_label", {{"mode", repeat_label(repeat_mode)}}));
  parts.push_back(
      _("player_status_autoplay_label", {{"state", _(autoplay ? "player_status_on" : "player_status_off")}}));
  parts.push_back(_("player_status_volume_label", {{"volume", state.volume.load()}}));
  if (state.muted.load()) parts.push_back(_("player_status_muted_label"));
  parts.push_back(_("player_status_speed_label", {{"speed", decimal_text(state.speed.load(), 2)}}));
  // Unlike the core values above, these two parts are not optional: both slots are used without a
  // null test and must be filled.
  parts.push_back(player.controller<SubtitleApi>(ControllerSlot::SubtitleManager).get_status_text());
  parts.push_back(player.controller<LyricsApi>(ControllerSlot::LyricsManager).get_status_text());
  return parts;
}

void PlayerStatusReporter::speak() {
  if (!player.speak) return;
  // build_parts would manage without a core and merely omit the times, so this test is what turns
  // a missing core into a message of its own.
  if (!player.state.core()) {
    player.speak(_("player_not_available"), false);
    return;
  }
  // The sentence is spoken only when complete: if building a part throws, the error text is spoken
  // and none of the collected parts.
  try {
    std::string sentence;
    for (const std::string& part : build_parts()) {
      // The separator goes in front of a part once there is text: "A" and "B" give "A. B", with
      // nothing trailing.
      if (!sentence.empty()) sentence += ". ";
      sentence += part;
    }
    player.speak(sentence, false);
  } catch (const std::exception& error) {
    player.speak(_("error_player_status"), false);
    debug_line(std::string("Status error: ") + error.what());
  }
}

void PlayerStatusReporter::toggle_playlist_mode() {
  if (player.playlist_manager == nullptr) return;
  // The label is made from the mode the manager returns, so speech follows the manager's answer
  // and no copy of the mode is kept here.
  const std::string mode = player.playlist_manager->toggle_playback_mode();
  if (player.speak) player.speak(_("player_playlist_mode", {{"mode", playlist_mode_label(mode)}}), false);
}

std::string PlayerStatusReporter::playlist_mode_label(const std::string& mode) {
  if (mode == config::PLAYBACK_MODE_QUEUE_THEN_SEARCH) return _("playback_mode_queue_then_search");
  if (mode == config::PLAYBACK_MODE_SEARCH_ONLY) return _("playback_mode_search_only");
  if (mode == config::PLAYBACK_MODE_QUEUE_ONLY) return _("playback_mode_queue_only");
  if (mode == config::PLAYBACK_MODE_HISTORY_THEN_SEARCH) return _("playback_mode_history_then_search");
  // Only an empty mode is called unknown; an unrecognised name is returned as it stands and spoken
  // that way.
  if (mode.empty()) return _("unknown");
  return mode;
}

}  // namespace vt::player
