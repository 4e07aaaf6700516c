// SPDX-License-Identifier: MIT
#include "ui/panels/history_panel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <utility>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/lists/media_list_texts.h"
#include "ui/panels/page_title.h"
#include "utils/error_logger.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

// Shows either the search history or the playback history in one list, with the type choice as the
// only record of which one the user wants. Every refill goes through fill, which empties the list,
// sets columns and labels for the chosen history and starts a read; show_read later puts the rows
// in. Deleting a row or clearing a history changes the store first and then refills from it, so
// the list is not edited in place. The constructor only builds the controls and starts no read, so
// rows appear only after PopulateList is called.
HistoryPanel::HistoryPanel(wxWindow* parent, ListPageHost& host, std::shared_ptr<LocalListsStore> store,
                           std::shared_ptr<Dispatcher> dispatcher)
    : wxPanel(parent, wxID_ANY), host_(host), store_(std::move(store)), reads_(std::move(dispatcher)) {
  auto* page_sizer = new wxBoxSizer(wxVERTICAL);
  auto* type_row = new wxBoxSizer(wxHORIZONTAL);
  // Each label comes right before the control it names, so its Alt key moves the focus there.
  auto* type_label = new wxStaticText(this, wxID_ANY, to_wx(_("hist_panel_type_label")));
  type_row->Add(type_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  history_type_choice_ = new wxChoice(this, wxID_ANY);
  history_type_choice_->Append(to_wx(_("hist_search_history")));
  history_type_choice_->Append(to_wx(_("hist_playback_history")));
  history_type_choice_->SetSelection(SEARCH_HISTORY_CHOICE);
  set_accessible_name(history_type_choice_, _("accessible_history_type_selector"));
  type_row->Add(history_type_choice_, 1, wxEXPAND);
  page_sizer->Add(type_row, 0, wxEXPAND | wxALL, 10);

  history_list_static_label_ =
      add_page_title(this, page_sizer, _("hist_panel_label"), wxLEFT | wxRIGHT | wxTOP, 5);
  history_list_ctrl_ = new GenericHistoryListCtrl(this, wxID_ANY, host_, *this);
  page_sizer->Add(history_list_ctrl_, 1, wxEXPAND | wxALL, 5);

  clear_button_ = new wxButton(this, wxID_ANY, to_wx(_("hist_clear_search_button")));
  page_sizer->Add(clear_button_, 0, wxALL, 5);
  SetSizer(page_sizer);
  apply_mnemonics_to_window(this);
  platform::set_label_target(type_label, history_type_choice_);

  // SetSelection sends no choice event, so the preselection above triggers no refill by itself.
  history_type_choice_->Bind(wxEVT_CHOICE, &HistoryPanel::on_history_type_changed, this);
  clear_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { clear_history(); });
}

// Any selection other than the playback position, even none at all, counts as the search history.
bool HistoryPanel::shows_playback_history() const {
  return history_type_choice_->GetSelection() == PLAYBACK_HISTORY_CHOICE;
}

void HistoryPanel::on_history_type_changed(wxCommandEvent& event) {
  PopulateList();
  event.Skip();
}

void HistoryPanel::PopulateList() {
  // The list still holds the rows of the last refill, or a refill in flight holds their place:
  // a refill of the same history comes back on the row the user was on.
  ListRestoreState place;
  // Before the first refill listed_playback_ is empty and equals neither true nor false, so the
  // default place is used. The same happens on a switch: with false listed and playback now
  // chosen, the old row means nothing in the new list. The place must be taken before fill clears
  // the rows.
  if (listed_playback_ == shows_playback_history()) place = reads_.place_kept(history_list_ctrl_);
  fill(std::move(place));
}

