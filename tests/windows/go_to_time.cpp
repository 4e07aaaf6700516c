// SPDX-License-Identifier: MIT
// The player's go-to-time dialog on its own, as it opens over a track at 2:05, for the
// screen-reader tests.
#include "player_components/go_to_time_dialog.h"
#include "windows/window_main.h"

VT_WINDOW_PROGRAM(new vt::player::GoToTimeDialog(nullptr, "2:05"))
