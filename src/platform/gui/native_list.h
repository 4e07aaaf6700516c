// SPDX-License-Identifier: MIT
// Keyboard behaviour of the native list view (a GTK tree view) brought in line with the list
// the program is designed for: the Tab key never stops on column headers, and typed letters
// stay in the list instead of opening the toolkit's search box, which takes the focus away.
#pragma once

#include <functional>

class wxWindow;

namespace vt::platform {

/// Keeps the column headers of the list `window` out of the focus order (a screen reader still
/// reads them) and turns off the toolkit's type-ahead search box, so the list's own handling
/// gets the typed letters; focus given to the list's frame (a label's Alt key) goes on to the
/// rows; a screen reader that asks a cell for its header cells gets a list (empty for the row's).
/// Call again after columns change. Windows that are no native list
/// are ignored.
void settle_native_list_keys(wxWindow* window);

/// Moves the keyboard cursor of the flat list `window` to the first shown cell of `row` and
/// selects that row, as an arrow key does, so a screen reader hears the row. False when the
/// window is no native list or the row does not exist.
bool move_native_list_cursor(wxWindow* window, long row);

/// Runs `action` when Space (without Ctrl, Alt or Shift) is pressed in the list `window`. The
/// native list takes Space for itself before the toolkit's key events are sent, so a list that
/// gives Space a meaning of its own asks here. When `action` answers false the list handles the
/// key as usual. Windows that are no native list are ignored.
void on_native_list_space(wxWindow* window, std::function<bool()> action);

}  // namespace vt::platform
