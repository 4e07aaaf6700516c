// SPDX-License-Identifier: MIT
// Names that a screen reader announces for controls, independent of visible label objects.
#pragma once

#include <string_view>

class wxWindow;

namespace vt {

/// Names `control` `label`, or, with a `role` ("list", "combo box"), the spoken form of the
/// label with the role and its Alt key ("Results list Alt+r"), and then that key moves the focus
/// to the control. The name becomes the window's name and the name the screen reader reads.
/// Null controls are ignored.
void set_accessible_name(wxWindow* control, std::string_view label, std::string_view role = {});

/// Names `control` after the visible text of `label` (normally the static text before it), as
/// it reads at this moment; returns `control`.
wxWindow* label_control(const wxWindow* label, wxWindow* control, std::string_view role = {});
/// Names `control` `label`; returns `control`.
wxWindow* label_control(std::string_view label, wxWindow* control, std::string_view role = {});

template <class Control>
Control* label_control(const wxWindow* label, Control* control, std::string_view role = {}) {
  label_control(label, static_cast<wxWindow*>(control), role);
  return control;
}
template <class Control>
Control* label_control(std::string_view label, Control* control, std::string_view role = {}) {
  label_control(label, static_cast<wxWindow*>(control), role);
  return control;
}

}  // namespace vt
