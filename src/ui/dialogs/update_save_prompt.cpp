// SPDX-License-Identifier: MIT
#include "ui/dialogs/update_save_prompt.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

// Settles where a downloaded update is saved, moving between the stored setting, the button
// pressed and the mode strings "choose" and "temp". A stored mode counts only when the user is not
// to be asked every time and it matches one of the two exactly. Otherwise there is no mode, and
// the dialog can supply one: it ends with the id of the pressed button, which mode_for turns into
// a mode. The check box is not stored here, only exposed through dont_ask_again().
std::optional<std::string> configured_save_mode(bool ask_every_time, std::string_view saved_mode) {
  if (ask_every_time) return std::nullopt;
  if (saved_mode == "choose" || saved_mode == "temp") return std::string(saved_mode);
  return std::nullopt;
}

UpdateSavePrompt::UpdateSavePrompt(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, to_wx(_("update_save_prompt_title"))) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  message_ = new wxStaticText(panel, wxID_ANY, label_text(_("update_save_prompt_message")));
  sizer->Add(message_, 0, wxALL, 10);
  dont_ask_ = new wxCheckBox(panel, wxID_ANY, label_text(_("update_save_prompt_dont_ask")));
  sizer->Add(dont_ask_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

  auto* buttons = new wxStdDialogButtonSizer();
  yes_ = new wxButton(panel, wxID_YES, label_text(_("update_save_prompt_yes")));
  no_ = new wxButton(panel, wxID_NO, label_text(_("update_save_prompt_no")));
  // The third button reads Close: it closes the question without an answer.
  close_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  for (wxButton* button : {yes_, no_, close_}) {
    buttons->AddButton(button);
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
      // Set apart from EndModal, which may only be called while a modal loop runs, so
      // GetReturnCode() holds the answer in either case.
      SetReturnCode(event.GetId());
      if (IsModal()) EndModal(event.GetId());
    });
  }
  // Realize() arranges the buttons in the platform's order by their standard ids, so all three
  // must have been added before it.
  buttons->Realize();
  sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
  yes_->SetDefault();
  SetEscapeId(wxID_CANCEL);

  panel->SetSizer(sizer);
  apply_mnemonics_to_window(panel);
  // The question is the dialog's own text: read as it opens, never the check box's name.
  present_dialog(*this, DialogKind::dialog, {message_});
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  // Fitting comes before centring, because the centred position depends on the final size.
  SetSizerAndFit(outer);
  CentreOnParent();
  // The focus starts on the default answer, as Enter would take it.
  CallAfter([button = yes_] { button->SetFocus(); });
}

std::optional<std::string> UpdateSavePrompt::mode_for(int result) {
  if (result == wxID_YES) return std::string("choose");
  if (result == wxID_NO) return std::string("temp");
  return std::nullopt;
}

}  // namespace vt::ui
