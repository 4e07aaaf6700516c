// SPDX-License-Identifier: MIT
#include "platform/gui/accessible_name.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <map>

namespace vt::platform {

namespace {

// A tree view's accessible object, once it exists, makes GTK emit one children-changed signal
// per row and shown column whenever the rows are replaced: hundreds of thousands for a long
// list. So a list view's name waits on the widget until its accessible object is made (by a
// screen reader reading the window, or by the toolkit at the list's first focus, before it
// reports that focus), and is set on it then. The widget class's `get_accessible`, through
// which every such object is made and found, is wrapped to do that.
constexpr const char* PENDING_NAME_KEY = "vt-pending-accessible-name";
constexpr const char* ACCESSIBLE_MADE_KEY = "vt-accessible-made";

using GetAccessible = AtkObject* (*)(GtkWidget*);

/// The toolkit's own `get_accessible` of each class that was wrapped.
std::map<GType, GetAccessible>& wrapped_classes() {
  static std::map<GType, GetAccessible> classes;
  return classes;
}

AtkObject* get_accessible_naming(GtkWidget* widget) {
  // A class derived from a wrapped one after the wrapping inherits the wrapper.
  GetAccessible original = nullptr;
  for (GType type = G_TYPE_FROM_INSTANCE(widget); type != 0 && original == nullptr;
       type = g_type_parent(type)) {
    const auto found = wrapped_classes().find(type);
    if (found != wrapped_classes().end()) original = found->second;
  }
  if (original == nullptr) return nullptr;
  AtkObject* accessible = original(widget);
  if (accessible == nullptr) return accessible;
  GObject* object = G_OBJECT(widget);
  if (g_object_get_data(object, ACCESSIBLE_MADE_KEY) == nullptr)
    g_object_set_data(object, ACCESSIBLE_MADE_KEY, GINT_TO_POINTER(1));
  if (const auto* pending = static_cast<const char*>(g_object_get_data(object, PENDING_NAME_KEY))) {
    atk_object_set_name(accessible, pending);
    g_object_set_data(object, PENDING_NAME_KEY, nullptr);
  }
  return accessible;
}

/// Wraps `get_accessible` of the widget's class, once per class.
void wrap_class(GtkWidget* widget) {
  auto* widget_class = GTK_WIDGET_GET_CLASS(widget);
  if (widget_class->get_accessible == get_accessible_naming) return;
  wrapped_classes()[G_TYPE_FROM_INSTANCE(widget)] = widget_class->get_accessible;
  widget_class->get_accessible = get_accessible_naming;
}

void set_widget_name(GtkWidget* widget, const std::string& name) {
  if (widget == nullptr) return;
  if (GTK_IS_TREE_VIEW(widget)) {
    wrap_class(widget);
    if (g_object_get_data(G_OBJECT(widget), ACCESSIBLE_MADE_KEY) == nullptr) {
      g_object_set_data_full(G_OBJECT(widget), PENDING_NAME_KEY, g_strdup(name.c_str()), g_free);
      return;
    }
  }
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

namespace {

/// The GtkLabel of a static text, or the title of a static box (a frame with a label of its own).
GtkWidget* label_widget_of(wxWindow* label) {
  GtkWidget* widget = label != nullptr ? label->GetHandle() : nullptr;
  if (widget != nullptr && GTK_IS_FRAME(widget)) widget = gtk_frame_get_label_widget(GTK_FRAME(widget));
  return widget != nullptr && GTK_IS_LABEL(widget) ? widget : nullptr;
}

/// Ties `label_widget` to `target` (none: to nothing). A screen reader may already have read the
/// old tie, and the accessible objects keep relations once made, so the old pair is untied
/// there too.
void retie(GtkWidget* label_widget, GtkWidget* target) {
  if (GtkWidget* old = gtk_label_get_mnemonic_widget(GTK_LABEL(label_widget));
      old != nullptr && old != target) {
    AtkObject* label_object = gtk_widget_get_accessible(label_widget);
    AtkObject* old_object = gtk_widget_get_accessible(old);
    if (label_object != nullptr && old_object != nullptr) {
      atk_object_remove_relationship(label_object, ATK_RELATION_LABEL_FOR, old_object);
      atk_object_remove_relationship(old_object, ATK_RELATION_LABELLED_BY, label_object);
    }
  }
  gtk_label_set_mnemonic_widget(GTK_LABEL(label_widget), target);
}

void keep_untied(GtkWidget* label_widget, GParamSpec*, gpointer) {
  if (gtk_label_get_mnemonic_widget(GTK_LABEL(label_widget)) != nullptr) retie(label_widget, nullptr);
}

constexpr const char* LABEL_TARGET_KEY = "vt-label-target";

/// The control a label was tied to, held weakly: the tie lasts while both live.
struct LabelTarget {
  GtkWidget* target = nullptr;
};

void free_label_target(gpointer data) {
  auto* held = static_cast<LabelTarget*>(data);
  if (held->target != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(held->target), reinterpret_cast<gpointer*>(&held->target));
  delete held;
}

/// Keeps a label tied to its control whenever the toolkit ties it elsewhere.
void keep_tied(GtkWidget* label_widget, GParamSpec*, gpointer) {
  const auto* held =
      static_cast<const LabelTarget*>(g_object_get_data(G_OBJECT(label_widget), LABEL_TARGET_KEY));
  if (held == nullptr || held->target == nullptr) return;
  if (gtk_label_get_mnemonic_widget(GTK_LABEL(label_widget)) != held->target)
    retie(label_widget, held->target);
}

}  // namespace

void set_label_target(wxWindow* label, wxWindow* control) {
  if (control == nullptr) return;
  GtkWidget* label_widget = label_widget_of(label);
  GtkWidget* target = focus_widget(control);
  if (label_widget == nullptr || target == nullptr) return;
  g_signal_handlers_disconnect_by_func(label_widget, reinterpret_cast<gpointer>(keep_untied), nullptr);
  retie(label_widget, target);
  // The toolkit ties each label to the window made after it again as the windows are set up
  // (for a list, its scrolled frame, where the focus stops on nothing): the tie is made anew.
  auto* held = new LabelTarget{target};
  g_object_add_weak_pointer(G_OBJECT(target), reinterpret_cast<gpointer*>(&held->target));
  g_object_set_data_full(G_OBJECT(label_widget), LABEL_TARGET_KEY, held, free_label_target);
  if (g_signal_handler_find(label_widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                            reinterpret_cast<gpointer>(keep_tied), nullptr) == 0) {
    g_signal_connect(label_widget, "notify::mnemonic-widget", G_CALLBACK(keep_tied), nullptr);
  }
}

void untie_label(wxWindow* label) {
  GtkWidget* label_widget = label_widget_of(label);
  if (label_widget == nullptr) return;
  g_object_set_data(G_OBJECT(label_widget), LABEL_TARGET_KEY, nullptr);
  retie(label_widget, nullptr);
  // The toolkit ties it again as the windows around it are set up.
  g_signal_connect(label_widget, "notify::mnemonic-widget", G_CALLBACK(keep_untied), nullptr);
}

void set_first_page_focus(wxWindow* control) {
  GtkWidget* widget = focus_widget(control);
  if (widget == nullptr) return;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (top == nullptr || !GTK_IS_WINDOW(top)) {
    control->SetFocus();
    return;
  }
  // The notebook records where a page's focus was as the focus leaves the page: the control
  // takes the focus, the window lets it go (which records it) and the control takes it again,
  // so the page shows with the focus on it.
  gtk_widget_grab_focus(widget);
  gtk_window_set_focus(GTK_WINDOW(top), nullptr);
  control->SetFocus();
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
