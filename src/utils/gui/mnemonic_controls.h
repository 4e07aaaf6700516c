// SPDX-License-Identifier: MIT
// Alt-key mnemonics placed on the labels of menus and controls (the choice of keys is
// utils/mnemonic.h). GUI thread only.
#pragma once

class wxMenu;
class wxMenuBar;
class wxWindow;

namespace vt {

/// Labels every item of `menu` (distinct keys within the menu), then each submenu on its own.
void apply_mnemonics_to_menu(wxMenu* menu);
/// Labels each title of `menubar` on its own, then the items of each menu.
void apply_mnemonics_to_menubar(wxMenuBar* menubar);
/// Labels `root` and every descendant button, check box, radio button, static text and static
/// box, with keys distinct among the children of one parent.
void apply_mnemonics_to_window(wxWindow* root);

}  // namespace vt
