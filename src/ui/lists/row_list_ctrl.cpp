// SPDX-License-Identifier: MIT
#include "ui/lists/row_list_ctrl.h"

#include "platform/gui/native_list.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

wxDEFINE_EVENT(EVT_LIST_ROWS_CHANGED, wxCommandEvent);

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
  for (unsigned int i = 0; i < columns.size(); ++i) {
    const ColumnHeader& c = columns[i];
    AppendTextColumn(to_wx(c.header), i, wxDATAVIEW_CELL_INERT, c.width.value_or(wxCOL_WIDTH_DEFAULT),
                     c.align_right ? wxALIGN_RIGHT : wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    if (c.width == 0) GetColumn(i)->SetHidden(true);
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
  if (c == nullptr) return;
  // Every page of a list sets its headers again: a column that stays as it is is not touched,
  // so the toolkit lays nothing out again for it.
  const wxString title = to_wx(header.header);
  const wxAlignment alignment = header.align_right ? wxALIGN_RIGHT : wxALIGN_LEFT;
  bool changed = false;
  if (c->GetTitle() != title) {
    c->SetTitle(title);
    changed = true;
  }
  if (c->GetAlignment() != alignment) {
    c->SetAlignment(alignment);
    changed = true;
  }
  if (header.width) {
    if (c->IsHidden() != (*header.width == 0)) {
      c->SetHidden(*header.width == 0);
      changed = true;
    }
    if (*header.width > 0 && c->GetWidth() != *header.width) {
      c->SetWidth(*header.width);
      changed = true;
    }
  }
  if (changed) platform::settle_native_list_keys(this);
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
    wxCommandEvent event(EVT_LIST_ROWS_CHANGED, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
  });
}

void RowListCtrl::row_changed(long row) { model_->RowChanged(static_cast<unsigned int>(row)); }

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