void HistoryPanel::fill(ListRestoreState place) {
  // Read once, so that columns, labels and the worker's query all concern the same history even if
  // the choice changes while the read runs.
  const bool playback = shows_playback_history();
  history_list_ctrl_->clear_all_items();
  if (playback) {
    history_list_ctrl_->show_columns(playback_history_columns(), playback_history_cell_text);
  } else {
    history_list_ctrl_->show_columns(search_history_columns(), [this](const Record& entry, int column) {
      return search_history_cell_text(
          entry, column, [this](std::string_view query) { return host_.describe_search_query(query); });
    });
  }
  // The list's old key is let go first, so the relabelled label may take it again.
  platform::bind_mnemonic(history_list_ctrl_, "");
  relabel_with_mnemonic(history_list_static_label_,
                        _(playback ? tr_key("hist_recent_played") : tr_key("hist_recent_searches")), "l");
  hand_label_key_to_view(
      history_list_static_label_, history_list_ctrl_,
      _(playback ? tr_key("accessible_playback_history") : tr_key("accessible_search_history")));
  relabel_with_mnemonic(
      clear_button_, _(playback ? tr_key("hist_clear_playback_button") : tr_key("hist_clear_search_button")));
  Layout();
  // Set before the rows arrive, so another refill of this history during the read still counts as
  // the same one and keeps the place.
  listed_playback_ = playback;
  std::function<std::vector<Record>()> read;
  // The worker's function holds its own share of the store and no pointer to the panel, so the
  // store outlives a page closed in mid-read. Without a store the function stays empty.
  if (store_) {
    read = [store = store_, playback] {
      return playback ? store->playback_history() : store->search_history();
    };
  }
  reads_.start(*this, &HistoryPanel::show_read, playback ? "HistoryPlaybackRead" : "HistorySearchRead",
               playback ? "The playback history could not be read" : "The search history could not be read",
               std::move(read), std::move(place));
}

void HistoryPanel::show_read(std::uint64_t generation, PreparedMediaItems records, bool failed) {
  const std::optional<ListRestoreState> place = reads_.settle(generation);
  // A read that has been superseded stops here, before it can speak a failure or touch the newer
  // list.
  if (!place) return;
  if (failed) host_.speak(_("hist_load_failed"));
  show_rows_at(*history_list_ctrl_, std::move(records), *place);
  Layout();
}

// Callers check the row against the list first; no check is made here.
std::string HistoryPanel::shown_title(long row) const { return history_list_ctrl_->OnGetItemText(row, 0); }

void HistoryPanel::on_history_row_command(long row, bool shift) {
  const std::vector<Record>& items = history_list_ctrl_->media_items();
  if (row < 0 || static_cast<std::size_t>(row) >= items.size()) return;
  // Copied, because a refill during the call to the host would replace the records that the
  // reference points to.
  const Record item = items[static_cast<std::size_t>(row)];
  if (!shows_playback_history()) {
    // Shift changes nothing for a search.
    host_.replay_search_from_history_item(item);
  } else if (get_string(item, "type") == "video") {
    // Playback entries of any other type do nothing when activated.
    host_.play_video_item(item, history_list_ctrl_, shift ? "audio" : "video");
  }
}

// The cursor's place is given by row number alone, since the record is gone. Deleting row 1 of
// five lands on the entry that was row 2; deleting row 4, the last, leaves rows 0 to 3 and lands
// on row 3.
void HistoryPanel::on_history_row_delete(long row) {
  const std::vector<Record>& items = history_list_ctrl_->media_items();
  if (!store_ || row < 0 || static_cast<std::size_t>(row) >= items.size()) return;
  const Record item = items[static_cast<std::size_t>(row)];
  // Taken while the row is still listed, for use in either spoken message.
  const std::string title = shown_title(row);
  const bool playback = shows_playback_history();
  bool removed = false;
  try {
    // A playback entry is found by its id, a search entry by its query together with its type. An
    // exception leaves removed false, so it is spoken like a refusal by the store.
    removed = playback ? store_->remove_playback_entry(get_string(item, "id"))
                       : store_->remove_search_entry(get_string(item, "query"), get_string(item, "type"));
  } catch (...) {
    ErrorLogger::exception("A history entry could not be removed");
  }
  if (!removed) {
    host_.speak(_("hist_entry_remove_failed", {{"title", title}}));
    return;
  }
  host_.speak(_("hist_entry_removed", {{"title", title}}));
  // The entry that takes the removed one's place keeps the user's place in the list.
  fill(ListRestoreState{std::nullopt, row});
}

void HistoryPanel::clear_history() {
  if (!store_) return;
  // Fixed before the question is asked, so the history cleared is the one the question named.
  const bool playback = shows_playback_history();
  // The whole history goes: the warning box, No the default.
  const int answer = confirm_localized(
      wxGetTopLevelParent(this), _("hist_clear_title"),
      _(playback ? tr_key("hist_clear_playback_confirm") : tr_key("hist_clear_search_confirm")),
      MessageIcon::warning);
  if (answer != wxID_YES) return;
  try {
    if (playback) {
      store_->clear_playback_history();
    } else {
      store_->clear_search_history();
    }
  } catch (...) {
    ErrorLogger::exception("A history could not be cleared");
    host_.speak(_("hist_clear_failed"));
    // The list keeps its rows, as nothing was refilled.
    return;
  }
  host_.speak(_(playback ? tr_key("hist_playback_cleared") : tr_key("hist_search_cleared")));
  PopulateList();
}

}  // namespace vt::ui
