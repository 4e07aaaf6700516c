// SPDX-License-Identifier: MIT
#include "platform/gui/accessible_name.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace vt::platform {

namespace {

void set_widget_name(GtkWidget* widget, const std::string& name) {
  if (widget == nullptr) return;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, name.c_str());
}

/// The view inside a scrolled window (through a viewport, when there is one).
GtkWidget* inner_view(GtkWidget* widget) {
  if (widget == nullptr || !GTK_IS_SCROLLED_WINDOW(widget)) return nullptr;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child != nullptr && GTK_IS_VIEWPORT(child)) child = gtk_bin_get_child(GTK_BIN(child));
  return child;
}

GtkWidget* focus_widget(wxWindow* window) {
  GtkWidget* outer = window->GetHandle();
  if (GtkWidget* inner = inner_view(outer)) return inner;
  GtkWidget* connect = window->GetConnectWidget();
  return connect != nullptr ? connect : outer;
}

}  // namespace

void set_native_accessible_name(wxWindow* window, const std::string& name) {
  if (window == nullptr) return;
  GtkWidget* outer = window->GetHandle();
  set_widget_name(outer, name);
  GtkWidget* inner = focus_widget(window);
  if (inner != outer) set_widget_name(inner, name);
}

std::string native_accessible_name(wxWindow* window) {
  if (window == nullptr) return {};
  GtkWidget* widget = focus_widget(window);
  if (widget == nullptr) return {};
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  const char* name = accessible != nullptr ? atk_object_get_name(accessible) : nullptr;
  return name != nullptr ? std::string(name) : std::string();
}

}  // namespace vt::platform
