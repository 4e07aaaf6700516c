// SPDX-License-Identifier: MIT
// Names that a screen reader announces for controls, independent of visible label objects.
#pragma once

#include <string_view>

class wxWindow;

namespace vt {

/// Names `control` `label`, or, with a `role` ("list", "combo box": what the control is, which
/// the screen reader says itself), the label with its Alt key ("Results Alt+r"), and then that
/// key moves the focus to the control. The name becomes the window's name and the name the screen reader
/// reads. Null controls are ignored.
void set_accessible_name(wxWindow* control, std::string_view label, std::string_view role = {});

/// Names `control` after the visible text of `label` (normally the static text before it), as
/// it reads at this moment; returns `control`.
wxWindow* label_control(const wxWindow* label, wxWindow* control, std::string_view role = {});
/// Names `control` `label`; returns `control`.
wxWindow* label_control(std::string_view label, wxWindow* control, std::string_view role = {});

/// Hands the Alt key of the static text `label` (which carries its marker) to `view`, a
/// control whose keys go to a view inside a scrolled window (a list, a multi-line text): the
/// control is named "<name> Alt+<key>" (`name` empty: the label's text) and answers the key
/// itself, the label shows its text without the marker and stays tied to the control for
/// screen readers, which read it by the control's name (with `name` given, by its text). Such
/// a view has no key binding a screen reader could read, so its name says the key; and the
/// label's own toolkit key would stop on the scrolled frame, where no key reaches the rows.
/// Call it after the label got its key; before giving the label a new key, unbind the
/// control's with `platform::bind_mnemonic(view, "")`.
void hand_label_key_to_view(wxWindow* label, wxWindow* view, std::string_view name = {});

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
