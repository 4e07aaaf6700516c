// SPDX-License-Identifier: MIT
// The end of a track: libmpv's `eof-reached` (on its event thread) and `end-file` (posted to
// the GUI thread) each may end a track, and whichever comes first advances the player once.
// On the event thread nothing but the once-per-track latch and a few atomic flags is touched;
// the advance itself is posted. A playback error is spoken once and stops the track.
#pragma once

#include <optional>
#include <string>

#include "player_components/controller_interfaces.h"

namespace vt::player {

/// libmpv's end reasons by name: 0 "eof", 1 "restart", 2 "abort", 3 "quit", 4 "error",
/// 5 "redirect"; any other payload gives "unknown". The outer "reason" wins over a nested
/// event's.
[[nodiscard]] std::string extract_end_file_reason(const MpvValue& event_data);

class PlayerEventController final : public EventApi {
 public:
  using EventApi::EventApi;

  void open_current_video_on_youtube(const std::optional<std::string>& source_url) override;
  /// The loading deadline passed (loading_timeout.cpp).
  void handle_loading_timeout() override;
  void handle_eof_reached(const std::string& name, const MpvValue& value) override;
  void handle_end_file(const MpvValue& event) override;
  /// Posts one advance per track, whichever thread asks first.
  void queue_eof_next_once(const std::string& source);
  /// Marks the current track unplayable and speaks `message` once per track.
  void handle_unplayable_track(const std::string& source, const std::string& message);
  /// After a failed track: goes on to the next one when repeat and autoplay allow it
  /// (loading_timeout.cpp).
  void try_play_next_after_timeout();
};

}  // namespace vt::player
