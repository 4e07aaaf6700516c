// SPDX-License-Identifier: MIT
#include "ui/dialogs/message_dialogs.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textentry.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "platform/gui/accessible_role.h"
#include "platform/gui/message_box_guard.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/gui/keyboard_focus.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

LocalizedMessageDialog::LocalizedMessageDialog(wxWindow* parent, const std::string& title,
                                               const std::string& message, std::vector<DialogButton> buttons)
    : wxDialog(parent, wxID_ANY, to_wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  if (buttons.empty()) buttons.push_back({wxID_OK, stock_label(wxID_OK)});

  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  message_text_ = new wxStaticText(panel, wxID_ANY, label_text(message));
  message_text_->Wrap(MESSAGE_WRAP_WIDTH);
  sizer->Add(message_text_, 0, wxEXPAND | wxALL, 12);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const DialogButton& pair : buttons) {
    auto* button = new wxButton(panel, pair.id, label_text(pair.label));
    // Each button answers with its own id; the toolkit's OK/Cancel handling never runs.
    button->Bind(wxEVT_BUTTON, [this, id = pair.id](wxCommandEvent&) { close(id); });
    row->Add(button, 0, wxALL, 5);
    buttons_.push_back(button);
  }
  sizer->Add(row, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 7);
  panel->SetSizer(sizer);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(outer);

  buttons_.front()->SetDefault();
  SetEscapeId(wxID_CANCEL);
  apply_mnemonics_to_window(this);
  present_dialog(*this, DialogKind::alert, {message_text_});
  CentreOnParent(wxBOTH);
  panel->Bind(wxEVT_CHAR_HOOK, &LocalizedMessageDialog::on_char_hook, this);
}

void LocalizedMessageDialog::close(int result_id) {
  SetReturnCode(result_id);
  if (IsModal()) EndModal(result_id);
}

void LocalizedMessageDialog::on_char_hook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    close(wxID_CANCEL);
    return;
  }
  event.Skip();
}

namespace {

long icon_style(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::information:
      return wxICON_INFORMATION;
    case MessageIcon::warning:
      return wxICON_WARNING;
    case MessageIcon::error:
      return wxICON_ERROR;
    case MessageIcon::question:
      return wxICON_QUESTION;
  }
  return wxICON_INFORMATION;
}

/// A stock label with an Alt key not yet in `keys`.
wxString button_label(int id, UsedKeys& keys) {
  return to_wx(apply_mnemonic(from_wx(label_text(stock_label(id))), {}, &keys));
}

/// The native Yes/No box with the program's labels; the toolkit's answer.
int ask_native_yes_no(wxWindow* parent, const std::string& title, const std::string& message, long style) {
  platform::name_message_boxes_by_title();
  wxMessageDialog box(parent, to_wx(message), to_wx(title), wxYES_NO | style);
  UsedKeys keys;
  const wxString yes = button_label(wxID_YES, keys);
  (void)box.SetYesNoLabels(yes, button_label(wxID_NO, keys));
  return show_modal(box);
}

/// Where the keyboard focus was, and a text field's selection and caret there.
struct KeptFocus {
  wxWeakRef<wxWindow> window;
  long from = 0;
  long to = 0;
  long caret = 0;

  static KeptFocus now() {
    KeptFocus kept;
    kept.window = focused_control();
    if (const auto* entry = dynamic_cast<wxTextEntry*>(kept.window.get())) {
      entry->GetSelection(&kept.from, &kept.to);
      kept.caret = entry->GetInsertionPoint();
    }
    return kept;
  }
  [[nodiscard]] wxTextEntry* entry() const { return dynamic_cast<wxTextEntry*>(window.get()); }
  [[nodiscard]] bool had_selection() const { return from != to; }

  void restore() const {
    if (!window) return;
    // Taking the focus selects a text field's whole text (GTK does so for a user who tabs into
    // it); the user comes back to the text as it was.
    window->SetFocus();
    put_back_selection();
  }
  void put_back_selection() const {
    wxTextEntry* text = entry();
    if (text == nullptr) return;
    if (had_selection()) {
      text->SetSelection(from, to);
    } else {
      text->SetInsertionPoint(caret);
    }
  }
  /// After the toolkit's own hand-back of the focus to the window below: a whole-text selection
  /// it made is undone. Text typed meanwhile stays where it went.
  void settle() const {
    wxTextEntry* text = entry();
    if (text == nullptr || had_selection()) return;
    long now_from = 0;
    long now_to = 0;
    text->GetSelection(&now_from, &now_to);
    if (now_from != now_to) text->SetInsertionPoint(caret);
  }
};

}  // namespace

OfferAnswer offer_ok_cancel(wxWindow* parent, const std::string& title, const std::string& message,
                            MessageIcon icon, std::chrono::milliseconds guard) {
  const KeptFocus kept = KeptFocus::now();
  platform::MessageBoxKeyGuard keys(guard);
  const int answer = ask_localized_ok_cancel(parent, title, message, true, icon);
  kept.restore();
  if (wxWindow* top = kept.window ? wxGetTopLevelParent(kept.window.get()) : nullptr) {
    top->CallAfter([kept] { kept.settle(); });
  }
  if (keys.tripped()) {
    keys.deliver_to(kept.window ? kept.window.get() : parent);
    return OfferAnswer::withdrawn;
  }
  return answer == wxID_OK ? OfferAnswer::accepted : OfferAnswer::declined;
}

int show_localized_message(wxWindow* parent, const std::string& title, const std::string& message,
                           MessageIcon icon) {
  platform::name_message_boxes_by_title();
  // The toolkit shows the texts as they are: no markup, no Alt key in the message.
  wxMessageDialog box(parent, to_wx(message), to_wx(title), wxOK | icon_style(icon));
  UsedKeys keys;
  (void)box.SetOKLabel(button_label(wxID_OK, keys));
  return show_modal(box);
}

int ask_localized_yes_no(wxWindow* parent, const std::string& title, const std::string& message,
                         bool default_no, MessageIcon icon) {
  const int answer = ask_native_yes_no(parent, title, message, icon_style(icon));
  return answer == wxID_CANCEL && default_no ? wxID_NO : answer;
}

int ask_localized_ok_cancel(wxWindow* parent, const std::string& title, const std::string& message,
                            bool cancel_default, MessageIcon icon) {
  platform::name_message_boxes_by_title();
  // GTK's message dialog gives the focus to its default button as it opens.
  wxMessageDialog box(parent, to_wx(message), to_wx(title),
                      wxOK | wxCANCEL | (cancel_default ? wxCANCEL_DEFAULT : 0) | icon_style(icon));
  UsedKeys keys;
  const wxString ok = button_label(wxID_OK, keys);
  (void)box.SetOKCancelLabels(ok, button_label(wxID_CANCEL, keys));
  return show_modal(box) == wxID_OK ? wxID_OK : wxID_CANCEL;
}

int confirm_localized(wxWindow* parent, const std::string& title, const std::string& message,
                      MessageIcon icon) {
  // GTK starts the focus on the default button: Enter, or a key typed by mistake, answers No.
  const int answer = ask_native_yes_no(parent, title, message, wxNO_DEFAULT | icon_style(icon));
  return answer == wxID_YES ? wxID_YES : wxID_NO;
}

}  // namespace vt::ui
