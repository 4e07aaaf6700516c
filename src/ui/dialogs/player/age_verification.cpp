// SPDX-License-Identifier: MIT
#include "ui/dialogs/player/age_verification.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

int initial_browser_index(const std::vector<services::BrowserSession>& sessions,
                          const std::string& selected_browser, const std::string& default_browser) {
  const std::string& browser = selected_browser.empty() ? default_browser : selected_browser;
  const bool name_only = browser.find(':') == std::string::npos;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const std::string& spec = sessions[i].spec;
    if (spec == browser || (name_only && spec.substr(0, spec.find(':')) == browser))
      return static_cast<int>(i);
  }
  return sessions.empty() ? wxNOT_FOUND : 0;
}

wxWindowID AgeVerificationDialog::open_youtube_id() {
  static const wxWindowID id = wxWindow::NewControlId();
  return id;
}

AgeVerificationDialog::AgeVerificationDialog(wxWindow* parent, const std::string& selected_browser,
                                             std::function<void()> open_browser)
    : wxDialog(parent, wxID_ANY, to_wx(_("player_age_verification_title")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      open_browser_(std::move(open_browser)),
      browser_sessions_(services::browser_session_choices(selected_browser)) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  message_ = new wxStaticText(panel, wxID_ANY, label_text(_("player_age_verification_message")));
  message_->Wrap(520);
  sizer->Add(message_, 0, wxALL | wxEXPAND, 12);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* label = new wxStaticText(panel, wxID_ANY, label_text(_("player_age_verification_browser")));
  browser_choice = new wxChoice(panel, wxID_ANY);
  for (const services::BrowserSession& session : browser_sessions_)
    browser_choice->Append(to_wx(session.label));
  browser_choice->SetSelection(initial_browser_index(
      browser_sessions_, selected_browser,
      selected_browser.empty() ? services::default_cookie_browser_without_waiting() : std::string()));
  label_control(label, browser_choice);
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(browser_choice, 1, wxEXPAND);
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  open_button = new wxButton(panel, open_youtube_id(), label_text(_("player_age_verification_open")));
  retry_button = new wxButton(panel, wxID_OK, label_text(_("player_age_verification_retry_button")));
  close_button = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  for (wxButton* button : {open_button, retry_button, close_button}) buttons->Add(button, 0, wxALL, 5);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 7);
  open_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (open_browser_) open_browser_();
  });
  retry_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_OK); });
  close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_CANCEL); });
  retry_button->SetDefault();
  retry_button->Enable(!browser_sessions_.empty());
  // Enter is Retry from the choice too, whose native control would otherwise open its list;
  // on a button, Enter presses that button. With Retry disabled, Enter does nothing.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const wxWindow* focus = FindFocus();
    const bool on_button = focus == open_button || focus == retry_button || focus == close_button;
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || on_button) {
      event.Skip();
      return;
    }
    if (retry_button->IsEnabled()) end_with(wxID_OK);
  });
  SetEscapeId(wxID_CANCEL);

  panel->SetSizer(sizer);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(outer);
  apply_mnemonics_to_window(this);
  present_dialog(*this, DialogKind::dialog, {message_});
  CentreOnParent(wxBOTH);
}

std::string AgeVerificationDialog::selected_browser() const {
  const int index = browser_choice->GetSelection();
  if (index < 0 || static_cast<std::size_t>(index) >= browser_sessions_.size()) return {};
  return browser_sessions_[static_cast<std::size_t>(index)].spec;
}

void AgeVerificationDialog::end_with(int result_id) { end_dialog(*this, result_id); }

std::string request_age_verification_browser(wxWindow* parent, const std::string& selected_browser,
                                             std::function<void()> open_browser) {
  auto* dialog = new AgeVerificationDialog(parent, selected_browser, std::move(open_browser));
  const DestroyOnExit destroy(dialog);
  if (show_modal(*dialog) != wxID_OK) return {};
  return dialog->selected_browser();
}

}  // namespace vt::ui
