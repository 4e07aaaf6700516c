// SPDX-License-Identifier: MIT
#include "utils/gui/mnemonic_controls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <map>
#include <vector>

#include "utils/gui/wx_text.h"
#include "utils/mnemonic.h"

namespace vt {

namespace {

bool is_labelled_kind(const wxWindow* window) {
  return wxDynamicCast(window, wxButton) != nullptr || wxDynamicCast(window, wxCheckBox) != nullptr ||
         wxDynamicCast(window, wxRadioButton) != nullptr || wxDynamicCast(window, wxStaticText) != nullptr ||
         wxDynamicCast(window, wxStaticBox) != nullptr;
}

}  // namespace

void apply_mnemonics_to_menu(wxMenu* menu) {
  if (menu == nullptr) return;
  UsedKeys used;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    item->SetItemLabel(to_wx(apply_mnemonic(from_wx(item->GetItemLabel()), {}, &used)));
    if (wxMenu* submenu = item->GetSubMenu()) apply_mnemonics_to_menu(submenu);
  }
}

void apply_mnemonics_to_menubar(wxMenuBar* menubar) {
  if (menubar == nullptr) return;
  for (std::size_t i = 0; i < menubar->GetMenuCount(); ++i) {
    // Titles are labelled each on its own; only the remembered keys link them.
    menubar->SetMenuLabel(i, to_wx(apply_mnemonic(from_wx(menubar->GetMenuLabel(i)))));
    apply_mnemonics_to_menu(menubar->GetMenu(i));
  }
}

void apply_mnemonics_to_window(wxWindow* root) {
  if (root == nullptr) return;
  std::vector<wxWindow*> stack{root};
  std::map<const wxWindow*, UsedKeys> scopes;
  while (!stack.empty()) {
    wxWindow* window = stack.back();
    stack.pop_back();
    if (is_labelled_kind(window)) {
      // One control that cannot be labelled must not stop the walk.
      try {
        const wxWindow* parent = window->GetParent();
        UsedKeys& used = scopes[parent != nullptr ? parent : root];
        window->SetLabel(to_wx(apply_mnemonic(from_wx(window->GetLabel()), {}, &used)));
      } catch (...) {
      }
    }
    // Pushed in creation order, so among siblings the control created last picks first.
    for (wxWindow* child : window->GetChildren()) stack.push_back(child);
  }
}

}  // namespace vt
