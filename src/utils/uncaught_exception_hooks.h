// SPDX-License-Identifier: MIT
// Routing every failure that no handler caught into the error log.
#pragma once

#include <exception>
#include <functional>

#include "base/thread_annotations.h"

namespace vt {

/// Tells the user about an uncaught failure once it is logged. It runs on the thread that
/// failed, so a window must be reached by posting to the GUI thread.
using UncaughtExceptionNotifier = std::function<void(const std::exception_ptr& error)>;

/// Makes the error log the handler of every uncaught failure, once at start-up:
/// - an exception escaping a thread started through vt::spawn is logged on that thread, then
///   handed to `notify` (may be empty), and the program goes on;
/// - std::terminate (an exception escaping any other thread, or a noexcept boundary) logs the
///   exception in flight and then ends the process as before; `notify` is not called, as no
///   window can be shown any more.
/// Calling it again replaces the notifier.
void install_uncaught_exception_hooks(VT_RUNS_ON_ITS_OWN_THREAD UncaughtExceptionNotifier notify = {});

/// Logs `error` as uncaught and hands it to the installed notifier. For failures that reach the
/// top of the GUI event loop.
void handle_uncaught_exception(const std::exception_ptr& error) noexcept;

}  // namespace vt
