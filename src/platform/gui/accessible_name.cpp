// SPDX-License-Identifier: MIT
#include "platform/gui/accessible_name.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace vt::platform {

namespace {

void set_widget_name(GtkWidget* widget, const std::string& name) {
  if (widget == nullptr) return;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget))
    atk_object_set_name(accessible, name.c_str());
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

/// A mnemonic registered with the GTK window that holds its target, as GtkLabel registers its
/// own: the toolkit activates it on Alt+key, cycling when several targets share the key, and
/// only among those that are shown.
struct BoundMnemonic {
  std::string key;
  guint keyval = 0;
  GtkWidget* target = nullptr;
  GtkWindow* window = nullptr;  // where it is registered; cleared if that window goes first
};

constexpr const char* BOUND_MNEMONIC_KEY = "vt-bound-mnemonic";

void unregister(BoundMnemonic* bound) {
  if (bound->window == nullptr) return;
  gtk_window_remove_mnemonic(bound->window, bound->keyval, bound->target);
  g_object_remove_weak_pointer(G_OBJECT(bound->window), reinterpret_cast<gpointer*>(&bound->window));
  bound->window = nullptr;
}

void register_with_toplevel(BoundMnemonic* bound) {
  GtkWidget* top = gtk_widget_get_toplevel(bound->target);
  if (top == nullptr || !gtk_widget_is_toplevel(top) || !GTK_IS_WINDOW(top)) return;
  bound->window = GTK_WINDOW(top);
  g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&bound->window));
  gtk_window_add_mnemonic(bound->window, bound->keyval, bound->target);
}

/// Moved into another window, or out of any: the mnemonic moves with it.
void on_hierarchy_changed(GtkWidget*, GtkWidget*, gpointer data) {
  auto* bound = static_cast<BoundMnemonic*>(data);
  unregister(bound);
  register_with_toplevel(bound);
}

void on_target_destroyed(GtkWidget*, gpointer data) { unregister(static_cast<BoundMnemonic*>(data)); }

void free_bound(gpointer data) {
  auto* bound = static_cast<BoundMnemonic*>(data);
  unregister(bound);
  g_signal_handlers_disconnect_by_data(bound->target, bound);
  delete bound;
}

/// The key's GDK value: what the toolkit compares with the lower-case key pressed with Alt.
guint keyval_of(const std::string& key) {
  const gunichar c = g_utf8_get_char_validated(key.c_str(), static_cast<gssize>(key.size()));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || c == 0) return 0;
  return gdk_keyval_to_lower(gdk_unicode_to_keyval(c));
}

}  // namespace

void bind_mnemonic(wxWindow* window, const std::string& key) {
  if (window == nullptr) return;
  GtkWidget* target = focus_widget(window);
  if (target == nullptr) return;
  // Dropping the old data unregisters the old key.
  g_object_set_data(G_OBJECT(target), BOUND_MNEMONIC_KEY, nullptr);
  const guint keyval = key.empty() ? 0 : keyval_of(key);
  if (keyval == 0) return;
  auto* bound = new BoundMnemonic{key, keyval, target, nullptr};
  g_object_set_data_full(G_OBJECT(target), BOUND_MNEMONIC_KEY, bound, free_bound);
  g_signal_connect(target, "hierarchy-changed", G_CALLBACK(on_hierarchy_changed), bound);
  g_signal_connect(target, "destroy", G_CALLBACK(on_target_destroyed), bound);
  register_with_toplevel(bound);
}

std::string bound_mnemonic(const wxWindow* window) {
  if (window == nullptr) return {};
  GtkWidget* target = focus_widget(const_cast<wxWindow*>(window));
  if (target == nullptr) return {};
  const auto* bound =
      static_cast<const BoundMnemonic*>(g_object_get_data(G_OBJECT(target), BOUND_MNEMONIC_KEY));
  return bound != nullptr ? bound->key : std::string();
}

void set_native_accessible_name(wxWindow* window, const std::string& name) {
  if (window == nullptr) return;
  GtkWidget* outer = window->GetHandle();
  set_widget_name(outer, name);
  GtkWidget* inner = focus_widget(window);
  if (inner != outer) set_widget_name(inner, name);
}

void set_label_target(wxWindow* label, wxWindow* control) {
  if (label == nullptr || control == nullptr) return;
  GtkWidget* label_widget = label->GetHandle();
  GtkWidget* target = focus_widget(control);
  if (label_widget == nullptr || target == nullptr || !GTK_IS_LABEL(label_widget)) return;
  gtk_label_set_mnemonic_widget(GTK_LABEL(label_widget), target);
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
