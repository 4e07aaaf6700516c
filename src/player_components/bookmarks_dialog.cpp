// SPDX-License-Identifier: MIT
#include "player_components/bookmarks_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

#include "core/translations.h"
#include "platform/gui/accessible_role.h"
#include "player_components/player_core.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::player {

// Shows bookmark records as rows of time and label and lets the user jump to one or delete it.
// Rows and records are built in the same order and shrink together, so one row number indexes
// both. Buttons, double-click and keys lead to the same few methods, which find the selected
// record, call the handed-in action and speak the outcome. A successful seek, the last deletion or
// closing ends the dialog through one method, which also keeps the result id.
long long bookmark_position(const Record& bookmark) {
  const Record* value = find_value(bookmark, "position_seconds");
  if (value == nullptr || !value->is_number()) return 0;
  const double seconds = value->get<double>();
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<long long>(seconds);
}

std::string bookmark_row_text(const Record& bookmark) {
  const std::string time = format_seconds(static_cast<double>(bookmark_position(bookmark)));
  const Record* stored = find_value(bookmark, "label");
  // A label that is missing or no string counts as empty. Cleaning comes before the empty test, so
  // a label that cleaning reduces to nothing gets the default too.
  std::string label = stored && stored->is_string() ? clean_display_text(stored->get<std::string>()) : "";
  if (label.empty()) label = _("bookmark_default_label", {{"time", time}});
  return time + " - " + label;
}

BookmarksDialog::BookmarksDialog(wxWindow* parent, std::vector<Record> bookmarks, Actions actions)
    : wxDialog(parent, wxID_ANY, to_wx(_("bookmarks_dialog_title")), wxDefaultPosition, wxSize(520, 380),
               wxDEFAULT_DIALOG_STYLE),
      bookmarks_(std::move(bookmarks)),
      actions_(std::move(actions)) {
  // The panel and its controls belong to their parent windows, which delete them; the raw pointers
  // kept in the members own nothing.
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Creation order is the Tab order: the label stands right before the list it names.
  list_label = new wxStaticText(panel, wxID_ANY, to_wx(_("bookmarks_list_label")));
  sizer->Add(list_label, 0, wxALL, 8);
  list_box = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  // The list box must stay unsorted: row n has to show bookmarks_[n], because the selection is
  // used directly as an index.
  for (const Record& bookmark : bookmarks_) list_box->Append(to_wx(bookmark_row_text(bookmark)));
  sizer->Add(list_box, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  jump_button = new wxButton(panel, wxID_OK, to_wx(_("bookmark_jump")));
  delete_button = new wxButton(panel, wxID_DELETE, to_wx(_("bookmark_delete")));
  close_button = new wxButton(panel, wxID_CANCEL, to_wx(stock_label(wxID_CLOSE)));
  buttons->Add(jump_button, 0, wxALL, 5);
  buttons->Add(delete_button, 0, wxALL, 5);
  buttons->AddStretchSpacer(1);
  buttons->Add(close_button, 0, wxALL, 5);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  panel->SetSizer(sizer);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizer(outer);
  Layout();
  jump_button->SetDefault();
  SetEscapeId(wxID_CANCEL);
  if (!bookmarks_.empty()) list_box->SetSelection(0);

  // The handlers end here: the dialog's own wxID_OK handling would close it on a Jump that
  // found nothing selected.
  jump_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { jump_to_bookmark(); });
  delete_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_bookmark(); });
  close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_CANCEL); });
  list_box->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { jump_to_bookmark(); });
  // Bound to the list alone, so the Delete key removes no bookmark while a button has the focus.
  list_box->Bind(wxEVT_KEY_DOWN, &BookmarksDialog::on_bookmark_key, this);

  apply_mnemonics_to_window(this);
  hand_label_key_to_view(list_label, list_box);
  platform::set_accessible_role(this, platform::AccessibleRole::dialog);
}

std::optional<Record> BookmarksDialog::selected_bookmark() const {
  const int row = list_box->GetSelection();
  if (row == wxNOT_FOUND || row < 0 || static_cast<std::size_t>(row) >= bookmarks_.size())
    return std::nullopt;
  // Returns a copy, so the caller's record stays valid when its entry is erased from bookmarks_.
  return bookmarks_[static_cast<std::size_t>(row)];
}

void BookmarksDialog::jump_to_bookmark() {
  const std::optional<Record> bookmark = selected_bookmark();
  if (!bookmark) {
    actions_.say(_("not_item_selected"));
    return;
  }
  const long long position = bookmark_position(*bookmark);
  const std::string time = format_seconds(static_cast<double>(position));
  // A seek that did not happen is said as such, and the list stays for another try.
  if (!actions_.seek || !actions_.seek(position)) {
    actions_.say(_("bookmark_jump_failed", {{"time", time}}));
    return;
  }
  actions_.say(_("bookmark_jumped", {{"time", time}}));
  end_with(wxID_OK);
}

void BookmarksDialog::delete_bookmark() {
  const std::optional<Record> bookmark = selected_bookmark();
  if (!bookmark) {
    actions_.say(_("not_item_selected"));
    return;
  }
  const Record* id = find_value(*bookmark, "id");
  // The stored bookmark goes first; on failure the row and its record both stay. A record without
  // an id passes an empty Record and leaves the decision to the action.
  if (!actions_.remove || !actions_.remove(id ? *id : Record())) {
    actions_.say(_("bookmark_delete_failed"));
    return;
  }
  // Read before the row is removed, since the erase and the new selection both need the number.
  const int row = list_box->GetSelection();
  list_box->Delete(static_cast<unsigned int>(row));
  bookmarks_.erase(bookmarks_.begin() + row);
  actions_.say(_("bookmark_deleted"));
  if (bookmarks_.empty()) {
    end_with(wxID_OK);
    return;
  }
  // Selects the bookmark that moved up into the gap, or the new last one. With three rows,
  // deleting row 0 selects min(0, 1) = 0 and deleting row 2 selects min(2, 1) = 1.
  list_box->SetSelection(std::min(row, static_cast<int>(bookmarks_.size()) - 1));
}

void BookmarksDialog::on_bookmark_key(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      end_with(wxID_CANCEL);
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      jump_to_bookmark();
      return;
    case WXK_DELETE:
      delete_bookmark();
      return;
    default:
      // Other keys, such as the arrows, go on to the list box's own handling. The cases above
      // return without Skip, so their keys are not processed a second time.
      event.Skip();
  }
}

void BookmarksDialog::end_with(int result_id) {
  ended_with_ = result_id;
  // EndModal is valid only inside a modal loop. The id is stored before this test, so ended_with()
  // reports it either way.
  if (IsModal()) EndModal(result_id);
}

}  // namespace vt::player
