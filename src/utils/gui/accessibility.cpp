// SPDX-License-Identifier: MIT
#include "utils/gui/accessibility.h"

#include <wx/control.h>
#include <wx/window.h>

#include <string>

#include "platform/gui/accessible_name.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt {

void set_accessible_name(wxWindow* control, std::string_view label, std::string_view role) {
  if (control == nullptr) return;
  const std::string name = role.empty() ? std::string(label) : mnemonic_accessible_name(label);
  // Each step stands alone: a name that reached one place stays even if the next step fails.
  try {
    control->SetName(to_wx(name));
  } catch (...) {
  }
  try {
    platform::set_native_accessible_name(control, name);
  } catch (...) {
  }
  // A name that announces an Alt key must keep its word: the key moves the focus here.
  if (!role.empty()) {
    try {
      platform::bind_mnemonic(control, mnemonic_key(label));
    } catch (...) {
    }
  }
}

wxWindow* label_control(const wxWindow* label, wxWindow* control, std::string_view role) {
  if (label == nullptr) return label_control(std::string_view(), control, role);
  // With a role the marker tells which Alt key to name; without one, only the visible text.
  const std::string text = from_wx(label->GetLabel());
  set_accessible_name(control, role.empty() ? strip_mnemonic_markers(text) : text, role);
  return control;
}

wxWindow* label_control(std::string_view label, wxWindow* control, std::string_view role) {
  set_accessible_name(control, label, role);
  return control;
}

void hand_label_key_to_view(wxWindow* label, wxWindow* view, std::string_view name) {
  if (label == nullptr || view == nullptr) return;
  const std::string text = from_wx(label->GetLabel());
  const std::string key = mnemonic_key(text);
  const std::string shown = strip_mnemonic_markers(text);
  // The screen reader says "list", "table" or "text" itself, in the user's language.
  std::string spoken = name.empty() ? shown : std::string(name);
  if (!key.empty()) spoken += " Alt+" + key;
  set_accessible_name(view, spoken);
  platform::bind_mnemonic(view, key);
  // As text, not as a label: an "&" the text shows ("Tom & Jerry") would mark a key again.
  label->SetLabel(wxControl::EscapeMnemonics(to_wx(shown)));
  platform::set_label_target(label, view);
  // A screen reader names a view by the label tied to it: a text by the label alone, which
  // would leave the key unsaid, a list by the label and then its own name, both said when they
  // differ. A view named after its label is read by the same name, key included, once.
  platform::set_native_accessible_name(label, name.empty() ? spoken : shown);
}

}  // namespace vt
