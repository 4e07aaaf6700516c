// SPDX-License-Identifier: MIT
#include "ui/dialogs/dialog_support.h"

#include <wx/font.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "core/translations.h"
#include "platform/gui/accessible_role.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"
#include "utils/web_links.h"

namespace vt::ui {

wxStaticText* section_heading(wxWindow* parent, std::string_view text) {
  auto* label = new wxStaticText(parent, wxID_ANY, label_text(text));
  label->SetFont(wxFont(wxFontInfo(10).Bold()));
  return label;
}

void open_clicked_link(wxTextUrlEvent& event, const wxTextCtrl& text) {
  if (!event.GetMouseEvent().LeftUp()) return;
  std::string url = from_wx(event.GetString());
  if (url.empty()) url = from_wx(text.GetRange(event.GetURLStart(), event.GetURLEnd()));
  if (!url.empty()) (void)open_web_url(url, true);
}

void finish_chooser_layout(wxDialog& dialog, wxWindow* panel, wxSizer* sizer, wxWindow* first) {
  panel->SetSizer(sizer);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  dialog.SetSizer(outer);
  dialog.Layout();
  dialog.SetEscapeId(wxID_CANCEL);
  apply_mnemonics_to_window(panel);
  present_dialog(dialog, DialogKind::dialog);
  dialog.CentreOnParent(wxBOTH);
  wxWeakRef<wxWindow> focus = first;
  dialog.CallAfter([focus] {
    if (focus) focus->SetFocus();
  });
}

ChooserButtons add_select_close_buttons(wxWindow* panel, wxSizer* sizer, int align) {
  auto* buttons = new wxStdDialogButtonSizer();
  ChooserButtons made;
  made.select = new wxButton(panel, wxID_OK, label_text(_("btn_select")));
  made.close = new wxButton(panel, wxID_CANCEL, label_text(stock_label(wxID_CLOSE)));
  made.select->SetDefault();
  buttons->AddButton(made.select);
  buttons->AddButton(made.close);
  buttons->Realize();
  sizer->Add(buttons, 0, align | wxALL, 10);
  return made;
}

void handle_chooser_key(wxKeyEvent& event, const std::function<void()>& choose,
                        const std::function<void()>& cancel) {
  const int key = event.GetKeyCode();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    choose();
  } else if (key == WXK_ESCAPE) {
    cancel();
  } else {
    event.Skip();
  }
}

void present_dialog(wxDialog& dialog, DialogKind kind, std::initializer_list<wxWindow*> messages) {
  platform::set_accessible_role(&dialog, kind == DialogKind::alert ? platform::AccessibleRole::alert
                                                                   : platform::AccessibleRole::dialog);
  for (wxWindow* message : messages) {
    if (message == nullptr) continue;
    // A text read as the window opens names no control: an Alt key of its own would go nowhere.
    exclude_from_mnemonics(message);
    if (auto* text = dynamic_cast<wxStaticText*>(message)) text->SetLabelText(text->GetLabelText());
    platform::set_window_message(message);
  }
}

void end_dialog(wxDialog& dialog, int result_id) {
  dialog.SetReturnCode(result_id);
  if (dialog.IsModal()) dialog.EndModal(result_id);
}

}  // namespace vt::ui
