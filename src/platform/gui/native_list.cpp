// SPDX-License-Identifier: MIT
#include "platform/gui/native_list.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/dataview.h>

namespace vt::platform {

namespace {

constexpr const char* GUARDED_KEY = "vt-header-unclickable";
constexpr const char* FOCUS_PASSED_KEY = "vt-frame-passes-focus";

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

/// GTK's own answers of a row's cells for their header cells, before ours.
GPtrArray* (*gtk_column_header_cells)(AtkTableCell*) = nullptr;
GPtrArray* (*gtk_row_header_cells)(AtkTableCell*) = nullptr;

GPtrArray* column_header_cells_or_empty(AtkTableCell* cell) {
  GPtrArray* cells = gtk_column_header_cells != nullptr ? gtk_column_header_cells(cell) : nullptr;
  return cells != nullptr ? cells : g_ptr_array_new();
}

GPtrArray* row_header_cells_or_empty(AtkTableCell* cell) {
  GPtrArray* cells = gtk_row_header_cells != nullptr ? gtk_row_header_cells(cell) : nullptr;
  return cells != nullptr ? cells : g_ptr_array_new();
}

/// A screen reader asks each cell it reads for its row's and its column's header cells. GTK's
/// cells answer none at all for the row's (a tree view has no row headers) and for a cell whose
/// view has gone, and the accessibility bridge then frees the missing list, which GLib reports
/// as a critical fault at every such question. Every cell kind answers a list, empty when there
/// are no headers. Once, before any cell is made, so every cell kind has it.
void answer_header_cells_with_a_list() {
  static const bool patched = [] {
    const GType kinds[] = {GTK_TYPE_CELL_ACCESSIBLE,       GTK_TYPE_RENDERER_CELL_ACCESSIBLE,
                           GTK_TYPE_TEXT_CELL_ACCESSIBLE,  GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE,
                           GTK_TYPE_IMAGE_CELL_ACCESSIBLE, GTK_TYPE_CONTAINER_CELL_ACCESSIBLE};
    for (const GType kind : kinds) {
      // Kept referenced: the interface table must outlive every cell.
      gpointer kind_class = g_type_class_ref(kind);
      auto* cell = static_cast<AtkTableCellIface*>(g_type_interface_peek(kind_class, ATK_TYPE_TABLE_CELL));
      if (cell == nullptr) continue;
      if (gtk_column_header_cells == nullptr && cell->get_column_header_cells != column_header_cells_or_empty)
        gtk_column_header_cells = cell->get_column_header_cells;
      if (gtk_row_header_cells == nullptr && cell->get_row_header_cells != row_header_cells_or_empty)
        gtk_row_header_cells = cell->get_row_header_cells;
      cell->get_column_header_cells = column_header_cells_or_empty;
      cell->get_row_header_cells = row_header_cells_or_empty;
    }
    return true;
  }();
  (void)patched;
}

}  // namespace

void settle_native_list_keys(wxWindow* window) {
  auto* list = dynamic_cast<wxDataViewCtrl*>(window);
  if (list == nullptr) return;
  GtkWidget* widget = list->GtkGetTreeView();
  if (widget == nullptr || !GTK_IS_TREE_VIEW(widget)) return;
  answer_header_cells_with_a_list();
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
  // A label's Alt key (the toolkit ties a label to the widget made after it, the list's frame)
  // or the toolkit's own focus call may give the focus to the frame, where no key reaches the
  // rows: the rows take it.
  GtkWidget* frame = list->GetHandle();
  if (frame != nullptr && frame != widget &&
      g_object_get_data(G_OBJECT(frame), FOCUS_PASSED_KEY) == nullptr) {
    g_object_set_data(G_OBJECT(frame), FOCUS_PASSED_KEY, GINT_TO_POINTER(1));
    g_signal_connect_object(frame, "focus-in-event", G_CALLBACK(pass_focus_to_rows), widget,
                            GConnectFlags(0));
  }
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
  // The focused column's cells take the focus one by one: while none has it, the first Up or
  // Down only gives it to the first and leaves the cursor where it is, a key the user hears
  // lost. The first cell takes it with the cursor, as a key would have given it.
  if (first_shown != nullptr) {
    GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(first_shown));
    if (area != nullptr && gtk_cell_area_get_focus_cell(area) == nullptr) {
      GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(first_shown));
      if (cells != nullptr) gtk_cell_area_set_focus_cell(area, GTK_CELL_RENDERER(cells->data));
      g_list_free(cells);
    }
  }
  return true;
}

void on_native_list_space(wxWindow* window, std::function<bool()> action) {
  auto* list = dynamic_cast<wxDataViewCtrl*>(window);
  if (list == nullptr || list->GtkGetTreeView() == nullptr || !GTK_IS_TREE_VIEW(list->GtkGetTreeView()))
    return;
  // Connected before the tree view's own handler, which selects the row on Space and stops there.
  g_signal_connect_data(list->GtkGetTreeView(), "key-press-event", G_CALLBACK(run_space_action),
                        new std::function<bool()>(std::move(action)), free_space_action, GConnectFlags(0));
}

}  // namespace vt::platform
