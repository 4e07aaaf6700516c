// SPDX-License-Identifier: MIT
// The Sessions page's list: one row per saved playback session, with its name, the title of
// what was playing and when it was last saved. Enter (or a double click) restores the selected
// session, Delete deletes it, and its context menu offers both and the export of every session.
// Like every list of the program it is a native list view that a screen reader reads row by
// row; it keeps session records, not media rows, so the media list rules leave it alone.
#pragma once

#include <optional>
#include <vector>

#include "base/json.h"
#include "ui/lists/row_list_ctrl.h"

class wxMenu;

namespace vt::ui {

/// The session commands the list hands its keys and menu to (the sessions controller).
class SessionListCommands {
 public:
  virtual ~SessionListCommands() = default;
  virtual void restore_selected() = 0;
  virtual void delete_selected() = 0;
  virtual void export_saved() = 0;
};

class SessionsListCtrl final : public RowListCtrl {
 public:
  SessionsListCtrl(wxWindow* parent, SessionListCommands& commands);

  /// Replaces every row with `sessions` (most recently saved first, as given); once the
  /// current event is handled the first row is selected.
  void update_sessions(std::vector<Record> sessions);
  /// The session of the selected row, else of the focused row; none when neither is a row.
  [[nodiscard]] std::optional<Record> get_selected_session() const;
  [[nodiscard]] const std::vector<Record>& sessions() const { return sessions_; }
  /// The text of one cell: 0 the name, 1 the track, 2 the update time.
  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;
  [[nodiscard]] long GetItemCount() const override { return static_cast<long>(sessions_.size()); }

  /// The menu of the selected session, or null when there is none; the caller owns it.
  [[nodiscard]] wxMenu* build_context_menu();

  /// None: the rows are sessions, not media items.
  [[nodiscard]] const std::vector<Record>* list_media_items() const override { return nullptr; }

 private:
  void on_activated(wxDataViewEvent& event);
  void on_char_hook(wxKeyEvent& event);
  void show_row_menu(long row) override;

  SessionListCommands& commands_;
  std::vector<Record> sessions_;
  std::uint64_t generation_ = 0;
};

}  // namespace vt::ui
