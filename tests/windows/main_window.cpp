// SPDX-License-Identifier: MIT
// The main window with stand-in services and twenty result rows on the Search page.
#include "windows/main_frame_rows.h"
#include "windows/window_main.h"

VT_WINDOW_PROGRAM(vt::test::main_frame_with_rows())
