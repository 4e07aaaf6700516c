// SPDX-License-Identifier: MIT
// The player's diagnostic lines: written to standard output only while the player's debug
// switch is on (off as shipped). Tests turn it on and catch the lines.
#pragma once

#include <functional>
#include <string_view>

namespace vt::player {

/// Whether player diagnostics are written; starts as `config::DEBUG_PLAYER`.
[[nodiscard]] bool debug_player_enabled();
/// Writes `line` (with a line feed) to the debug sink while the switch is on.
void debug_line(std::string_view line);

/// Test seams: switch the diagnostics and catch their lines (an empty sink: standard output).
void set_debug_player_for_testing(bool enabled);
void set_debug_sink_for_testing(std::function<void(std::string_view)> sink);

}  // namespace vt::player
