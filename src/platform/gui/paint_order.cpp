// SPDX-License-Identifier: MIT
#include "platform/gui/paint_order.h"

#include <wx/app.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/threads.h"

// Last: the X11 headers define macros that other headers use as names.
#include <gtk/gtk.h>

namespace vt::platform {

namespace {

/// One task waiting for a frame or its time-out, whichever comes first. The frame clock is held
/// while the task waits, so the signal can be disconnected from whichever side runs it.
struct Waiting {
  std::function<void()> task;
  GdkFrameClock* clock = nullptr;
  gulong painted = 0;
  guint timeout = 0;
};

void post(std::function<void()> task) {
  if (!task) return;
  if (wxAppConsole* app = wxAppConsole::GetInstance()) app->CallAfter(std::move(task));
}

/// Runs the task once: stops the other way of reaching it and lets the frame clock go.
void run(Waiting* waiting) {
  if (waiting->painted != 0) g_signal_handler_disconnect(waiting->clock, waiting->painted);
  if (waiting->timeout != 0) g_source_remove(waiting->timeout);
  g_object_unref(waiting->clock);
  // Posted: the frame clock's signal is no place to change widgets.
  post(std::move(waiting->task));
  delete waiting;
}

void on_after_paint(GdkFrameClock*, gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  waiting->painted = 0;  // disconnected below, with the time-out removed
  g_signal_handlers_disconnect_by_data(waiting->clock, waiting);
  run(waiting);
}

gboolean on_timeout(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  waiting->timeout = 0;  // this source ends as it returns
  run(waiting);
  return G_SOURCE_REMOVE;
}

gboolean run_ahead(gpointer data) {
  // The application object may be gone: the task would find nothing it expects.
  if (wxAppConsole::GetInstance() == nullptr) return G_SOURCE_REMOVE;
  // Nothing may leave through the toolkit's C frames: a failure is reported, as for posted work.
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
    report_uncaught_exception(current_thread_name(), std::current_exception());
  }
  return G_SOURCE_REMOVE;
}

void drop_ahead(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void ahead_of_paint(std::function<void()> task) {
  if (!task) return;
  // GTK lays out at G_PRIORITY_HIGH_IDLE + 10 and paints at + 20; wx runs posted work later still.
  (void)g_idle_add_full(G_PRIORITY_HIGH_IDLE, run_ahead, new std::function<void()>(std::move(task)),
                        drop_ahead);
}

void after_next_frame(wxWindow* window, std::function<void()> task, std::chrono::milliseconds at_most) {
  if (!task) return;
  wxWindow* top = window != nullptr ? wxGetTopLevelParent(window) : nullptr;
  GtkWidget* widget = top != nullptr ? top->GetHandle() : nullptr;
  GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (clock == nullptr) {
    post(std::move(task));
    return;
  }
  auto* waiting = new Waiting{std::move(task), GDK_FRAME_CLOCK(g_object_ref(clock)), 0, 0};
  waiting->painted = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), waiting);
  waiting->timeout =
      g_timeout_add(static_cast<guint>(std::max<long long>(1, at_most.count())), on_timeout, waiting);
}

}  // namespace vt::platform
