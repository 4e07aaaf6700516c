// SPDX-License-Identifier: MIT
// The end of a track: libmpv's `eof-reached` (on its event thread) and `end-file` (posted to
// the GUI thread) each may end a track, and whichever comes first advances the player once.
// On the event thread nothing but the once-per-track latch and a few atomic flags is touched;
// the advance itself is posted. A playback error stops the track, is spoken once and may offer
// the video's page in the browser; an age-restricted track is first retried with the cookies
// of a signed-in browser.
//
// The end of a track is in event_controller.cpp, unplayable tracks and the browser offer in
// unplayable_track.cpp, the age-restricted retry in age_restricted_retry.cpp.
#pragma once

#include <optional>
#include <string>

#include "player_components/controller_interfaces.h"

namespace vt::player {

class MpvBackendController;

/// libmpv's end reasons by name: 0 "eof", 1 "restart", 2 "abort", 3 "quit", 4 "error",
/// 5 "redirect"; any other payload gives "unknown". The outer "reason" wins over a nested
/// event's.
[[nodiscard]] std::string extract_end_file_reason(const MpvValue& event_data);

class PlayerEventController final : public EventApi {
 public:
  using EventApi::EventApi;

  /// Opens `source_url`, else the current address, else the current video's watch page, in
  /// the browser: only an http(s) address of the video site with a host ever reaches it.
  void open_current_video_on_youtube(const std::optional<std::string>& source_url) override;
  /// The loading deadline passed (loading_timeout.cpp).
  void handle_loading_timeout() override;
  void handle_eof_reached(const std::string& name, const MpvValue& value) override;
  void handle_end_file(const MpvValue& event) override;
  /// Posts one advance per track, whichever thread asks first.
  void queue_eof_next_once(const std::string& source);

  // Unplayable tracks and the browser offer (GUI thread).
  /// Stops the current track and marks it so no end signal advances it; with `announce`
  /// speaks `message` once per track, with `offer_external` offers the browser once per track.
  void handle_unplayable_track(const std::string& source, const std::string& message, bool announce = true,
                               bool offer_external = true);
  /// Posts the question whether to open the video's page in the browser, once per track and
  /// only when neither autoplay setting is on and the address is the video site's.
  void offer_external_playback_fallback();
  /// Asks (Yes/No, No preselected) and opens `source_url` on Yes.
  void prompt_open_current_video_on_youtube(const std::string& source_url);

  // The age-restricted retry (GUI thread).
  /// The backend saw an age or cookie refusal of the track given by id and address.
  void handle_access_failure_signal(const std::string& expected_video_id,
                                    const std::string& expected_source_url);
  /// True when the retry took charge of the track (a reload started or the chooser shown).
  bool retry_age_restricted_track();
  /// Stops the track and shows the browser chooser; true only when a reload was started.
  bool prompt_age_verification(bool prefer_default = false);
  /// Loads the current track again under the authenticated deadline; false without a source.
  bool reload_age_restricted_track();
  /// `default_message`, or the age-verification text when the track failed for its age.
  [[nodiscard]] std::string age_restriction_message(const std::string& default_message);
  /// After a failed track: goes on to the next one when repeat and autoplay allow it
  /// (loading_timeout.cpp).
  void try_play_next_after_timeout();

 private:
  [[nodiscard]] MpvBackendController* backend();

  bool choosing_browser_ = false;  ///< the age chooser is open (GUI thread)
};

}  // namespace vt::player
