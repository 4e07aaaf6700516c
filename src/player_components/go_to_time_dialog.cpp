// SPDX-License-Identifier: MIT
#include "player_components/go_to_time_dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/translations.h"
#include "platform/gui/accessible_role.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::player {

GoToTimeDialog::GoToTimeDialog(wxWindow* parent, const std::string& initial_time)
    : wxDialog(parent, wxID_ANY, to_wx(_("player_goto_title"))) {
  auto* panel = new wxPanel(this);
  auto* content = new wxBoxSizer(wxVERTICAL);
  // The prompt comes right before the field: screen readers take it as the field's name, and
  // its Alt key moves the focus into the field.
  prompt = new wxStaticText(panel, wxID_ANY, to_wx(apply_mnemonic(_("player_goto_prompt"), "t")));
  content->Add(prompt, 0, wxALL, 10);
  time_field = new wxTextCtrl(panel, wxID_ANY, to_wx(initial_time));
  content->Add(time_field, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
  auto* buttons = new wxStdDialogButtonSizer();
  go_button = new wxButton(panel, wxID_OK, to_wx(apply_mnemonic(_("btn_go"), "g")));
  go_button->SetDefault();
  buttons->AddButton(go_button);
  close_button = new wxButton(panel, wxID_CANCEL, to_wx(apply_mnemonic(stock_label(wxID_CLOSE), "c")));
  buttons->AddButton(close_button);
  buttons->Realize();
  content->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
  panel->SetSizer(content);
  auto* root = new wxBoxSizer(wxVERTICAL);
  root->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(root);
  platform::set_accessible_role(this, platform::AccessibleRole::dialog);
}

std::string GoToTimeDialog::time_text() const { return from_wx(time_field->GetValue()); }

}  // namespace vt::player
