// SPDX-License-Identifier: MIT
// The list on which searches, collections and the library show MediaItem rows. It is a
// virtual wxDataViewCtrl (a native GTK tree view, which screen readers read row by row):
// nothing is stored per row but the records, and each cell's text is made when it is drawn.
// Every action on a row goes to the owner (MediaListOwner).
#pragma once

#include <wx/dataview.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "services/playlist_navigation.h"
#include "ui/lists/media_list_owner.h"
#include "ui/lists/media_list_texts.h"
#include "ui/lists/selectable_list.h"
#include "ui/lists/type_ahead.h"

namespace vt::ui {

class MediaListModel;

class BaseMediaListCtrl : public wxDataViewCtrl, public SelectableList {
 public:
  BaseMediaListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                    const std::string& accessible_name = {});
  ~BaseMediaListCtrl() override;

  /// Replaces the rows with `new_items_list`, cleaned, raises the content generation and, after
  /// the current event, selects the first row (while that generation is current). The records
  /// are taken over: pass them with std::move where the caller no longer needs them.
  void update_items(std::vector<Record> new_items_list);
  /// Empties the list and raises the content generation.
  void clear_all_items();

  [[nodiscard]] std::uint64_t content_generation() const { return content_generation_; }
  [[nodiscard]] const std::vector<Record>& media_items() const { return media_items_; }
  [[nodiscard]] MediaListOwner& main_frame() const { return main_frame_; }
  /// This list as the play queue reads it: one source for the control's whole life, whose
  /// reads fail once the control is gone.
  [[nodiscard]] const std::shared_ptr<const services::PlayListSource>& play_list_source() const {
    return play_list_source_;
  }
  /// The record a command would act on, or null.
  [[nodiscard]] Record get_selected_item_data() const;

  /// Row helpers in list terms (-1: none).
  [[nodiscard]] long GetFirstSelected() const override;
  [[nodiscard]] long GetFocusedItem() const override;
  [[nodiscard]] long GetItemCount() const;
  [[nodiscard]] bool IsSelected(long row) const;
  void Select(long row, bool on = true) override;
  void Focus(long row) override;
  void EnsureRowVisible(long row) override;
  [[nodiscard]] wxWindow* list_window() override { return this; }
  [[nodiscard]] const std::vector<Record>* list_media_items() const override { return &media_items_; }

  /// The text of one cell; derived lists choose their own.
  [[nodiscard]] virtual std::string OnGetItemText(long row, long column) const;
  /// Selects `row`, makes it the cursor and shows it, as a key press would (a screen reader
  /// reads it). A row that does not exist is ignored.
  void move_cursor_to(long row);

 protected:
  [[nodiscard]] long resolve_action_index() const;
  /// The row of an item of this list's model; -1 for an item that is no row.
  [[nodiscard]] long row_of(const wxDataViewItem& item) const;
  bool activate_media_item(long idx = -1, bool shift_pressed = false);
  void select_first_item_for_generation(std::uint64_t generation);
  /// What update_items does once the records are cleaned: `cleaned` must already be the
  /// cleaned records (cleaning twice would decode a reference twice).
  void replace_items(std::vector<Record> cleaned);
  /// Sets the row count, keeping the rows shown before (for pages appended at the end).
  void append_rows(std::vector<Record> records);
  /// Header text, alignment and width of one column (width 0 hides it).
  void set_column(int column, const std::string& header, bool align_right, std::optional<int> width);
  /// The same for every column.
  void set_columns(const std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT>& columns);
  /// The rows' records, for a list that corrects them in place (the row count stays).
  [[nodiscard]] std::vector<Record>& editable_media_items() { return media_items_; }
  /// Called for every change of the focused row (the cursor), with its index.
  virtual void on_row_focused(long row) { (void)row; }

 private:
  void OnItemActivated(wxDataViewEvent& event);
  void OnContextMenuShow(wxContextMenuEvent& event);
  void OnItemContextMenu(wxDataViewEvent& event);
  void OnSelectionChanged(wxDataViewEvent& event);
  void OnBaseListCharHook(wxKeyEvent& event);
  void show_context_menu_for_row(long row);
  /// Moves the cursor by type-ahead; false when the key is no part of it.
  bool type_ahead(const wxKeyEvent& event);

  MediaListOwner& main_frame_;
  std::vector<Record> media_items_;
  std::uint64_t content_generation_ = 0;
  MediaListModel* model_ = nullptr;
  long last_focused_row_ = -1;
  TypeAheadSearch type_ahead_;
  std::shared_ptr<const services::PlayListSource> play_list_source_;
};

}  // namespace vt::ui
