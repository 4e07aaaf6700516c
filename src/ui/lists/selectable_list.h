// SPDX-License-Identifier: MIT
// What the row rules (command row, capture and restore of a selection) need of a list on a
// page: its records and its focused and selected rows. Every list of the main window's pages
// offers it; lists that show no media records answer no records.
#pragma once

#include <vector>

#include "base/json.h"

class wxWindow;

namespace vt::ui {

class SelectableList {
 public:
  virtual ~SelectableList() = default;
  /// The window of the list (keyboard focus, liveness).
  [[nodiscard]] virtual wxWindow* list_window() = 0;
  /// The records, row i showing record i; null for a list that keeps none.
  [[nodiscard]] virtual const std::vector<Record>* list_media_items() const = 0;
  /// The rows the list shows, whatever they hold (videos, sessions, downloads).
  [[nodiscard]] virtual long row_count() const = 0;
  /// -1 when there is no such row.
  [[nodiscard]] virtual long GetFocusedItem() const = 0;
  [[nodiscard]] virtual long GetFirstSelected() const = 0;
  virtual void Select(long row, bool on = true) = 0;
  /// Makes `row` the focused row (the cursor), without moving the keyboard focus.
  virtual void Focus(long row) = 0;
  virtual void EnsureRowVisible(long row) = 0;
};

/// A notebook page that shows a list and can refill it from its source.
class ListPage {
 public:
  virtual ~ListPage() = default;
  [[nodiscard]] virtual SelectableList* GetListCtrl() = 0;
  virtual void PopulateList() = 0;
};

}  // namespace vt::ui

namespace vt::ui {

/// The History page, whose list shows either the search history or the playback history.
class HistoryListPage {
 public:
  virtual ~HistoryListPage() = default;
  [[nodiscard]] virtual bool shows_playback_history() const = 0;
};

}  // namespace vt::ui
