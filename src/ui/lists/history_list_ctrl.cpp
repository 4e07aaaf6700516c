// SPDX-License-Identifier: MIT
#include "ui/lists/history_list_ctrl.h"

#include <wx/utils.h>

#include "core/translations.h"

namespace vt::ui {

GenericHistoryListCtrl::GenericHistoryListCtrl(wxWindow* parent, wxWindowID list_id,
                                               MediaListOwner& main_frame_ref, HistoryListHandler& handler,
                                               const std::string& accessible_name)
    : BaseMediaListCtrl(parent, list_id, main_frame_ref,
                        accessible_name.empty() ? _("accessible_history_items") : accessible_name),
      handler_(handler) {
  // Bound after the shared list's own handlers, so these run first and keep Enter, Delete and
  // activation from the shared list's playing of a row.
  Bind(wxEVT_CHAR_HOOK, &GenericHistoryListCtrl::on_char_hook, this);
  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &GenericHistoryListCtrl::on_item_activated, this);
}

void GenericHistoryListCtrl::show_columns(const std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT>& columns,
                                          RowText row_text) {
  set_columns(columns);
  row_text_ = std::move(row_text);
}

std::string GenericHistoryListCtrl::OnGetItemText(long row, long column) const {
  if (row < 0 || row >= GetItemCount() || !row_text_) return {};
  return row_text_(media_items()[static_cast<std::size_t>(row)], static_cast<int>(column));
}

void GenericHistoryListCtrl::on_char_hook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Both keys are the page's even on an empty list: they are never passed on.
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    const long row = action_row();
    if (row >= 0) handler_.on_history_row_command(row, event.ShiftDown());
    return;
  }
  if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
    const long row = action_row();
    if (row >= 0) handler_.on_history_row_delete(row);
    return;
  }
  event.Skip();
}

void GenericHistoryListCtrl::on_item_activated(wxDataViewEvent& event) {
  const long row = row_of(event.GetItem());
  if (row >= 0 && row < GetItemCount()) handler_.on_history_row_command(row, wxGetKeyState(WXK_SHIFT));
}

}  // namespace vt::ui
