// SPDX-License-Identifier: MIT
// The one time limit of the program's end, whichever road the end takes: the main window's
// close (a quit, or a signal read at the top of the main loop), the data steps of a signal read
// inside a dialog or before the main window is up, and the display's end. It runs from the first
// of them that starts it until its owner says the end is over, the database's last drain after
// the main window has gone included; past it the process ends with EXIT_SHUTDOWN_TIMED_OUT.
//
// Its last part is the data's: should the end not be over DATA_RESERVE before the limit (a step
// waits for another process's lock, a service does not answer, the disk is slow), the settings
// and the database are given what is left of the limit on a thread of their own, beside
// whatever still runs, and then the process ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/wiring/lifecycle_services.h"
#include "base/thread_annotations.h"

namespace vt::app {

/// The part of the time limit kept for the settings and the database alone (a quarter of a
/// shorter limit).
inline constexpr std::chrono::milliseconds DATA_RESERVE{std::chrono::seconds(3)};

class EndingBound {
 public:
  struct Parts {
    std::chrono::milliseconds limit{SHUTDOWN_TIME_LIMIT};
    /// Stores the settings and the database's queued writes within what `left` gives; none:
    /// nothing is stored.
    VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> store_data;
    /// Ends the process with a status.
    std::function<void(int status)> exit_process;
  };

  explicit EndingBound(Parts parts);
  /// Stands the limit down, as `finish` does.
  ~EndingBound();
  EndingBound(const EndingBound&) = delete;
  EndingBound& operator=(const EndingBound&) = delete;

  /// Starts the limit, once: a later call (another road of the same end) changes nothing. Any
  /// thread.
  void start();
  /// The data step known only once the program has its data. Any thread.
  void set_store_data(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> store_data);
  /// What is left of the limit: all of it before the start, nothing past it. Any thread.
  [[nodiscard]] std::chrono::milliseconds left() const;
  /// The end is over: the limit stands down. Any thread; repeatable.
  void finish();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vt::app
