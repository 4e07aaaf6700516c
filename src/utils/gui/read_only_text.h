// SPDX-License-Identifier: MIT
// A read-only text control that the keyboard still reaches, so a screen reader can read it.
#pragma once

#include <wx/textctrl.h>

namespace vt {

/// A text control whose value can be read, selected and copied but not changed, and which
/// Tab still reaches, so a keyboard and screen-reader user can read a value that is only shown.
class FocusableReadOnlyTextCtrl : public wxTextCtrl {
 public:
  /// `style` gets wxTE_READONLY added; the other arguments go to wxTextCtrl unchanged.
  explicit FocusableReadOnlyTextCtrl(wxWindow* parent, wxWindowID id = wxID_ANY,
                                     const wxString& value = wxString(),
                                     const wxPoint& pos = wxDefaultPosition,
                                     const wxSize& size = wxDefaultSize, long style = 0,
                                     const wxValidator& validator = wxDefaultValidator,
                                     const wxString& name = wxASCII_STR(wxTextCtrlNameStr));

  bool AcceptsFocusFromKeyboard() const override { return true; }
};

}  // namespace vt
