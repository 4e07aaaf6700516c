// SPDX-License-Identifier: MIT
// The small modal dialog that asks for a time to go to: a prompt that names the field (and
// moves the focus into it with its Alt key), the field holding the current position, Go (the
// default button, so Enter goes) and Close (the cancel button, so Escape closes).
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace vt::player {

class GoToTimeDialog final : public wxDialog {
 public:
  /// `initial_time`: the clock text the field starts with. Not shown by the constructor.
  GoToTimeDialog(wxWindow* parent, const std::string& initial_time);

  /// The field's text as typed.
  [[nodiscard]] std::string time_text() const;

  wxStaticText* prompt = nullptr;
  wxTextCtrl* time_field = nullptr;
  wxButton* go_button = nullptr;
  wxButton* close_button = nullptr;
};

}  // namespace vt::player
