// SPDX-License-Identifier: MIT
#include "utils/gui/dead_keys.h"

#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/window.h>

namespace vt {

bool focus_types_text(const wxWindow& window) {
  GtkWidget* widget = window.GetHandle();
  GtkWidget* top = widget != nullptr ? gtk_widget_get_toplevel(widget) : nullptr;
  GtkWidget* focus = top != nullptr && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  // A read-only field types nothing either, but the toolkit still hands its keys to the
  // field's input method.
  if (focus != nullptr && GTK_IS_EDITABLE(focus)) return gtk_editable_get_editable(GTK_EDITABLE(focus));
  if (focus != nullptr && GTK_IS_TEXT_VIEW(focus)) return gtk_text_view_get_editable(GTK_TEXT_VIEW(focus));
  return false;
}

DeadKeysOutsideText::DeadKeysOutsideText() { wxEvtHandler::AddFilter(this); }

DeadKeysOutsideText::~DeadKeysOutsideText() { wxEvtHandler::RemoveFilter(this); }

int DeadKeysOutsideText::FilterEvent(wxEvent& event) {
  // The key down comes after the window's hook (the player reads its keys there) and before
  // the input method; taking it here is what keeps the input method out.
  if (event.GetEventType() != wxEVT_KEY_DOWN) return Event_Skip;
  const auto& key = static_cast<const wxKeyEvent&>(event);
  if (!is_dead_keysym(key.GetRawKeyCode())) return Event_Skip;
  const auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (window == nullptr || focus_types_text(*window)) return Event_Skip;
  return Event_Processed;
}

}  // namespace vt
