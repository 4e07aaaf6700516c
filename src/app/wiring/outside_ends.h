// SPDX-License-Identifier: MIT
// The ends that come from outside the program: a signal (platform/termination_signals.h: a
// logout, a `kill`, a service stop, Ctrl+C) and the loss of the display
// (platform/gui/display_loss.h). Neither may lose what a quit would have kept.
//
// A signal is read on the GUI thread, from its loop. Where the loop runs at its top, the main
// window closes as a quit with nobody to answer closes it (the lifecycle controller's unattended
// close), and once the loop has ended the process ends by that signal. Inside a modal loop (a
// box, a dialog, a chooser) no window is taken down, since the code that opened the dialog still
// runs under it; before the main window is up there is none to close. There, and when the
// display has gone (on whichever thread met the loss, every window gone with it), only the data
// steps run, touching no window: the position the open player stands at stored as its close
// stores it, the downloads stopped as a quit stops them, the settings writer flushed, the
// database's queued writes drained and the database closed; then the process ends. Every road
// runs within the end's one time limit (app/wiring/ending_bound.h). A signal that comes while an
// end runs is part of the same request (platform/termination_signals.h says which ones end the
// process at once instead): it is logged and changes nothing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/wiring/lifecycle_services.h"
#include "base/thread_annotations.h"

namespace vt::app {

class EndingBound;

/// What the ends from outside reach of the program.
struct OutsideEndHooks {
  /// True while the main window is up.
  std::function<bool()> main_window_open;
  /// Starts the main window's unattended close on `signal`.
  std::function<void(int signal)> close_main_window;
  /// True once the main window's shutdown has begun.
  std::function<bool()> shutdown_running;
  /// How the process ends after the data steps: by the signal, or with a status.
  std::function<void(int signal)> end_by_signal;
  std::function<void(int status)> exit_process;
  /// The end's time limit, the main window's close's own: the data steps start it (when it has
  /// not started) and run within what is left of it.
  std::shared_ptr<EndingBound> ending;
};

/// Runs `steps` in order as shutdown steps (timed, a failure logged) on a thread of their own and
/// waits for them up to `limit`; true when they all returned in time.
[[nodiscard]] bool run_steps_within(VT_RUNS_ON_ITS_OWN_THREAD std::vector<ShutdownStep> steps,
                                    std::chrono::milliseconds limit);

class OutsideEnds {
 public:
  /// Watches `signal_pipe` (the read end catch_termination_signals gives; -1: no signals) on the
  /// GUI thread's loop, and takes the display's loss in place of the toolkit. Make it once the
  /// toolkit has opened its display, on the GUI thread.
  OutsideEnds(int signal_pipe, OutsideEndHooks hooks);
  /// Stops watching; the display's loss then ends the process as the toolkit would.
  ~OutsideEnds();
  OutsideEnds(const OutsideEnds&) = delete;
  OutsideEnds& operator=(const OutsideEnds&) = delete;

  /// The data steps, once the program has what they store; they run on a thread of their own.
  /// Any thread.
  void set_data_steps(VT_RUNS_ON_ITS_OWN_THREAD std::vector<ShutdownStep> steps);

  /// What a signal read from the pipe does (GUI thread).
  void on_signal(int signal);

  struct Shared;

 private:
  OutsideEndHooks hooks_;
  std::shared_ptr<Shared> shared_;
  unsigned watch_ = 0;
};

}  // namespace vt::app
