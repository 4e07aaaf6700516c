// SPDX-License-Identifier: MIT
#include "ui/lists/row_list_ctrl.h"

#include <algorithm>
#include <set>

#include "platform/gui/native_list.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

wxDEFINE_EVENT(EVT_LIST_ROWS_CHANGED, wxCommandEvent);

namespace {

/// What a header adds round its text: the header button's borders and padding.
constexpr int HEADER_TEXT_MARGIN = 24;
/// What a cell adds round its text: the renderer's padding and the columns' spacing.
constexpr int CELL_TEXT_MARGIN = 16;
/// How many rows a fill measures: the first pages, whose texts are of the same kinds as the rest.
constexpr long FITTED_ROWS = 100;

}  // namespace

/// Rows are made on demand: the control asks for the text of each cell it draws.
class RowListModel final : public wxDataViewVirtualListModel {
 public:
  RowListModel(const RowListCtrl& list, unsigned int columns)
      : wxDataViewVirtualListModel(0), list_(list), columns_(columns) {}
  unsigned int GetColumnCount() const override { return columns_; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
    value = to_wx(list_.OnGetItemText(static_cast<long>(row), static_cast<long>(column)));
  }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

 private:
  const RowListCtrl& list_;
  unsigned int columns_;
};

RowListCtrl::RowListCtrl(wxWindow* parent, wxWindowID list_id, std::span<const ColumnHeader> columns,
                         const std::string& accessible_name)
    : wxDataViewCtrl(parent, list_id, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES) {
  model_ = new RowListModel(*this, static_cast<unsigned int>(columns.size()));
  AssociateModel(model_);
  model_->DecRef();  // the control holds the model now
  widths_.resize(columns.size());
  for (unsigned int i = 0; i < columns.size(); ++i) {
    const ColumnHeader& c = columns[i];
    const wxString title = to_wx(c.header);
    // Every column is given a width, 0 for a hidden one: a column left at the toolkit's default
    // is not of fixed width, and the list then measures every row of every fill.
    const int given = c.width.value_or(wxDVC_DEFAULT_WIDTH);
    const int width = given == 0 ? 0 : std::max(given, header_width_for(title));
    widths_[i] = {width, 0, c.fits_cells};
    AppendTextColumn(title, i, wxDATAVIEW_CELL_INERT, width, c.align_right ? wxALIGN_RIGHT : wxALIGN_LEFT,
                     wxDATAVIEW_COL_RESIZABLE);
    if (width == 0) GetColumn(i)->SetHidden(true);
  }
  set_accessible_name(this, accessible_name);
  platform::settle_native_list_keys(this);
  Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &RowListCtrl::on_item_context_menu, this);
  Bind(wxEVT_CONTEXT_MENU, &RowListCtrl::on_context_menu, this);
  Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &RowListCtrl::on_selection_changed, this);
}

RowListCtrl::~RowListCtrl() = default;

std::string RowListCtrl::OnGetItemText(long row, long column) const {
  (void)row;
  (void)column;
  return {};
}

long RowListCtrl::row_of(const wxDataViewItem& item) const {
  return item.IsOk() ? static_cast<long>(model_->GetRow(item)) : -1;
}

long RowListCtrl::GetFirstSelected() const { return row_of(GetSelection()); }

long RowListCtrl::GetFocusedItem() const { return row_of(GetCurrentItem()); }

bool RowListCtrl::IsSelected(long row) const {
  return row >= 0 && row < GetItemCount() &&
         wxDataViewCtrl::IsSelected(model_->GetItem(static_cast<unsigned int>(row)));
}

void RowListCtrl::Select(long row, bool on) {
  if (row < 0 || row >= GetItemCount()) return;
  const wxDataViewItem item = model_->GetItem(static_cast<unsigned int>(row));
  if (on) {
    wxDataViewCtrl::Select(item);
  } else {
    wxDataViewCtrl::Unselect(item);
  }
}

void RowListCtrl::Focus(long row) {
  if (row >= 0 && row < GetItemCount()) SetCurrentItem(model_->GetItem(static_cast<unsigned int>(row)));
}

void RowListCtrl::EnsureRowVisible(long row) {
  if (row >= 0 && row < GetItemCount()) EnsureVisible(model_->GetItem(static_cast<unsigned int>(row)));
}

