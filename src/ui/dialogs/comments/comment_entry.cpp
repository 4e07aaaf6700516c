// SPDX-License-Identifier: MIT
#include "ui/dialogs/comments/comment_entry.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/utf8.h"
#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

CommentEntryDialog::CommentEntryDialog(wxWindow* parent, const std::string& title, const std::string& label)
    : wxDialog(parent, wxID_ANY, to_wx(title), wxDefaultPosition, wxSize(520, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  label_ = section_heading(panel, label);
  sizer->Add(label_, 0, wxALL, 10);
  text_ctrl = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_RICH2);
  sizer->Add(text_ctrl, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  post_button = new wxButton(panel, wxID_OK, label_text(_("comments_post")));
  close_button_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  buttons->AddStretchSpacer(1);
  buttons->Add(post_button, 0, wxALL, 5);
  buttons->Add(close_button_, 0, wxALL, 5);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  panel->SetSizer(sizer);

  apply_mnemonics_to_window(panel);
  // The field lies in a scrolled window, where it has no key binding a screen reader could
  // read: it says its label's Alt key in its name and answers the key itself.
  hand_label_key_to_view(label_, text_ctrl);
  SetEscapeId(wxID_CANCEL);
  present_dialog(*this, DialogKind::dialog);
  panel->Bind(wxEVT_CHAR_HOOK, &CommentEntryDialog::OnCharHook, this);
  // Posted to the dialog itself: runs once the modal loop shows it, and dies with it.
  CallAfter([this] { text_ctrl->SetFocus(); });
  if (parent != nullptr) {
    CentreOnParent(wxBOTH);
  } else {
    CentreOnScreen(wxBOTH);
  }
}

std::string CommentEntryDialog::get_text() const {
  return std::string(utf8::strip(from_wx(text_ctrl->GetValue())));
}

void CommentEntryDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    end_dialog(*this, wxID_CANCEL);
    return;
  }
  event.Skip();
}

std::optional<std::string> prompt_for_discussion_text(wxWindow* parent, const std::string& title,
                                                      const std::string& label) {
  auto* dialog = new CommentEntryDialog(parent, title, label);
  const DestroyOnExit destroy(dialog);
  if (show_modal(*dialog) != wxID_OK) return std::nullopt;
  return dialog->get_text();
}

}  // namespace vt::ui
