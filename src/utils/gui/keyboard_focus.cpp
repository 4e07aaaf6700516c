// SPDX-License-Identifier: MIT
#include "utils/gui/keyboard_focus.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace vt {

namespace {

/// The innermost control below `window` whose native widget is `widget` or holds it; `window`
/// itself when none does.
wxWindow* control_holding(wxWindow* window, GtkWidget* widget) {
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (wxWindow* child : window->GetChildren()) {
      GtkWidget* handle = child->IsTopLevel() ? nullptr : child->GetHandle();
      if (handle != nullptr && (handle == widget || gtk_widget_is_ancestor(widget, handle))) {
        window = child;
        deeper = true;
        break;
      }
    }
  }
  return window;
}

}  // namespace

wxWindow* focused_control() {
  for (wxWindow* top : wxTopLevelWindows) {
    GtkWidget* handle = top->GetHandle();
    if (handle == nullptr || !GTK_IS_WINDOW(handle) || !gtk_window_is_active(GTK_WINDOW(handle))) continue;
    if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(handle))) return control_holding(top, focus);
  }
  return wxWindow::FindFocus();
}

}  // namespace vt
