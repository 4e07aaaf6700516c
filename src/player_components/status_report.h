// SPDX-License-Identifier: MIT
// The player's state in one spoken sentence (what plays, where, and how the player is set),
// and the play queue's next playback mode with a spoken confirmation. It reads the player's
// state; the one thing it changes is the queue's mode, and only on request.
#pragma once

#include <string>
#include <vector>

#include "player_components/controller_interfaces.h"

namespace vt::player {

class PlayerStatusReporter final : public StatusReporterApi {
 public:
  using StatusReporterApi::StatusReporterApi;

  /// Speaks the status sentence; "player_not_available" without a core, "error_player_status"
  /// when the sentence cannot be built (never part of a sentence).
  void speak() override;
  /// Moves the play queue to its next mode and speaks it; silent without a queue.
  void toggle_playlist_mode() override;

  /// The sentence's parts, each translated, in their fixed order (9 to 13 of them).
  [[nodiscard]] std::vector<std::string> build_parts();
  /// The spoken name of a play-queue mode text.
  [[nodiscard]] static std::string playlist_mode_label(const std::string& mode);
};

}  // namespace vt::player
