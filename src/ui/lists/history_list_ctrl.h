// SPDX-License-Identifier: MIT
// The History page's list. It shows either history and decides nothing about a row: what a row
// means depends on the history its page shows, so activation, Enter and Delete go to the page,
// which also gives the list its columns and the text of its cells.
#pragma once

#include <functional>
#include <string>

#include "ui/lists/base_media_list_ctrl.h"

namespace vt::ui {

/// What the History list hands to its page.
class HistoryListHandler {
 public:
  virtual ~HistoryListHandler() = default;
  /// A row was activated (a double click), or Enter was pressed on the command row; `shift`:
  /// Shift was held (sound only).
  virtual void on_history_row_command(long row, bool shift) = 0;
  /// Delete was pressed on the command row.
  virtual void on_history_row_delete(long row) = 0;
};

class GenericHistoryListCtrl final : public BaseMediaListCtrl {
 public:
  /// The text of one cell of a record.
  using RowText = std::function<std::string(const Record& item, int column)>;

  GenericHistoryListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                         HistoryListHandler& handler, const std::string& accessible_name = {});

  /// Shows `columns`, and from now on makes each cell's text with `row_text`; until the first
  /// call every cell is empty.
  void show_columns(const std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT>& columns, RowText row_text);

  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;

 private:
  void on_char_hook(wxKeyEvent& event);
  void on_item_activated(wxDataViewEvent& event);

  HistoryListHandler& handler_;
  RowText row_text_;
};

}  // namespace vt::ui
