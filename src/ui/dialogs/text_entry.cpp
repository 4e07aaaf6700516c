// SPDX-License-Identifier: MIT
#include "ui/dialogs/text_entry.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/dialogs/dialog_support.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

LocalizedTextEntryDialog::LocalizedTextEntryDialog(wxWindow* parent, const std::string& message,
                                                   const std::string& title, const std::string& value)
    : wxDialog(parent, wxID_ANY, to_wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  message_label_ = new wxStaticText(panel, wxID_ANY, label_text(message));
  // Single line without wxTE_PROCESS_ENTER: Enter goes to the default button, OK.
  text_ctrl = new wxTextCtrl(panel, wxID_ANY, to_wx(value));
  // Named before the Alt keys are placed, so the name is the plain message.
  label_control(message_label_, text_ctrl);
  sizer->Add(message_label_, 0, wxALL, 8);
  sizer->Add(text_ctrl, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_button_ = new wxButton(panel, wxID_OK, label_text(stock_label(wxID_OK)));
  cancel_button_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CANCEL)));
  ok_button_->SetDefault();
  ok_button_->Bind(wxEVT_BUTTON, &LocalizedTextEntryDialog::on_ok, this);
  cancel_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_CANCEL); });
  buttons->AddStretchSpacer(1);
  buttons->Add(ok_button_, 0, wxALL, 5);
  buttons->Add(cancel_button_, 0, wxALL, 5);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  panel->SetSizer(sizer);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(outer);
  // Escape and the close box click Cancel.
  SetEscapeId(wxID_CANCEL);
  apply_mnemonics_to_window(this);
  present_dialog(*this, DialogKind::dialog);
  CentreOnParent(wxBOTH);
  // Once the dialog shows: the field has the focus with its text selected. Posted to the
  // dialog itself, so the calls die with it.
  CallAfter([this] { text_ctrl->SetFocus(); });
  CallAfter([this] { text_ctrl->SetSelection(-1, -1); });
}

std::string LocalizedTextEntryDialog::GetValue() const {
  return value_.empty() ? from_wx(text_ctrl->GetValue()) : value_;
}

void LocalizedTextEntryDialog::on_ok(wxCommandEvent&) {
  value_ = from_wx(text_ctrl->GetValue());
  end_with(wxID_OK);
}

void LocalizedTextEntryDialog::end_with(int result_id) {
  SetReturnCode(result_id);
  if (IsModal()) EndModal(result_id);
}

std::optional<std::string> prompt_text(wxWindow* parent, const std::string& message, const std::string& title,
                                       const std::string& value) {
  auto* dialog = new LocalizedTextEntryDialog(parent, message, title, value);
  const DestroyOnExit destroy(dialog);
  if (show_modal(*dialog) != wxID_OK) return std::nullopt;
  return dialog->GetValue();
}

}  // namespace vt::ui
