// SPDX-License-Identifier: MIT
#include "ui/menus/menu_entries.h"

#include <wx/menu.h>

#include "core/translations.h"

namespace vt::ui {

// Adds single entries to a menu, each with its own handler, and builds labels that show a
// shortcut.
void append_menu_entry(wxMenu* menu, int id, const std::string& label, std::function<void()> handler) {
  wxMenuItem* entry = menu->Append(id, wxString::FromUTF8(label));
  // Uses the entry's real id, since wxID_ANY makes the toolkit pick one.
  menu->Bind(
      wxEVT_MENU, [handler = std::move(handler)](wxCommandEvent&) { handler(); }, entry->GetId());
}

std::string label_with_shortcut(std::string_view key, std::string_view shortcut) {
  return _(key) + "\t" + std::string(shortcut);
}

}  // namespace vt::ui
