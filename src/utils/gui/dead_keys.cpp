// SPDX-License-Identifier: MIT
#include "utils/gui/dead_keys.h"

#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/window.h>

namespace vt {

namespace {

/// The toolkit's compose engine on a context no window uses, and whether it committed text
/// since last asked; left for the process, as the toolkit keeps its compose tables.
struct ComposeProbe {
  GtkIMContext* context = gtk_im_context_simple_new();
  bool committed = false;

  ComposeProbe() {
    g_signal_connect(context, "commit", G_CALLBACK(+[](GtkIMContext*, gchar*, gpointer probe) {
                       static_cast<ComposeProbe*>(probe)->committed = true;
                     }),
                     this);
  }
};

ComposeProbe& compose_probe() {
  static ComposeProbe* const probe = new ComposeProbe;
  return *probe;
}

}  // namespace

bool starts_compose_sequence(const GdkEventKey& press) {
  if (press.type != GDK_KEY_PRESS) return false;
  ComposeProbe& probe = compose_probe();
  probe.committed = false;
  GdkEventKey event = press;
  // Taken and nothing committed: the engine holds the key and waits for the rest.
  const bool held = gtk_im_context_filter_keypress(probe.context, &event) != FALSE && !probe.committed;
  gtk_im_context_reset(probe.context);
  return held;
}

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

ComposeKeysOutsideText::ComposeKeysOutsideText() { wxEvtHandler::AddFilter(this); }

ComposeKeysOutsideText::~ComposeKeysOutsideText() { wxEvtHandler::RemoveFilter(this); }

int ComposeKeysOutsideText::FilterEvent(wxEvent& event) {
  // The key down comes after the window's hook (the player reads its keys there) and before
  // the input method; taking it here is what keeps the input method out.
  if (event.GetEventType() != wxEVT_KEY_DOWN) return Event_Skip;
  const auto& key = static_cast<const wxKeyEvent&>(event);
  // The toolkit's own press, state and all, which a key event of wx's keeps only in part; a
  // key event the toolkit did not send reaches no input method.
  GdkEvent* current = gtk_get_current_event();
  if (current == nullptr) return Event_Skip;
  const bool starts = current->type == GDK_KEY_PRESS && current->key.keyval == key.GetRawKeyCode() &&
                      starts_compose_sequence(current->key);
  gdk_event_free(current);
  if (!starts) return Event_Skip;
  const auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (window == nullptr || focus_types_text(*window)) return Event_Skip;
  return Event_Processed;
}

}  // namespace vt
