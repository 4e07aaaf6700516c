// SPDX-License-Identifier: MIT
#include "utils/gui/read_only_text.h"

namespace vt {

// Combines the read-only bit with the caller's style, so wxTE_MULTILINE arrives as wxTE_MULTILINE
// | wxTE_READONLY and leaving the bit out changes nothing.
FocusableReadOnlyTextCtrl::FocusableReadOnlyTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                                                     const wxPoint& pos, const wxSize& size, long style,
                                                     const wxValidator& validator, const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style | wxTE_READONLY, validator, name) {}

}  // namespace vt
