// SPDX-License-Identifier: MIT
#include "app/wiring/outside_ends.h"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>
#include <wx/evtloop.h>

#include <mutex>
#include <utility>

#include "app/wiring/application.h"
#include "app/wiring/ending_bound.h"
#include "app/wiring/lifecycle_controller.h"
#include "base/threads.h"
#include "platform/gui/display_loss.h"
#include "platform/termination_signals.h"
#include "utils/error_logger.h"

namespace vt::app {

/// What the display's ending holds: it may run on any thread, and after this object has gone.
struct OutsideEnds::Shared {
  std::mutex mutex;
  std::vector<ShutdownStep> data_steps;
  std::shared_ptr<EndingBound> ending;

  [[nodiscard]] std::vector<ShutdownStep> steps() {
    std::lock_guard lock(mutex);
    return data_steps;
  }
  /// Runs the data steps within the end's time limit, started here when no other road has
  /// started it; true when they all returned in time.
  bool run_data_steps() {
    ending->start();
    return run_steps_within(steps(), ending->left());
  }
};

namespace {

/// True when the GUI thread's main loop runs at its top: not inside a modal loop (a dialog's, or
/// the one GTK runs for a native message box, which no event loop of wx's knows of), and not
/// during start-up, before the main loop runs.
bool at_top_of_main_loop() {
  const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  return loop != nullptr && loop->IsMain() && g_main_depth() <= 1;
}

gboolean on_signal_pipe(gint pipe, GIOCondition /*condition*/, gpointer data) {
  unsigned char number = 0;
  // One byte for each signal that did not end the process at once: a second one comes as the
  // first's end runs (the same request), or while a data step holds this thread, and is read
  // once it lets go.
  if (::read(pipe, &number, 1) == 1) static_cast<OutsideEnds*>(data)->on_signal(number);
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool run_steps_within(std::vector<ShutdownStep> steps, std::chrono::milliseconds limit) {
  auto run = [steps = std::move(steps)] {
    for (const ShutdownStep& step : steps)
      ApplicationLifecycleController::run_cleanup_step(step.name, step.run);
  };
  std::shared_ptr<SpawnedThread> worker;
  try {
    worker = spawn("ApplicationEnding", run);
  } catch (...) {
    // No thread to be had: the steps run here, unbounded, rather than not at all.
    run();
    return true;
  }
  return worker->wait_for(limit);
}

OutsideEnds::OutsideEnds(int signal_pipe, OutsideEndHooks hooks)
    : hooks_(std::move(hooks)), shared_(std::make_shared<Shared>()) {
  // A test's hooks may leave the time limit out: one of the usual length that stores nothing.
  shared_->ending =
      hooks_.ending
          ? hooks_.ending
          : std::make_shared<EndingBound>(EndingBound::Parts{SHUTDOWN_TIME_LIMIT, {}, hooks_.exit_process});
  if (signal_pipe >= 0) watch_ = g_unix_fd_add(signal_pipe, G_IO_IN, &on_signal_pipe, this);
  platform::on_display_loss([shared = shared_] {
    ErrorLogger::error("The connection to the display was lost; the program stores its data and ends.");
    return shared->run_data_steps() ? EXIT_DISPLAY_LOST : EXIT_SHUTDOWN_TIMED_OUT;
  });
}

OutsideEnds::~OutsideEnds() {
  if (watch_ != 0) g_source_remove(watch_);
  platform::on_display_loss({});
}

void OutsideEnds::set_data_steps(std::vector<ShutdownStep> steps) {
  std::lock_guard lock(shared_->mutex);
  shared_->data_steps = std::move(steps);
}

void OutsideEnds::on_signal(int signal) {
  const std::string name = platform::signal_name(signal);
  if (hooks_.shutdown_running()) {
    ErrorLogger::info("The program received " + name + " as it shut down; the shutdown goes on.");
    return;
  }
  if (at_top_of_main_loop() && hooks_.main_window_open()) {
    ErrorLogger::info("The program received " + name + "; it shuts down as a quit does.");
    hooks_.close_main_window(signal);
    return;
  }
  ErrorLogger::info(
      "The program received " + name +
      " inside a dialog or before its main window was up; it stores its data and ends, its windows "
      "left as they are.");
  if (!shared_->run_data_steps()) {
    ErrorLogger::error(
        "The program's data was still being stored after the shutdown's time limit; it ends now.");
    hooks_.exit_process(EXIT_SHUTDOWN_TIMED_OUT);
    return;
  }
  hooks_.end_by_signal(signal);
}

}  // namespace vt::app
