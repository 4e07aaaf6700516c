// SPDX-License-Identifier: MIT
#include "ui/dialogs/video_info.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/video_info_text.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/read_only_text.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"
#include "utils/web_links.h"

namespace vt::ui {

namespace {

constexpr long TEXT_STYLE = wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_RICH2;

std::string without_trailing_colons(std::string text) {
  while (!text.empty() && text.back() == ':') text.pop_back();
  return text;
}

}  // namespace

VideoInfoDialog::VideoInfoDialog(wxWindow* parent, const Record& video_info_dict, SpeakCallback speak)
    : wxDialog(parent, wxID_ANY,
               to_wx(_("dlg_video_info_title", {{"title", video_info_title(video_info_dict)}})),
               wxDefaultPosition, wxSize(600, 500), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      speak_callback(std::move(speak)) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  info_heading_ = section_heading(panel, without_trailing_colons(_("dlg_title")));
  sizer->Add(info_heading_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  // Read-only, yet in the Tab order, so the keyboard reaches every line and link.
  info_text = new FocusableReadOnlyTextCtrl(panel, wxID_ANY, to_wx(build_video_info_text(video_info_dict)),
                                            wxDefaultPosition, wxDefaultSize, TEXT_STYLE);
  sizer->Add(info_text, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  info_text->SetMinSize(wxSize(-1, 100));

  desc_heading_ = section_heading(panel, _("dlg_description"));
  sizer->Add(desc_heading_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  desc_text = new FocusableReadOnlyTextCtrl(panel, wxID_ANY, to_wx(video_info_description(video_info_dict)),
                                            wxDefaultPosition, wxDefaultSize, TEXT_STYLE);
  sizer->Add(desc_text, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  for (wxTextCtrl* text : {info_text, desc_text}) {
    text->Bind(wxEVT_TEXT_URL, &VideoInfoDialog::OnURLClick, this);
    text->Bind(wxEVT_KEY_DOWN, &VideoInfoDialog::OnKeyDown, this);
  }
  // Escape is wxID_CANCEL, but the button closes as OK: the modal caller ignores which.
  close_button_ = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  close_button_->Bind(wxEVT_BUTTON, &VideoInfoDialog::OnCloseDialog, this);
  sizer->Add(close_button_, 0, wxALIGN_CENTER | wxALL, 10);
  panel->SetSizer(sizer);

  apply_mnemonics_to_window(panel);
  // Each text is read under its heading's name with its Alt key, which reaches the text inside
  // its scrolled window (the multi-line view there has no label of its own).
  hand_label_key_to_view(info_heading_, info_text);
  hand_label_key_to_view(desc_heading_, desc_text);
  present_dialog(*this, DialogKind::dialog);
  if (parent != nullptr) {
    CentreOnParent(wxBOTH);
  } else {
    CentreOnScreen(wxBOTH);
  }
  Layout();
  panel->Bind(wxEVT_CHAR_HOOK, &VideoInfoDialog::OnCharHook, this);
  // Posted to the dialog itself: runs once it shows, and dies with it.
  CallAfter([this] { info_text->SetFocus(); });
}

std::optional<std::string> VideoInfoDialog::extract_url_at_cursor(const wxTextCtrl& text_ctrl) {
  return link_at_caret(from_wx(text_ctrl.GetValue()), text_ctrl.GetInsertionPoint(),
                       from_wx(text_ctrl.GetStringSelection()));
}

void VideoInfoDialog::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) {
    event.Skip();
    return;
  }
  // Enter never closes the dialog, with or without a link.
  if (const auto* text = dynamic_cast<const wxTextCtrl*>(event.GetEventObject())) {
    if (const auto url = extract_url_at_cursor(*text); url && !url->empty()) (void)open_web_url(*url, true);
  }
}

void VideoInfoDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    close_dialog(wxID_CANCEL);
    return;
  }
  event.Skip();
}

void VideoInfoDialog::OnURLClick(wxTextUrlEvent& event) {
  if (const auto* text = dynamic_cast<const wxTextCtrl*>(event.GetEventObject()))
    open_clicked_link(event, *text);
}

void VideoInfoDialog::OnCloseDialog(wxCommandEvent&) { close_dialog(wxID_OK); }

void VideoInfoDialog::close_dialog(int result_id) {
  if (IsModal()) {
    EndModal(result_id);
  } else {
    Close();
  }
}

}  // namespace vt::ui
