// SPDX-License-Identifier: MIT
#include "platform/gui/message_box_guard.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <cstdint>
#include <utility>

namespace vt::platform {

namespace {

/// The guard armed now; the toolkit's handlers reach it only through this, so a box that
/// outlives its guard finds none.
MessageBoxKeyGuard* armed = nullptr;

void free_keys(std::vector<void*>& keys) {
  for (void* key : keys) gdk_event_free(static_cast<GdkEvent*>(key));
  keys.clear();
}

/// Kept keys on their way to a top-level window: put in the event loop's queue once the window
/// is active, or once the wait is over. Frees itself then.
class KeysOnTheirWay {
 public:
  static void send(GtkWindow* window, std::vector<void*> keys, std::chrono::milliseconds wait) {
    auto* self = new KeysOnTheirWay(window, std::move(keys));
    if (gtk_window_is_active(window)) return self->put();
    self->active_ = g_signal_connect(window, "notify::is-active", G_CALLBACK(&on_active), self);
    self->wait_ = g_timeout_add(static_cast<guint>(wait.count()), &on_wait, self);
  }

 private:
  KeysOnTheirWay(GtkWindow* window, std::vector<void*> keys)
      : window_(GTK_WINDOW(g_object_ref(window))), keys_(std::move(keys)) {}

  static void on_active(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<KeysOnTheirWay*>(data);
    if (gtk_window_is_active(self->window_)) self->put();
  }
  static gboolean on_wait(gpointer data) {
    auto* self = static_cast<KeysOnTheirWay*>(data);
    self->wait_ = 0;
    self->put();
    return G_SOURCE_REMOVE;
  }

  void put() {
    // A window closed meanwhile has no native window left: its keys go nowhere.
    if (GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window_))) {
      for (void* held : keys_) {
        // The toolkit hands a key to the focused control of the top-level window it names.
        GdkEventKey* key = &static_cast<GdkEvent*>(held)->key;
        if (key->window != nullptr) g_object_unref(key->window);
        key->window = GDK_WINDOW(g_object_ref(target));
        gdk_event_put(static_cast<GdkEvent*>(held));
      }
    }
    free_keys(keys_);
    if (active_ != 0) g_signal_handler_disconnect(window_, active_);
    if (wait_ != 0) g_source_remove(wait_);
    g_object_unref(window_);
    delete this;
  }

  GtkWindow* window_;
  std::vector<void*> keys_;  // GdkEvent copies, owned
  gulong active_ = 0;
  guint wait_ = 0;
};

}  // namespace

struct MessageBoxKeyGuard::Native {
  /// When the box showed, in the toolkit's monotonic microseconds.
  static constexpr const char* SHOWN_AT = "vt-guard-shown-at";

  static gboolean on_key(GtkWidget* box, GdkEventKey* event, gpointer data) {
    auto* guard = static_cast<MessageBoxKeyGuard*>(data);
    if (guard == nullptr || guard != armed) return FALSE;
    // Before a key has tripped the guard, a key let go was pressed before the box opened (any
    // press since would have tripped it) or once the guard had passed: the end of a keystroke
    // the window below had, such as the Escape that closed the box before this one, arriving
    // late from a busy display or a slow hand. It types nothing here.
    if (!guard->tripped_ && event->type == GDK_KEY_RELEASE) return FALSE;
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
  if (widget != nullptr && GTK_IS_WINDOW(widget) && !keys_.empty())
    KeysOnTheirWay::send(GTK_WINDOW(widget), std::exchange(keys_, {}), KEYS_WAIT);
  free_keys(keys_);
}

}  // namespace vt::platform
