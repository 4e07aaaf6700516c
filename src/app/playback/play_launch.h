// SPDX-License-Identifier: MIT
// What a launch loads: a value (a video id, a link, another address, a playlist or channel id)
// and its type hint ("video", "playlist", "channel", anything else: an address) decide whether
// the player loads a video by id or plays an address, or whether the launch is refused.
// Everything that reaches the player passes the one address gate and the id alphabets here,
// before a window is opened. Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vt::app {

/// The video id a "video" launch loads: the id of a YouTube link (none for a link that names
/// no video), else the trimmed value when it has the form of a video id, else none.
[[nodiscard]] std::optional<std::string> video_id_for_launch(std::string_view value);

struct LaunchPlan {
  enum class Action { LoadVideoId, PlayAddress, Refused };
  Action action = Action::Refused;
  /// The video id or the address; empty when refused.
  std::string target;
  /// Whether the resume position goes with it (not for playlists and channels).
  bool passes_resume = true;
  /// The translation key spoken for a refusal.
  std::string refusal_key;
};

/// The plan for `value` launched with `item_type_hint`.
[[nodiscard]] LaunchPlan plan_launch(std::string_view value, std::string_view item_type_hint);

}  // namespace vt::app
