// SPDX-License-Identifier: MIT
// What a screen reader takes a window for. wxWidgets builds every dialog on GTK as a plain
// top-level window and draws its status bar itself, so both reach AT-SPI as frames and panels:
// Orca then reads a dialog's title and focused control but never its message, and finds no
// status bar. These calls give the native widgets the roles GTK's own dialogs have.
#pragma once

class wxWindow;

namespace vt::platform {

enum class AccessibleRole {
  dialog,      ///< a window that asks or tells something; Orca reads its loose labels on opening
  alert,       ///< a message box, as GTK's message dialog: read whole on opening
  status_bar,  ///< what Orca's "read status bar" command looks for
};

/// Sets the role of `window`'s native widget (a top-level window's own, for a dialog). Null
/// windows are ignored.
void set_accessible_role(wxWindow* window, AccessibleRole role);

/// Makes the static text `label` the message of its window: a text that labels no control
/// (the toolkit ties a label with an Alt key to the control after it, and a screen reader reads
/// a label that names a control only with that control), so the window's text is read when it
/// opens. Null windows are ignored.
void set_window_message(wxWindow* label);

/// From now on every native message box (GTK's message dialog) is named by its title, as the
/// program's own dialogs are: GTK names it by its kind ("Information", "Question") and the title
/// would never be heard. Repeatable.
void name_message_boxes_by_title();

}  // namespace vt::platform
