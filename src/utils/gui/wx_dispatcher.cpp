// SPDX-License-Identifier: MIT
#include "utils/gui/wx_dispatcher.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "platform/gui/paint_order.h"

namespace vt {

namespace {

/// A one-shot timer that runs its task and then deletes itself.
class OneShot final : public wxTimer {
 public:
  explicit OneShot(Dispatcher::Task task) : task_(std::move(task)) {}
  void Notify() override {
    Dispatcher::Task task = std::move(task_);
    // Deleting a timer from its own Notify is allowed once it has stopped.
    Stop();
    CallAfterDelete();
    if (task) task();
  }

 private:
  void CallAfterDelete() {
    if (wxTheApp) {
      wxTheApp->CallAfter([this] { delete this; });
    }
  }
  Dispatcher::Task task_;
};

}  // namespace

void WxDispatcher::post(Task task) {
  if (!task) return;
  if (wxAppConsole* app = wxAppConsole::GetInstance()) {
    app->CallAfter(std::move(task));
  }
}

void WxDispatcher::post_later(std::chrono::milliseconds delay, Task task) {
  if (!task) return;
  if (delay.count() <= 0) {
    post(std::move(task));
    return;
  }
  const int ms = static_cast<int>(delay.count());
  // Timers belong to the GUI thread: create the timer there.
  post([ms, task = std::move(task)]() mutable {
    auto* timer = new OneShot(std::move(task));
    timer->StartOnce(ms);
  });
}

void WxDispatcher::post_after_paint(Task task) {
  if (!task) return;
  // The frame clock belongs to the GUI thread: wait for the frame from there.
  if (!wxIsMainThread()) {
    post([task = std::move(task)]() mutable {
      platform::after_next_frame(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, std::move(task));
    });
    return;
  }
  platform::after_next_frame(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, std::move(task));
}

void WxDispatcher::post_before_paint(Task task) { platform::ahead_of_paint(std::move(task)); }

}  // namespace vt
