// SPDX-License-Identifier: MIT
// The History page: a choice between the search history and the playback history, the list of
// the one chosen, and a button that clears it after a question. A search row runs its search
// again, a video row plays (sound only with Shift), Delete removes the row's entry. The page
// reads the database anew on every refill; a database that fails is said, never thrown on.
#pragma once

#include <wx/panel.h>

#include <memory>
#include <string>

#include "ui/lists/history_list_ctrl.h"
#include "ui/lists/selectable_list.h"
#include "ui/panels/list_page_host.h"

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

  /// `store` may be none (no database): the lists stay empty.
  HistoryPanel(wxWindow* parent, ListPageHost& host, std::shared_ptr<LocalListsStore> store);

  // ListPage, HistoryListPage
  [[nodiscard]] SelectableList* GetListCtrl() override { return history_list_ctrl_; }
  /// Refills the list with the history the choice names, read from the database now.
  void PopulateList() override;
  [[nodiscard]] bool shows_playback_history() const override;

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
  /// The row's first cell, the text the user knows the entry by.
  [[nodiscard]] std::string shown_title(long row) const;

  ListPageHost& host_;
  std::shared_ptr<LocalListsStore> store_;
  wxChoice* history_type_choice_ = nullptr;
  wxStaticText* history_list_static_label_ = nullptr;
  GenericHistoryListCtrl* history_list_ctrl_ = nullptr;
  wxButton* clear_button_ = nullptr;
};

}  // namespace vt::ui
