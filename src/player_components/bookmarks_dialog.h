// SPDX-License-Identifier: MIT
// The modal list of one video's bookmarks: a labelled list box (one row per bookmark, "time -
// label"), Jump (the default button), Delete and Close. Enter, a double-click or Jump seeks to
// the selected bookmark and closes the dialog; Delete removes it and keeps the dialog open until
// the last row is gone; Escape closes. What a jump and a delete do is handed in, so the dialog
// needs no player.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

class wxButton;
class wxKeyEvent;
class wxListBox;
class wxStaticText;

namespace vt::player {

/// A bookmark's position in whole seconds: 0 when missing or not a number.
[[nodiscard]] long long bookmark_position(const Record& bookmark);
/// A row of the list: "1:02:05 - Chorus"; an empty label reads as the default label of its time.
[[nodiscard]] std::string bookmark_row_text(const Record& bookmark);

class BookmarksDialog final : public wxDialog {
 public:
  struct Actions {
    std::function<void(const std::string&)> say;
    /// Seeks to the position; false when the seek did not happen.
    std::function<bool(long long seconds)> seek;
    /// Deletes the bookmark with this row id; true when one was deleted.
    std::function<bool(const Record& id)> remove;
  };

  /// Built complete with row 0 selected; not shown.
  BookmarksDialog(wxWindow* parent, std::vector<Record> bookmarks, Actions actions);

  /// The selected row's bookmark; none without a selection.
  [[nodiscard]] std::optional<Record> selected_bookmark() const;
  void jump_to_bookmark();
  void delete_bookmark();
  /// The id the dialog ended with (also when a test answered it without a modal loop); 0 while open.
  [[nodiscard]] int ended_with() const { return ended_with_; }

  wxStaticText* list_label = nullptr;
  wxListBox* list_box = nullptr;
  wxButton* jump_button = nullptr;
  wxButton* delete_button = nullptr;
  wxButton* close_button = nullptr;

 private:
  void on_bookmark_key(wxKeyEvent& event);
  void end_with(int result_id);

  std::vector<Record> bookmarks_;  ///< one per row, in row order
  Actions actions_;
  int ended_with_ = 0;
};

}  // namespace vt::player
