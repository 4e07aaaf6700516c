// SPDX-License-Identifier: MIT
// The one dialog that asks for a single line of text: a message that is also the field's
// accessible name, the field, and OK and Cancel with stock labels and automatic Alt keys.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>

class wxButton;
class wxCommandEvent;
class wxStaticText;
class wxTextCtrl;

namespace vt::ui {

class LocalizedTextEntryDialog : public wxDialog {
 public:
  /// `message` and `title` are shown as passed (already translated); `value` fills the field,
  /// selected whole once the dialog shows, so the first key typed replaces it.
  LocalizedTextEntryDialog(wxWindow* parent, const std::string& message, const std::string& title,
                           const std::string& value = {});

  /// The text stored by OK, or else the field's current text; never trimmed.
  [[nodiscard]] std::string GetValue() const;

  wxTextCtrl* text_ctrl = nullptr;
  [[nodiscard]] wxStaticText* message_label() const { return message_label_; }
  [[nodiscard]] wxButton* ok_button() const { return ok_button_; }
  [[nodiscard]] wxButton* cancel_button() const { return cancel_button_; }

 private:
  void on_ok(wxCommandEvent& event);
  void end_with(int result_id);

  std::string value_;
  wxStaticText* message_label_ = nullptr;
  wxButton* ok_button_ = nullptr;
  wxButton* cancel_button_ = nullptr;
};

/// Asks for one line of text: what was typed (possibly empty) after OK or Enter, none after
/// Cancel, Escape or the close box. The dialog is gone when this returns.
[[nodiscard]] std::optional<std::string> prompt_text(wxWindow* parent, const std::string& message,
                                                     const std::string& title, const std::string& value = {});

}  // namespace vt::ui
