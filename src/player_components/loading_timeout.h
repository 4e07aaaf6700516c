// SPDX-License-Identifier: MIT
// A load that missed its deadline, and what the player does after a failed track. The timeout
// logs where the load stood, lets the age-restricted retry take the track over, or else marks
// it unplayable and posts the next-step decision; that decision (also posted after a playback
// error) goes on to the next track only when the repeat mode and list autoplay allow it.
// GUI thread throughout.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vt::player {

class PlayerCore;

/// The event controller's steps a timed-out track is handed to.
struct TrackFailureSteps {
  /// True when the age-restricted retry took the track over; none: there is no retry.
  std::function<bool()> retry_age_restricted_track;
  /// The message to speak for `message`'s failure (an age-verification text when the failure
  /// was age-related); none: `message` as it is.
  std::function<std::string(const std::string& message)> age_restriction_message;
  /// Marks the track unplayable (source, message).
  std::function<void(const std::string& source, const std::string& message)> handle_unplayable_track;
};

/// The warning written when a load times out: "Player startup timed out during <phase> after
/// <seconds, one decimal>s for video <id or "unknown">".
[[nodiscard]] std::string loading_timeout_log_line(const std::string& phase, double elapsed_seconds,
                                                   const std::optional<std::string>& video_id);

/// The loading timer fired (the event controller's `handle_loading_timeout`): does nothing
/// unless the player is available and still loading.
void time_out_loading(PlayerCore& player, const TrackFailureSteps& steps);
/// After a failed track (the event controller's `try_play_next_after_timeout`): the next track
/// when the repeat mode and list autoplay allow it. Never throws: a failure is logged and the
/// player stays stopped.
void play_next_after_failure(PlayerCore& player);

}  // namespace vt::player
