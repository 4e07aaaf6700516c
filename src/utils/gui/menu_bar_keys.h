// SPDX-License-Identifier: MIT
// A window's menu bar in keyboard use. F10 selects the bar's first title, but GTK keeps the
// keyboard focus where it was, so the keys that follow reach the window's own key handler
// first: a handler that runs its Up and Down then changes the volume while the screen reader
// says "Media menu.". While the bar has a title selected its keys are the bar's, and they are
// handed to it here. GUI thread.
#pragma once

class wxKeyEvent;
class wxMenuBar;

namespace vt {

/// Whether one of the bar's titles is selected (F10, or a title opened): a key pressed now is
/// the bar's.
[[nodiscard]] bool menu_bar_in_keyboard_use(const wxMenuBar& bar);

/// Where a key pressed in a window with the menu bar `bar` belongs.
enum class MenuBarKey {
  Window,      ///< the bar is not in keyboard use: the key is the window's
  HandedOver,  ///< the bar took it: the window's key handler leaves it alone
  OnItsWay,    ///< the key handed over, passing the window's key handler again: pass it on
};

/// Gives `event`, the key being handled, to `bar` when the bar is in keyboard use, as GTK does
/// for a focused menu bar: the arrows move through its titles and menus, Enter opens, Esc
/// leaves it.
MenuBarKey offer_key_to_menu_bar(wxMenuBar& bar, const wxKeyEvent& event);

}  // namespace vt
