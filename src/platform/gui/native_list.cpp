// SPDX-License-Identifier: MIT
#include "platform/gui/native_list.h"

#include <gtk/gtk.h>
#include <wx/dataview.h>

namespace vt::platform {

namespace {

constexpr const char* GUARDED_KEY = "vt-header-unclickable";

/// The toolkit wrapper turns headers clickable again on some column changes; a clickable
/// header is a focus stop, so every such change is undone at once.
void keep_unclickable(GObject* column, GParamSpec*, gpointer) {
  auto* tree_column = GTK_TREE_VIEW_COLUMN(column);
  if (gtk_tree_view_column_get_clickable(tree_column)) gtk_tree_view_column_set_clickable(tree_column, FALSE);
}

gboolean run_space_action(GtkWidget*, GdkEventKey* event, gpointer data) {
  constexpr guint MODIFIERS = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;
  if ((event->state & MODIFIERS) != 0) return FALSE;
  if (event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space) return FALSE;
  const auto& action = *static_cast<std::function<bool()>*>(data);
  return action && action() ? TRUE : FALSE;
}

void free_space_action(gpointer data, GClosure*) { delete static_cast<std::function<bool()>*>(data); }

/// The scrolled frame around the rows took the focus (a mnemonic, the toolkit's own focus
/// call): the rows take it, where the keys and the screen reader's cursor are.
gboolean pass_focus_to_rows(GtkWidget*, GdkEvent*, gpointer view) {
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return FALSE;
}

}  // namespace

void settle_native_list_keys(wxWindow* window) {
  auto* list = dynamic_cast<wxDataViewCtrl*>(window);
  if (list == nullptr) return;
  GtkWidget* widget = list->GtkGetTreeView();
  if (widget == nullptr || !GTK_IS_TREE_VIEW(widget)) return;
  GtkTreeView* view = GTK_TREE_VIEW(widget);
  // A header that cannot be clicked is no focus stop; nothing here sorts by column.
  for (int i = 0; GtkTreeViewColumn* column = gtk_tree_view_get_column(view, i); ++i) {
    gtk_tree_view_column_set_clickable(column, FALSE);
    gtk_tree_view_column_set_reorderable(column, FALSE);
    if (g_object_get_data(G_OBJECT(column), GUARDED_KEY) == nullptr) {
      g_object_set_data(G_OBJECT(column), GUARDED_KEY, GINT_TO_POINTER(1));
      g_signal_connect(column, "notify::clickable", G_CALLBACK(keep_unclickable), nullptr);
    }
  }
  gtk_tree_view_set_enable_search(view, FALSE);
}

bool move_native_list_cursor(wxWindow* window, long row) {
  auto* list = dynamic_cast<wxDataViewCtrl*>(window);
  if (list == nullptr || row < 0 || list->GtkGetTreeView() == nullptr ||
      !GTK_IS_TREE_VIEW(list->GtkGetTreeView())) {
    return false;
  }
  GtkTreeView* view = GTK_TREE_VIEW(list->GtkGetTreeView());
  GtkTreeModel* model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  // A flat list: the path of a row is its index.
  if (model == nullptr || !gtk_tree_model_iter_nth_child(model, &iter, nullptr, static_cast<gint>(row)))
    return false;
  GtkTreeViewColumn* first_shown = nullptr;
  for (int i = 0; GtkTreeViewColumn* column = gtk_tree_view_get_column(view, i); ++i) {
    if (gtk_tree_view_column_get_visible(column)) {
      first_shown = column;
      break;
    }
  }
  // A cursor on a cell, not only on a row, is what reports the focused cell.
  GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
  gtk_tree_view_set_cursor(view, path, first_shown, FALSE);
  gtk_tree_path_free(path);
  return true;
}

void on_native_list_space(wxWindow* window, std::function<bool()> action) {
  auto* list = dynamic_cast<wxDataViewCtrl*>(window);
  if (list == nullptr || list->GtkGetTreeView() == nullptr || !GTK_IS_TREE_VIEW(list->GtkGetTreeView()))
    return;
  // Connected before the tree view's own handler, which selects the row on Space and stops there.
  g_signal_connect_data(list->GtkGetTreeView(), "key-press-event", G_CALLBACK(run_space_action),
                        new std::function<bool()>(std::move(action)), free_space_action, GConnectFlags(0));
  GtkWidget* frame = list->GetHandle();
  if (frame != nullptr && frame != list->GtkGetTreeView())
    g_signal_connect_object(frame, "focus-in-event", G_CALLBACK(pass_focus_to_rows), list->GtkGetTreeView(),
                            GConnectFlags(0));
}

}  // namespace vt::platform
