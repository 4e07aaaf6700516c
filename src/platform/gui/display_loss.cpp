// SPDX-License-Identifier: MIT
#include "platform/gui/display_loss.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

// Last: the X11 headers define macros that other headers use as names.
#include <X11/Xlib.h>

namespace vt::platform {

namespace {

/// The status Xlib's own handler ends the process with, as the toolkit's does.
constexpr int XLIB_STATUS = 1;

struct Loss {
  std::mutex mutex;
  DisplayLossEnding ending;
  /// The toolkit's handler, which an empty ending hands the loss to.
  XIOErrorHandler toolkit = nullptr;
  std::atomic<bool> met{false};
};

Loss& loss() {
  // Never destroyed: a thread may meet the loss while the process's statics are going.
  static auto* state = new Loss;
  return *state;
}

int on_io_error(Display* display) {
  Loss& state = loss();
  if (state.met.exchange(true)) {
    // Another thread runs the ending and ends the process.
    for (;;) ::pause();
  }
  DisplayLossEnding ending;
  XIOErrorHandler toolkit = nullptr;
  {
    std::lock_guard lock(state.mutex);
    ending = state.ending;
    toolkit = state.toolkit;
  }
  if (!ending && toolkit != nullptr) return toolkit(display);
  int status = XLIB_STATUS;
  try {
    if (ending) status = ending();
  } catch (...) {
  }
  ::_exit(status);
}

}  // namespace

void on_display_loss(DisplayLossEnding ending) {
  std::lock_guard lock(loss().mutex);
  loss().ending = std::move(ending);
  const XIOErrorHandler previous = XSetIOErrorHandler(&on_io_error);
  if (previous != &on_io_error) loss().toolkit = previous;
}

}  // namespace vt::platform
