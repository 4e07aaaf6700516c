// SPDX-License-Identifier: MIT
// Work placed against the toolkit's painting: a task run ahead of the layout and painting the
// toolkit has pending, so what it changes is drawn in the same frame as what came before it; and
// work that can wait until the next frame has been drawn, so what that frame shows (a list's new
// rows) is not held up by it.
#pragma once

#include <chrono>
#include <functional>

class wxWindow;

namespace vt::platform {

/// Runs `task` once on the GUI thread before the toolkit lays out and paints what is pending
/// (where posted work runs only once they are done). Safe from any thread; dropped once the
/// application object is gone.
void ahead_of_paint(std::function<void()> task);

/// Runs `task` once on the GUI thread after the next frame of `window`'s top-level window has
/// been painted, or after `at_most` when no frame comes first (a hidden window paints none; an
/// unrealised one has no frame clock, and the task is only posted). The task guards what it
/// touches: the window may be gone by then.
void after_next_frame(wxWindow* window, std::function<void()> task,
                      std::chrono::milliseconds at_most = std::chrono::milliseconds(100));

}  // namespace vt::platform
