// SPDX-License-Identifier: MIT
#include "platform/gui/message_box_guard.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <cstdint>

namespace vt::platform {

namespace {

/// The guard armed now; the toolkit's handlers reach it only through this, so a box that
/// outlives its guard finds none.
MessageBoxKeyGuard* armed = nullptr;

void free_keys(std::vector<void*>& keys) {
  for (void* key : keys) gdk_event_free(static_cast<GdkEvent*>(key));
  keys.clear();
}

}  // namespace

struct MessageBoxKeyGuard::Native {
  /// When the box showed, in the toolkit's monotonic microseconds.
  static constexpr const char* SHOWN_AT = "vt-guard-shown-at";

  static gboolean on_key(GtkWidget* box, GdkEventKey* event, gpointer data) {
    auto* guard = static_cast<MessageBoxKeyGuard*>(data);
    if (guard == nullptr || guard != armed) return FALSE;
    const auto shown_at =
        static_cast<gint64>(reinterpret_cast<std::intptr_t>(g_object_get_data(G_OBJECT(box), SHOWN_AT)));
    const gint64 elapsed_us = g_get_monotonic_time() - shown_at;
    if (!guard->tripped_ && elapsed_us >= static_cast<gint64>(guard->guard_.count()) * 1000) return FALSE;
    guard->keys_.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    guard->last_key_us_ = g_get_monotonic_time();
    if (!guard->tripped_) {
      guard->tripped_ = true;
      guard->box_ = g_object_ref(box);
      guard->close_source_ = g_timeout_add(QUIET_CHECK_MS, &Native::end_when_quiet, guard);
    }
    return TRUE;
  }

  /// How long the keys must pause before the tripped box ends, and how often that is checked.
  static constexpr gint64 QUIET_US = 300000;
  static constexpr guint QUIET_CHECK_MS = 50;

  static gboolean end_when_quiet(gpointer data) {
    auto* guard = static_cast<MessageBoxKeyGuard*>(data);
    if (g_get_monotonic_time() - guard->last_key_us_ < QUIET_US) return G_SOURCE_CONTINUE;
    guard->close_source_ = 0;
    auto* box = static_cast<GtkWidget*>(guard->box_);
    guard->box_ = nullptr;
    // The answer of the close box: the box ends as if nobody had answered it.
    if (box != nullptr) {
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
      g_object_unref(box);
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    GObject* object = G_OBJECT(g_value_get_object(&values[0]));
    if (armed == nullptr || !GTK_IS_MESSAGE_DIALOG(object) || g_object_get_data(object, SHOWN_AT) != nullptr)
      return TRUE;
    g_object_set_data(object, SHOWN_AT,
                      reinterpret_cast<gpointer>(static_cast<std::intptr_t>(g_get_monotonic_time())));
    g_signal_connect(object, "key-press-event", G_CALLBACK(on_key), armed);
    g_signal_connect(object, "key-release-event", G_CALLBACK(on_key), armed);
    return TRUE;  // stay installed
  }
};

MessageBoxKeyGuard::MessageBoxKeyGuard(std::chrono::milliseconds guard) : guard_(guard) {
  static const bool installed = [] {
    const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
    if (map == 0) return false;
    g_signal_add_emission_hook(map, 0, &Native::on_map, nullptr, nullptr);
    return true;
  }();
  if (installed) armed = this;
}

MessageBoxKeyGuard::~MessageBoxKeyGuard() {
  if (armed == this) armed = nullptr;
  if (close_source_ != 0) g_source_remove(close_source_);
  if (box_ != nullptr) g_object_unref(box_);
  free_keys(keys_);
}

void MessageBoxKeyGuard::deliver_to(wxWindow* window) {
  wxWindow* top = window != nullptr ? wxGetTopLevelParent(window) : nullptr;
  GtkWidget* widget = top != nullptr ? top->GetHandle() : nullptr;
  GdkWindow* target = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
  if (target != nullptr) {
    for (void* held : keys_) {
      // The toolkit hands a key to the focused control of the top-level window it names.
      GdkEventKey* key = &static_cast<GdkEvent*>(held)->key;
      if (key->window != nullptr) g_object_unref(key->window);
      key->window = GDK_WINDOW(g_object_ref(target));
      gdk_event_put(static_cast<GdkEvent*>(held));
    }
  }
  free_keys(keys_);
}

}  // namespace vt::platform
