// SPDX-License-Identifier: MIT
// The History page: a choice between the search history and the playback history, the list of
// the one chosen, and a button that clears it after a question. A search row runs its search
// again, a video row plays (sound only with Shift), Delete removes the row's entry. The page
// reads the database anew on every refill, on a named worker so the GUI thread never waits for
// the disk; the rows come back by a posted call that is dropped when the page has gone or a
// later refill was asked. A database that fails is said, never thrown on.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/dispatcher.h"
#include "ui/lists/history_list_ctrl.h"
#include "ui/lists/selectable_list.h"
#include "ui/navigation/list_restore_state.h"
#include "ui/panels/list_page_host.h"
#include "ui/panels/list_page_reads.h"

class wxButton;
class wxChoice;
class wxCommandEvent;
class wxStaticText;

namespace vt::ui {

class HistoryPanel final : public wxPanel,
                           public ListPage,
                           public HistoryListPage,
                           private HistoryListHandler {
 public:
  /// The positions of the type choice's entries; the history shown is known by its position,
  /// whatever language the entries are written in.
  static constexpr int SEARCH_HISTORY_CHOICE = 0;
  static constexpr int PLAYBACK_HISTORY_CHOICE = 1;

  /// `store` may be none (no database): the lists stay empty. The rows read on a worker come
  /// back through `dispatcher` (none: the wx event loop).
  HistoryPanel(wxWindow* parent, ListPageHost& host, std::shared_ptr<LocalListsStore> store,
               std::shared_ptr<Dispatcher> dispatcher = nullptr);

  // ListPage, HistoryListPage
  [[nodiscard]] SelectableList* GetListCtrl() override { return history_list_ctrl_; }
  /// Empties the list under the columns of the history the choice names and reads that history
  /// on a worker; its rows show when they come, on the row the user was on when the same history
  /// was listed (the first row otherwise).
  void PopulateList() override;
  [[nodiscard]] bool shows_playback_history() const override;
  /// Whether the rows of the last refill asked for have not come yet.
  [[nodiscard]] bool is_filling() const { return reads_.is_filling(); }

  [[nodiscard]] GenericHistoryListCtrl* history_list_ctrl() const { return history_list_ctrl_; }
  [[nodiscard]] wxChoice* history_type_choice() const { return history_type_choice_; }
  [[nodiscard]] wxStaticText* history_list_label() const { return history_list_static_label_; }
  [[nodiscard]] wxButton* clear_button() const { return clear_button_; }

  /// Asks whether to clear the history shown, and clears it on Yes (the Clear button).
  void clear_history();

 private:
  void on_history_row_command(long row, bool shift) override;
  void on_history_row_delete(long row) override;
  void on_history_type_changed(wxCommandEvent& event);
  /// Refills the list; when the rows come the cursor goes to `place` (its record, else its row
  /// kept within the list), or stays on the first row when `place` names none.
  void fill(ListRestoreState place);
  /// The rows of the read numbered `generation`, on the GUI thread; `failed`: it threw.
  void show_read(std::uint64_t generation, PreparedMediaItems records, bool failed);
  /// The row's first cell, the text the user knows the entry by.
  [[nodiscard]] std::string shown_title(long row) const;

  ListPageHost& host_;
  std::shared_ptr<LocalListsStore> store_;
  ListPageReads reads_;
  /// Whether the list's columns are the playback history's; none before the first refill.
  std::optional<bool> listed_playback_;
  wxChoice* history_type_choice_ = nullptr;
  wxStaticText* history_list_static_label_ = nullptr;
  GenericHistoryListCtrl* history_list_ctrl_ = nullptr;
  wxButton* clear_button_ = nullptr;
};

}  // namespace vt::ui
