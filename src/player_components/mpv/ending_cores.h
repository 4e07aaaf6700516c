// SPDX-License-Identifier: MIT
// The cores of the process that are still ending. libmpv's video output is a window of its own
// inside a player frame's video panel until the core's termination returns: destroying the panel
// first (the player frame, or the main window the frame belongs to) pulls that window from under
// libmpv, whose video thread then fails on it after putting back Xlib's default error handler,
// which ends the process. So whatever would destroy such a parent asks here first.
#pragma once

#include <memory>
#include <vector>

#include "base/threads.h"

namespace vt::player {

/// Records the thread a core is being terminated on (null: nothing). Thread-safe.
void track_ending_core(const std::shared_ptr<SpawnedThread>& termination);
/// The recorded terminations that have not returned yet, oldest first. Thread-safe.
[[nodiscard]] std::vector<std::shared_ptr<SpawnedThread>> ending_cores();

}  // namespace vt::player
