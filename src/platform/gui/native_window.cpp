// SPDX-License-Identifier: MIT
#include "platform/gui/native_window.h"

#include <wx/window.h>

// Last: the X11 headers define macros that other headers use as names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace vt::platform {

std::int64_t native_window_id(wxWindow* window) {
  if (window == nullptr) return 0;
  GtkWidget* widget = window->GetHandle();
  if (widget == nullptr) return 0;
  gtk_widget_realize(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return 0;
  if (!gdk_window_ensure_native(native)) return 0;
  return static_cast<std::int64_t>(GDK_WINDOW_XID(native));
}

}  // namespace vt::platform
