// SPDX-License-Identifier: MIT
// The age-restricted retry: a track the video site gives only to viewers whose age is verified
// is loaded once more with the cookies of a browser the user is signed in with; without a
// usable browser, or after that one retry, the user chooses a browser in the chooser.
#include <wx/frame.h>

#include "core/translations.h"
#include "player_components/age_verification_chooser.h"
#include "player_components/event_controller.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/player_core.h"
#include "utils/media_navigation.h"

namespace vt::player {

namespace {

AgeVerificationChooser& age_chooser_slot() {
  static AgeVerificationChooser chooser;
  return chooser;
}

}  // namespace

AgeVerificationChooser set_age_verification_chooser(AgeVerificationChooser chooser) {
  AgeVerificationChooser previous = std::move(age_chooser_slot());
  age_chooser_slot() = std::move(chooser);
  return previous;
}

const AgeVerificationChooser& age_verification_chooser() { return age_chooser_slot(); }

MpvBackendController* PlayerEventController::backend() {
  auto* slot = player.controllers.get_as<BackendSlot>(ControllerSlot::BackendController);
  return slot ? &slot->backend() : nullptr;
}

void PlayerEventController::handle_access_failure_signal(const std::string& expected_video_id,
                                                         const std::string& expected_source_url) {
  PlayerRuntimeState& state = player.state;
  if (!player.is_window_available() || !state.is_loading.load()) return;
  // A signal of an earlier track: the flag stays set, so that track posts no further one.
  if (expected_video_id != state.current_video_id.get().value_or(std::string()) ||
      expected_source_url != state.current_source_url.get())
    return;
  state.access_failure_handling_queued = false;
  if (state.browser_cookie_failure.exchange(false)) {
    state.age_restricted_failure = true;
    if (player.speak) player.speak(_("player_age_verification_failed"), false);
    (void)prompt_age_verification(true);
    return;
  }
  if (state.age_restricted_failure.load()) (void)retry_age_restricted_track();
}

bool PlayerEventController::retry_age_restricted_track() {
  PlayerRuntimeState& state = player.state;
  if (!state.age_restricted_failure.load()) return false;
  if (state.age_auth_retry_attempted.exchange(true)) {
    (void)prompt_age_verification();
    return true;
  }
  MpvBackendController* mpv_backend = backend();
  const std::string browser = mpv_backend ? mpv_backend->get_authenticated_playback_browser() : std::string();
  if (browser.empty() || !mpv_backend->enable_authenticated_playback(browser)) {
    (void)prompt_age_verification();
    return true;
  }
  return reload_age_restricted_track();
}

bool PlayerEventController::prompt_age_verification(bool prefer_default) {
  PlayerRuntimeState& state = player.state;
  if (!state.age_restricted_failure.load()) return false;
  try {
    (void)player.safe_mpv_command({std::string("stop")});
  } catch (...) {
    // The chooser is shown whether or not the core took the stop.
  }
  // Not loading: a deadline or signal that arrives while the chooser is open does nothing.
  state.is_loading = false;
  state.playback_fully_started = false;
  state.paused = true;

  MpvBackendController* mpv_backend = backend();
  const std::string start_browser =
      prefer_default || !mpv_backend ? std::string() : mpv_backend->get_authenticated_playback_browser();
  std::string chosen;
  if (const AgeVerificationChooser& choose = age_verification_chooser()) {
    wxWindow* parent = player.window_port ? player.window_port->frame() : nullptr;
    // The chooser's open button reaches this controller through the player, so a press after
    // the window went does nothing.
    std::weak_ptr<PlayerCore> weak = player.self_ref;
    // The refused load ends while the chooser is open: its answer decides what follows.
    choosing_browser_ = true;
    try {
      chosen = choose(parent, start_browser, [weak] {
        if (auto live = weak.lock(); live && live->is_window_available())
          live->open_current_video_on_youtube();
      });
    } catch (...) {
      choosing_browser_ = false;
      throw;
    }
    choosing_browser_ = false;
  }
  if (chosen.empty()) {
    handle_unplayable_track("age-verification-cancelled", _("player_age_verification_required"), false,
                            false);
    return false;
  }
  if (mpv_backend) (void)mpv_backend->save_authenticated_playback_browser(chosen);
  if (!mpv_backend || !mpv_backend->enable_authenticated_playback(chosen)) {
    handle_unplayable_track("age-verification-browser-error", _("player_age_verification_failed"), true,
                            false);
    return false;
  }
  state.age_auth_retry_attempted = true;
  return reload_age_restricted_track();
}

bool PlayerEventController::reload_age_restricted_track() {
  PlayerRuntimeState& state = player.state;
  MpvBackendController* mpv_backend = backend();
  std::string source = state.current_source_url.get();
  if (source.empty()) {
    const auto video_id = state.current_video_id.get();
    if (video_id && !video_id->empty()) source = canonical_youtube_video_url(*video_id);
  }
  if (source.empty()) return false;

  state.age_restricted_failure = false;
  state.unplayable_current_track = false;
  state.unplayable_announced = false;
  state.eof_handled_for_current_track = false;
  state.eof_reached_flag = false;
  state.is_loading = true;
  state.playback_fully_started = false;
  state.paused = false;
  // Reading and decrypting a browser's cookies takes a while: the longer deadline.
  if (auto* loading = player.controllers.get_as<MediaLoadingApi>(ControllerSlot::MediaLoadingController))
    loading->restart_authenticated_loading_deadline();
  if (player.speak) player.speak(_("player_age_verification_retry"), false);
  (void)player.safe_mpv_command({std::string("stop")});
  if (mpv_backend) mpv_backend->load_file(source);
  if (auto core = player.state.core()) {
    try {
      core->set_option("pause", false);
    } catch (...) {
      // A core that refuses the unpause still plays the new file from its own state.
    }
  }
  return true;
}

std::string PlayerEventController::age_restriction_message(const std::string& default_message) {
  if (!player.state.age_restricted_failure.load()) return default_message;
  MpvBackendController* mpv_backend = backend();
  const bool saved = mpv_backend && !mpv_backend->get_authenticated_playback_browser().empty();
  return _(saved ? "player_age_verification_failed" : "player_age_verification_required");
}

}  // namespace vt::player
