// SPDX-License-Identifier: MIT
// How the context menus of the pages are filled: one entry at a time, each with its own handler
// bound on the menu, and the shortcut a key elsewhere answers written after a tab.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class wxMenu;

namespace vt::ui {

/// Appends an entry labelled `label` and binds `handler` to it on the menu itself.
void append_menu_entry(wxMenu* menu, int id, const std::string& label, std::function<void()> handler);

/// The translation of `key`, a tab and `shortcut` ("Remove\tDelete").
[[nodiscard]] std::string label_with_shortcut(std::string_view key, std::string_view shortcut);

}  // namespace vt::ui
