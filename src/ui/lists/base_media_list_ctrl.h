// SPDX-License-Identifier: MIT
// The list on which searches, collections and the library show MediaItem rows. Nothing is
// stored per row but the records, and each cell's text is made when it is drawn. Every action
// on a row goes to the owner (MediaListOwner).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "services/playback/playlist_navigation.h"
#include "ui/lists/media_list_owner.h"
#include "ui/lists/media_list_texts.h"
#include "ui/lists/row_list_ctrl.h"
#include "ui/lists/type_ahead.h"

namespace vt::ui {

/// Runs `hook` on the GUI thread the first time any media list shows the user rows: rows given
/// to a list that is on screen, or the keyboard focus reaching a list that holds rows. It is
/// the moment the user first has something to play, and runs once per process; set it before
/// the first list is filled (a hook given after that moment waits for none).
void on_first_media_rows_shown(std::function<void()> hook);
/// Tests: the moment counts as not come yet, and no hook waits for it.
void forget_first_media_rows_shown_for_testing();

class BaseMediaListCtrl : public RowListCtrl {
 public:
  BaseMediaListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                    const std::string& accessible_name = {});
  ~BaseMediaListCtrl() override;

  /// Replaces the rows with `new_items_list`, cleaned, raises the content generation and, after
  /// the current event, selects the first row (while that generation is current). The records
  /// are taken over: pass them with std::move where the caller no longer needs them.
  void update_items(std::vector<Record> new_items_list);
  /// The same with records made ready where they were read: no pass over them here.
  void update_items(PreparedMediaItems prepared);
  /// Empties the list and raises the content generation.
  void clear_all_items();
  /// Changes the record of `row` in place through `change` and draws the row again; the
  /// cursor, the selection and the other rows stay. A row that does not exist is ignored.
  void change_item(long row, const std::function<void(Record&)>& change);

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

  [[nodiscard]] long GetItemCount() const override { return static_cast<long>(media_items_.size()); }
  [[nodiscard]] const std::vector<Record>* list_media_items() const override { return &media_items_; }

  /// The text of one cell; derived lists choose their own.
  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;

 protected:
  /// The row the owner names for its commands, else the first selected, else the cursor's.
  [[nodiscard]] long action_row() const override;
  bool activate_media_item(long idx = -1, bool shift_pressed = false);
  void select_first_item_for_generation(std::uint64_t generation);
  /// What update_items does once the records are cleaned: `cleaned` must already be the
  /// cleaned records (cleaning twice would decode a reference twice).
  void replace_items(std::vector<Record> cleaned);
  /// Sets the row count, keeping the rows shown before (for pages appended at the end).
  void append_rows(std::vector<Record> records);
  /// Header text, alignment and width of every column.
  void set_columns(const std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT>& columns);
  /// The rows' records, for a list that corrects them in place (the row count stays).
  [[nodiscard]] std::vector<Record>& editable_media_items() { return media_items_; }

 private:
  void OnItemActivated(wxDataViewEvent& event);
  void OnBaseListCharHook(wxKeyEvent& event);
  /// Runs the first-rows hook when this list shows rows to the user now.
  void report_rows_shown();
  void show_row_menu(long row) override;
  /// Moves the cursor by type-ahead; false when the key is no part of it.
  bool type_ahead(const wxKeyEvent& event);

  MediaListOwner& main_frame_;
  std::vector<Record> media_items_;
  std::uint64_t content_generation_ = 0;
  TypeAheadSearch type_ahead_;
  std::shared_ptr<const services::PlayListSource> play_list_source_;
};

}  // namespace vt::ui
