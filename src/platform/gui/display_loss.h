// SPDX-License-Identifier: MIT
// The end of the display (the X server goes: a session that ends, a server that crashes). Xlib
// tells the process through its I/O error handler, on whichever thread met the lost connection
// first: the GUI thread, or a media engine's video thread with a connection of its own. The
// toolkit's handler ends the process right there, and nothing of the program's is stored. The
// handler put in its place here runs the program's ending instead, once; every other thread that
// meets the loss meanwhile waits there, since a handler that returns has Xlib end the process.
// Nothing the ending does may touch a window: they went with the display.
#pragma once

#include <functional>

#include "base/thread_annotations.h"

namespace vt::platform {

/// Runs on the thread that met the loss first and gives the status the process ends with.
using DisplayLossEnding = std::function<int()>;

/// Puts `ending` in place of the toolkit's handler, for every connection to the display from now
/// on and those open already; call it once the toolkit has opened its display (it installs its
/// own handler as it opens it). An empty ending hands the loss to the toolkit's handler, which
/// ends the process with status 1. A later call replaces the ending.
void on_display_loss(VT_RUNS_ON_ITS_OWN_THREAD DisplayLossEnding ending);

}  // namespace vt::platform
