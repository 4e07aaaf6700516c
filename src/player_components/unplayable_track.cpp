// SPDX-License-Identifier: MIT
// Unplayable tracks and the offer to watch the video on its page in the web browser.
#include <wx/frame.h>

#include "core/translations.h"
#include "player_components/event_controller.h"
#include "player_components/external_playback_prompt.h"
#include "player_components/media_loading_controller.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "utils/error_logger.h"
#include "utils/media_navigation.h"
#include "utils/web_links.h"

namespace vt::player {

namespace {

/// The address a track's page is found at: the one it was played from, else its video's
/// watch page; empty when there is neither.
std::string current_page_address(const PlayerRuntimeState& state) {
  std::string address = state.current_source_url.get();
  if (!address.empty()) return address;
  const auto video_id = state.current_video_id.get();
  return video_id && !video_id->empty() ? canonical_youtube_video_url(*video_id) : std::string();
}

}  // namespace

void PlayerEventController::handle_unplayable_track(const std::string& source, const std::string& message,
                                                    bool announce, bool offer_external) {
  PlayerRuntimeState& state = player.state;
  state.unplayable_current_track = true;
  try {
    (void)player.safe_mpv_command({std::string("stop")});
  } catch (const std::exception& error) {
    ErrorLogger::warning(std::string("Could not stop an unplayable track: ") + error.what());
  }
  state.is_loading = false;
  state.playback_fully_started = false;
  state.paused = true;
  state.last_known_position = 0;
  state.eof_reached_flag = false;
  state.eof_handled_for_current_track = true;
  if (PlayerWindowPort* port = player.window_port) {
    if (PlayerTimer* timer = port->loading_timeout_timer(); timer && timer->running()) timer->stop();
  }
  // The flag is set before speaking: a message that fails to speak still counts as spoken.
  if (announce && !state.unplayable_announced.exchange(true)) {
    try {
      if (player.speak) player.speak(message, false);
    } catch (const std::exception& error) {
      ErrorLogger::warning(std::string("Could not announce an unplayable track: ") + error.what());
    }
  }
  if (offer_external) offer_external_playback_fallback();
  if (debug_player_enabled())
    debug_line("Marked track as unplayable from " + source + "; retries/autonext disabled for this track");
}

void PlayerEventController::offer_external_playback_fallback() {
  PlayerRuntimeState& state = player.state;
  if (state.external_playback_prompted.load()) return;
  const PlayerSettings& settings = player.player_settings();
  if (settings.autoplay_next_from_app_list || settings.autoplay_next_in_playlist) return;
  const std::string address = current_page_address(state);
  if (!is_youtube_url(address)) return;
  state.external_playback_prompted = true;
  PlayerCore::post_if_available(player.self_ref, [address](PlayerCore& live) {
    if (auto* events = live.controllers.get_as<PlayerEventController>(ControllerSlot::EventController))
      events->prompt_open_current_video_on_youtube(address);
  });
}

void PlayerEventController::prompt_open_current_video_on_youtube(const std::string& source_url) {
  if (!player.is_window_available()) return;
  wxWindow* parent = player.window_port ? player.window_port->frame() : nullptr;
  if (ask_open_video_page_in_browser(parent)) open_current_video_on_youtube(source_url);
}

void PlayerEventController::open_current_video_on_youtube(const std::optional<std::string>& source_url) {
  std::string address = source_url.value_or("");
  if (address.empty()) address = current_page_address(player.state);
  if (address.empty() || !is_youtube_url(address)) {
    if (player.speak) player.speak(_("player_no_youtube_url"), false);
    return;
  }
  // Only the site's own web pages go to the browser: an http or https address with a host and
  // no user part (the web-link rule), so a "javascript:" or "file:" text naming the site, or a
  // look-alike such as "https://www.youtube.com@elsewhere/", never reaches it.
  if (!is_playable_site_address(address) || !open_web_url(address)) {
    if (player.speak) player.speak(_("player_open_youtube_failed"), false);
  }
}

}  // namespace vt::player