void RowListCtrl::set_column(int column, const ColumnHeader& header) {
  wxDataViewColumn* c = GetColumn(static_cast<unsigned int>(column));
  if (c == nullptr || column < 0 || static_cast<std::size_t>(column) >= widths_.size()) return;
  ColumnWidth& width = widths_[static_cast<std::size_t>(column)];
  // Every page of a list sets its headers again: a column that stays as it is is not touched,
  // so the toolkit lays nothing out again for it.
  const wxString title = to_wx(header.header);
  const wxAlignment alignment = header.align_right ? wxALIGN_RIGHT : wxALIGN_LEFT;
  bool changed = false;
  if (c->GetTitle() != title) {
    c->SetTitle(title);
    // Other cells come under another header: they are measured afresh.
    width.cells = 0;
    changed = true;
  }
  if (c->GetAlignment() != alignment) {
    c->SetAlignment(alignment);
    changed = true;
  }
  width.fits = header.fits_cells;
  if (header.width && c->IsHidden() != (*header.width == 0)) {
    c->SetHidden(*header.width == 0);
    changed = true;
  }
  if (!c->IsHidden()) {
    const int given = header.width.value_or(width.set);
    const int wanted = std::max({given, header_width_for(title), width.cells});
    if (wanted > 0 && wanted != width.set) {
      c->SetWidth(wanted);
      width.set = wanted;
      changed = true;
    }
  }
  if (changed) platform::settle_native_list_keys(this);
}

int RowListCtrl::header_width_for(const wxString& title) const {
  if (title.empty()) return 0;
  // The toolkit's headers may draw in bold: measured so, a header fits either way.
  wxFont font = GetFont();
  font.MakeBold();
  int width = 0;
  int height = 0;
  GetTextExtent(title, &width, &height, nullptr, nullptr, &font);
  return width + HEADER_TEXT_MARGIN;
}

int RowListCtrl::cell_width_for(const std::string& text) const {
  return text.empty() ? 0 : GetTextExtent(to_wx(text)).GetWidth() + CELL_TEXT_MARGIN;
}

void RowListCtrl::fit_cells(long first, long rows) {
  const long end = std::min(GetItemCount(), first + rows);
  for (std::size_t column = 0; column < widths_.size(); ++column) {
    ColumnWidth& width = widths_[column];
    wxDataViewColumn* c = GetColumn(static_cast<unsigned int>(column));
    if (!width.fits || c == nullptr || c->IsHidden()) continue;
    // The texts of such a column repeat ("2 years ago"): each is measured once.
    std::set<std::string> texts;
    for (long row = first; row < end; ++row) texts.insert(OnGetItemText(row, static_cast<long>(column)));
    for (const std::string& text : texts) width.cells = std::max(width.cells, cell_width_for(text));
    if (width.cells > width.set) {
      c->SetWidth(width.cells);
      width.set = width.cells;
    }
  }
}

void RowListCtrl::move_cursor_to(long row) {
  if (row < 0 || row >= GetItemCount()) return;
  // As an arrow key moves it, so the screen reader reads the row; the control's own calls
  // are the fallback.
  if (!platform::move_native_list_cursor(this, row) || GetFocusedItem() != row) {
    UnselectAll();
    Select(row);
    Focus(row);
  }
  EnsureRowVisible(row);
  // A cursor set in code may raise no selection event, so the row is reported here if need be.
  report_focused_row(row);
}

void RowListCtrl::report_focused_row(long row) {
  if (row < 0 || row == last_focused_row_) return;
  last_focused_row_ = row;
  on_row_focused(row);
}

void RowListCtrl::on_selection_changed(wxDataViewEvent& event) {
  event.Skip();
  report_focused_row(GetFocusedItem());
}

long RowListCtrl::action_row() const {
  long row = GetFirstSelected();
  if (row < 0) row = GetFocusedItem();
  return row >= 0 && row < GetItemCount() ? row : -1;
}

void RowListCtrl::reset_rows() {
  model_->Reset(static_cast<unsigned int>(GetItemCount()));
  tell_rows_changed();
}

void RowListCtrl::row_appended() {
  model_->RowAppended();
  tell_rows_changed();
}

void RowListCtrl::tell_rows_changed() {
  if (rows_change_told_) return;
  rows_change_told_ = true;
  // Queued: a list refilled row by row is counted once, after its last row.
  CallAfter([this] {
    rows_change_told_ = false;
    fit_cells(0, FITTED_ROWS);
    wxCommandEvent event(EVT_LIST_ROWS_CHANGED, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
  });
}

void RowListCtrl::row_changed(long row) {
  model_->RowChanged(static_cast<unsigned int>(row));
  // A row's new texts (a download's next state) may be longer than any before.
  fit_cells(row, 1);
}

void RowListCtrl::on_item_context_menu(wxDataViewEvent& event) {
  const long row = row_of(event.GetItem());
  if (row >= 0) {
    Select(row);
    Focus(row);
  }
  show_row_menu(action_row());
}

void RowListCtrl::on_context_menu(wxContextMenuEvent& event) {
  // A mouse click has its position and comes as an item context menu event as well.
  if (event.GetPosition() != wxDefaultPosition) return;
  show_row_menu(action_row());
}

}  // namespace vt::ui
