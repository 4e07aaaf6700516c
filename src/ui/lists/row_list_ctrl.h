// SPDX-License-Identifier: MIT
// What every list of the program shares: a virtual wxDataViewCtrl (a native GTK tree view,
// which screen readers read row by row) whose cells are made when they are drawn, the row
// helpers in list terms, and the context menu reached by the Menu key, Shift+F10 and the right
// button. A list keeps its own rows and says what each cell shows and what its menu offers.
#pragma once

#include <wx/dataview.h>

#include <span>
#include <string>
#include <vector>

#include "ui/lists/column_header.h"
#include "ui/lists/selectable_list.h"

class wxContextMenuEvent;

namespace vt::ui {

class RowListModel;

/// Queued by a list after its number of rows changed; it climbs to the window, where what
/// tells of the count (the status bar) reads it again. One waits at a time.
wxDECLARE_EVENT(EVT_LIST_ROWS_CHANGED, wxCommandEvent);

class RowListCtrl : public wxDataViewCtrl, public SelectableList {
 public:
  /// A list with `columns` (their headers as given), named `accessible_name` for a screen
  /// reader.
  RowListCtrl(wxWindow* parent, wxWindowID list_id, std::span<const ColumnHeader> columns,
              const std::string& accessible_name);
  ~RowListCtrl() override;

  /// The number of rows the list keeps.
  [[nodiscard]] virtual long GetItemCount() const { return 0; }
  [[nodiscard]] long row_count() const override { return GetItemCount(); }
  /// The text of one cell.
  [[nodiscard]] virtual std::string OnGetItemText(long row, long column) const;

  /// Row helpers in list terms (-1: none); a row that does not exist is ignored.
  [[nodiscard]] long GetFirstSelected() const override;
  [[nodiscard]] long GetFocusedItem() const override;
  [[nodiscard]] bool IsSelected(long row) const;
  void Select(long row, bool on = true) override;
  void Focus(long row) override;
  void EnsureRowVisible(long row) override;
  [[nodiscard]] wxWindow* list_window() override { return this; }

  /// Header text, alignment and width of one column (see ColumnHeader).
  void set_column(int column, const ColumnHeader& header);
  /// Selects `row`, makes it the cursor and shows it, as a key press would (a screen reader
  /// reads it). A row that does not exist is ignored.
  void move_cursor_to(long row);

 protected:
  /// The row of an item of this list's model; -1 for an item that is no row.
  [[nodiscard]] long row_of(const wxDataViewItem& item) const;
  /// The row a command acts on: the first selected row, else the cursor's; -1 for none.
  [[nodiscard]] virtual long action_row() const;
  /// Shows the context menu of `row` (-1 when no row is chosen); nothing by default.
  virtual void show_row_menu(long row) { (void)row; }
  /// Called once for every move of the cursor to another row, with its index.
  virtual void on_row_focused(long row) { (void)row; }
  /// After a refill: the next cursor row is reported even when its index is the same.
  void forget_focused_row() { last_focused_row_ = -1; }

  /// Tell the control what changed in the rows the list keeps.
  void reset_rows();
  void row_appended();
  void row_changed(long row);

 private:
  /// The width a column needs to show the header `title` whole.
  [[nodiscard]] int header_width_for(const wxString& title) const;
  /// The width a column's cell needs to show `text` whole.
  [[nodiscard]] int cell_width_for(const std::string& text) const;
  /// Widens each shown column that fits its cells to the texts of `rows` rows from `first` on.
  void fit_cells(long first, long rows);

  void on_item_context_menu(wxDataViewEvent& event);
  void on_context_menu(wxContextMenuEvent& event);
  void on_selection_changed(wxDataViewEvent& event);
  void report_focused_row(long row);
  void tell_rows_changed();

  RowListModel* model_ = nullptr;
  long last_focused_row_ = -1;     // the row last reported, so one move is reported once
  bool rows_change_told_ = false;  // an EVT_LIST_ROWS_CHANGED waits to be handled
  /// What each column was given and has grown to. The toolkit reports a column's drawn width
  /// (the last one takes the rest of the row, an unshown list has none), so the width set is
  /// kept here.
  struct ColumnWidth {
    int set = 0;        ///< the width last given to the toolkit
    int cells = 0;      ///< the widest cell measured since the header last changed
    bool fits = false;  ///< the column widens to its cells
  };
  std::vector<ColumnWidth> widths_;
};

}  // namespace vt::ui
