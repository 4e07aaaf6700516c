// SPDX-License-Identifier: MIT
#include "ui/dialogs/playlist_picker.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <charconv>

#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

// Lists playlists by title and count and lets the user pick one, ask for a new one or close. The
// rows follow the order of the stored records, so the selected index leads straight back to the
// record. on_add and on_create set the result members first and then call finish, which ends the
// dialog with the id the caller reads. Buttons, double-click and the list's own key handler all
// lead to these same methods, and adding without a selection shows a message and keeps the dialog
// open.
std::string playlist_row_text(const Record& playlist) {
  const Record* title = find_value(playlist, "title");
  const std::string title_text = title == nullptr
                                     ? _("not_applicable")
                                     : (title->is_string() ? title->get<std::string>() : to_text(*title));
  const Record* count = find_value(playlist, "count");
  // A missing count and a null one both read as "0".
  const std::string count_text = count == nullptr || count->is_null() ? "0" : to_text(*count);
  long long number = 0;
  // The count is whole when parsing stops at the very end of the text: "12" is used up entirely,
  // while "3.5" stops at the point and "many" at its first letter.
  const bool whole = std::from_chars(count_text.data(), count_text.data() + count_text.size(), number).ptr ==
                     count_text.data() + count_text.size();
  // A count that is no whole number reads in the "other" form.
  return _(whole ? plural_key(tr_key("playlist_item_display"), tr_key("playlist_item_display_one"), number)
                 : std::string(tr_key("playlist_item_display")),
           {{"title", title_text}, {"count", count_text}});
}

PlaylistPickerDialog::PlaylistPickerDialog(wxWindow* parent, std::vector<Record> playlists,
                                           MessageHook message)
    : wxDialog(parent, wxID_ANY, to_wx(_("playlist_add_dialog_title")), wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      playlists_(std::move(playlists)),
      message_(std::move(message)) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  heading_ = new wxStaticText(panel, wxID_ANY, label_text(_("playlist_select_label")));
  wxFont font = heading_->GetFont();
  font.SetPointSize(10);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  // GetFont returned a copy, so the size and weight take effect only once it is set back.
  heading_->SetFont(font);
  sizer->Add(heading_, 0, wxALL, 10);

  playlist_list_ = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  // Each row's index is its entry's index: the chosen row gives back the entry, not its text.
  for (const Record& playlist : playlists_) playlist_list_->Append(to_wx(playlist_row_text(playlist)));
  // An empty listing has no row to select; on_add then finds wxNOT_FOUND and shows its message.
  if (!playlists_.empty()) playlist_list_->SetSelection(0);
  sizer->Add(playlist_list_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  add_button_ = new wxButton(panel, wxID_OK, label_text(_("playlist_add_to_selected")));
  create_button_ = new wxButton(panel, wxID_ADD, label_text(_("playlist_create_new")));
  // Reads Close while acting as the cancel button.
  close_button_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  add_button_->SetDefault();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(add_button_, 0, wxALL, 5);
  buttons->Add(create_button_, 0, wxALL, 5);
  // The stretching space keeps Add and Create at one edge and moves Close to the other.
  buttons->AddStretchSpacer(1);
  buttons->Add(close_button_, 0, wxALL, 5);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

  panel->SetSizer(sizer);
  apply_mnemonics_to_window(panel);
  // The toolkit ties the heading to the list's scrolled window only; the rows' view itself would
  // be read as a table without a name, and without the heading's key.
  hand_label_key_to_view(heading_, playlist_list_);
  // Escape pressed outside the list clicks the Close button through this id; inside the list
  // on_list_key_down handles it.
  SetEscapeId(wxID_CANCEL);
  present_dialog(*this, DialogKind::dialog);

  // This handler does not skip the event, so the toolkit's own handling of wxID_OK does not close
  // the dialog and on_add can keep it open.
  add_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); });
  create_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_create(); });
  close_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(wxID_CANCEL); });
  playlist_list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_add(); });
  playlist_list_->Bind(wxEVT_KEY_DOWN, &PlaylistPickerDialog::on_list_key_down, this);
  CentreOnParent();
  // The focus call is posted and runs later; the weak reference turns null if the list has been
  // destroyed by then.
  CallAfter([list = wxWeakRef<wxListBox>(playlist_list_)] {
    if (list) list->SetFocus();
  });
}

void PlaylistPickerDialog::finish(int result_id) { end_dialog(*this, result_id); }

void PlaylistPickerDialog::on_add() {
  const int row = playlist_list_->GetSelection();
  // The second test keeps the index inside playlists_ even if the list, reachable through its
  // accessor, holds more rows than there are records.
  if (row == wxNOT_FOUND || row >= static_cast<int>(playlists_.size())) {
    const std::string text = _("playlist_select_required");
    const std::string caption = _("playlist_add_dialog_title");
    // A hook given to the constructor replaces the message box.
    if (message_) {
      message_(this, text, caption);
    } else {
      (void)show_localized_message(this, caption, text, MessageIcon::information);
    }
    return;
  }
  // Copies the whole record, so the caller gets the id, title and count together, not just the
  // row's text.
  selected_playlist_ = playlists_[static_cast<std::size_t>(row)];
  finish(wxID_OK);
}

void PlaylistPickerDialog::on_create() {
  create_requested_ = true;
  // Clears any earlier choice, so an answer of wxID_ADD comes without a selected playlist.
  selected_playlist_.reset();
  finish(wxID_ADD);
}

// Enter and Escape are not skipped, so one press is not handled again by the default or Close
// button.
void PlaylistPickerDialog::on_list_key_down(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      on_add();
      return;
    case WXK_ESCAPE:
      finish(wxID_CANCEL);
      return;
    default:
      // The list still needs the other keys, such as the arrows that move the selection.
      event.Skip();
  }
}

}  // namespace vt::ui
