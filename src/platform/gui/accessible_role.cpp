// SPDX-License-Identifier: MIT
#include "platform/gui/accessible_role.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace vt::platform {

namespace {

AtkRole atk_role(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::dialog:
      return ATK_ROLE_DIALOG;
    case AccessibleRole::alert:
      return ATK_ROLE_ALERT;
    case AccessibleRole::status_bar:
      return ATK_ROLE_STATUSBAR;
  }
  return ATK_ROLE_UNKNOWN;
}

/// Unties `label` from the control it names, and drops the relation its accessible object
/// already recorded (GTK keeps that one even when the tie changes).
void untie(GtkLabel* label) {
  if (gtk_label_get_mnemonic_widget(label) != nullptr) gtk_label_set_mnemonic_widget(label, nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(label));
  if (accessible == nullptr) return;
  AtkRelationSet* relations = atk_object_ref_relation_set(accessible);
  if (relations == nullptr) return;
  while (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABEL_FOR))
    atk_relation_set_remove(relations, relation);
  g_object_unref(relations);
}

/// Keeps a window's message from being tied to a control, whenever the toolkit ties it.
void keep_message_untied(GObject* object, GParamSpec*, gpointer) { untie(GTK_LABEL(object)); }

/// Runs as any widget is mapped: a message dialog's accessible name becomes its title.
gboolean name_by_title(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
  if (n_values < 1) return TRUE;
  auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (object == nullptr || !GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
  const char* title = gtk_window_get_title(GTK_WINDOW(object));
  if (title == nullptr || *title == '\0') return TRUE;
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(object)))
    atk_object_set_name(accessible, title);
  return TRUE;  // stays installed
}

}  // namespace

void name_message_boxes_by_title() {
  static const bool installed = [] {
    const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
    if (map == 0) return false;
    g_signal_add_emission_hook(map, 0, name_by_title, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

void set_accessible_role(wxWindow* window, AccessibleRole role) {
  if (window == nullptr) return;
  GtkWidget* widget = window->GetHandle();
  if (widget == nullptr) return;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget))
    atk_object_set_role(accessible, atk_role(role));
}

void set_window_message(wxWindow* label) {
  if (label == nullptr) return;
  GtkWidget* widget = label->GetHandle();
  if (widget == nullptr || !GTK_IS_LABEL(widget)) return;
  // wxWidgets ties a label with an Alt key to the control made after it, and may do so once
  // the window shows: the tie is undone whenever it is made.
  untie(GTK_LABEL(widget));
  if (g_signal_handler_find(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                            reinterpret_cast<gpointer>(keep_message_untied), nullptr) == 0) {
    g_signal_connect(widget, "notify::mnemonic-widget", G_CALLBACK(keep_message_untied), nullptr);
  }
}

}  // namespace vt::platform
