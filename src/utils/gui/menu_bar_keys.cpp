// SPDX-License-Identifier: MIT
#include "utils/gui/menu_bar_keys.h"

#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/menu.h>

namespace vt {

namespace {

// Null while the bar has no native widget, which then counts as not in keyboard use.
GtkMenuShell* menu_shell_of(const wxMenuBar& bar) {
  GtkWidget* widget = bar.GetHandle();
  return widget != nullptr && GTK_IS_MENU_SHELL(widget) ? GTK_MENU_SHELL(widget) : nullptr;
}

}  // namespace

bool menu_bar_in_keyboard_use(const wxMenuBar& bar) {
  GtkMenuShell* shell = menu_shell_of(bar);
  return shell != nullptr && gtk_menu_shell_get_selected_item(shell) != nullptr;
}

MenuBarKey offer_key_to_menu_bar(wxMenuBar& bar, const wxKeyEvent& event) {
  // The toolkit hands the bar's keys to its window first, this one included.
  if (event.GetEventObject() == &bar) return MenuBarKey::OnItsWay;
  if (!menu_bar_in_keyboard_use(bar)) return MenuBarKey::Window;
  // A copy of the event GTK is dispatching, freed below; null when it is dispatching none.
  GdkEvent* key = gtk_get_current_event();
  if (key == nullptr) return MenuBarKey::Window;
  const bool is_key = key->type == GDK_KEY_PRESS || key->type == GDK_KEY_RELEASE;
  // Delivered before the call returns, so the key can re-enter this function with the bar as its
  // object; the first test then keeps it from being handed over again.
  if (is_key) gtk_widget_event(bar.GetHandle(), key);
  gdk_event_free(key);
  return is_key ? MenuBarKey::HandedOver : MenuBarKey::Window;
}

}  // namespace vt
