// SPDX-License-Identifier: MIT
#include "utils/uncaught_exception_hooks.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/threads.h"
#include "utils/error_logger.h"

namespace vt {

namespace {

struct Hooks {
  std::mutex mutex;
  UncaughtExceptionNotifier notify;
  std::terminate_handler previous_terminate = nullptr;
  bool terminate_installed = false;
};

// Deliberately leaked: a failure may arrive while static objects are destroyed.
Hooks& hooks() {
  static Hooks* h = new Hooks();
  return *h;
}

[[noreturn]] void on_terminate() noexcept {
  // A failure while logging must not bring us back here.
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    try {
      if (const auto error = std::current_exception()) {
        ErrorLogger::log_uncaught_exception(error);
      } else {
        ErrorLogger::error("The program was ended by std::terminate with no exception in flight.");
      }
    } catch (...) {
    }
  }
  std::terminate_handler previous = hooks().previous_terminate;
  if (previous != nullptr) previous();  // the default one names the exception on stderr
  std::abort();
}

}  // namespace

void handle_uncaught_exception(const std::exception_ptr& error) noexcept {
  try {
    ErrorLogger::log_uncaught_exception(error);
    UncaughtExceptionNotifier notify;
    {
      std::lock_guard lock(hooks().mutex);
      notify = hooks().notify;
    }
    if (notify) notify(error);
  } catch (...) {
    // Nothing is left to report a failure of the report to.
  }
}

void install_uncaught_exception_hooks(UncaughtExceptionNotifier notify) {
  {
    Hooks& h = hooks();
    std::lock_guard lock(h.mutex);
    h.notify = std::move(notify);
    if (!h.terminate_installed) {
      h.previous_terminate = std::set_terminate(on_terminate);
      h.terminate_installed = true;
    }
  }
  set_uncaught_exception_handler(
      [](const std::string&, std::exception_ptr error) { handle_uncaught_exception(error); });
}

}  // namespace vt
