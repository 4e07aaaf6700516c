// SPDX-License-Identifier: MIT
#include "ui/dialogs/recovery_prompt.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

// Asks a Yes or No question with a check box and returns both answers as plain values.
// ask_recovery creates the dialog, runs it modally and copies the button and the tick before its
// guard destroys the window. The two buttons end through end_with, and Escape counts as No.
RecoveryPromptDialog::RecoveryPromptDialog(wxWindow* parent, const std::string& title)
    : wxDialog(parent, wxID_ANY, to_wx(_("recovery_prompt_title"))) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  message_text_ =
      new wxStaticText(panel, wxID_ANY, label_text(_("recovery_prompt_message", {{"title", title}})));
  // Wrapped before SetSizerAndFit, so the dialog is sized for the broken lines, not for one long
  // line.
  message_text_->Wrap(MESSAGE_WRAP_WIDTH);
  sizer->Add(message_text_, 0, wxALL | wxEXPAND, 12);
  disable_check_ = new wxCheckBox(panel, wxID_ANY, label_text(_("recovery_prompt_disable")));
  sizer->Add(disable_check_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);

  auto* buttons = new wxStdDialogButtonSizer();
  auto* yes = new wxButton(panel, wxID_YES, label_text(stock_label(wxID_YES)));
  auto* no = new wxButton(panel, wxID_NO, label_text(stock_label(wxID_NO)));
  yes->SetDefault();
  yes->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_YES); });
  no->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_NO); });
  buttons->AddButton(yes);
  buttons->AddButton(no);
  // Puts the added buttons in the platform's usual order; without this call the sizer would not
  // lay them out.
  buttons->Realize();
  sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
  panel->SetSizer(sizer);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(outer);
  // The close box and Escape answer No.
  SetEscapeId(wxID_NO);
  apply_mnemonics_to_window(this);
  present_dialog(*this, DialogKind::alert, {message_text_});
  CentreOnParent();
  // The check box comes before the buttons in the Tab order, so the focus is set on Yes
  // explicitly.
  CallAfter([yes] { yes->SetFocus(); });
}

bool RecoveryPromptDialog::disable_requested() const { return disable_check_->GetValue(); }

void RecoveryPromptDialog::end_with(int result_id) {
  SetReturnCode(result_id);
  // EndModal is valid only while the dialog runs modally; otherwise just the return code set above
  // remains.
  if (IsModal()) EndModal(result_id);
}

RecoveryPromptAnswer ask_recovery(wxWindow* parent, const std::string& title) {
  auto* dialog = new RecoveryPromptDialog(parent, title);
  const DestroyOnExit destroy(dialog);
  RecoveryPromptAnswer answer;
  answer.button = show_modal(*dialog);
  // The tick counts whatever the button: ticking the box and pressing Escape gives wxID_NO with
  // disable true. It is read from the control, so the dialog must still exist here.
  answer.disable = dialog->disable_requested();
  return answer;
}

}  // namespace vt::ui
