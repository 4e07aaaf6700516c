// SPDX-License-Identifier: MIT
// Which control has the keyboard focus, as the toolkit has it. The answer wx keeps
// (wxWindow::FindFocus) is what it was last told, and it is not told everything: a choice takes
// the focus in an inner button of its own, which tells wx nothing, and a control the program
// focuses while its window is inactive (as a box over it ends) stays wx's answer until another
// control of wx's says it took the focus, though a key or a page change has moved the focus on
// to such a button meanwhile. Whatever keeps the focus to give it back, or asks whether the user
// is in a window, reads it here.
#pragma once

class wxWindow;

namespace vt {

/// The control that holds the keyboard focus of the program's active window: the innermost
/// control whose native widget is or holds the toolkit's focus widget. With no window of the
/// program active, or none focused in it, wx's own answer. GUI thread.
[[nodiscard]] wxWindow* focused_control();

}  // namespace vt
