// SPDX-License-Identifier: MIT
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vt::platform {

namespace {

constexpr std::array<int, 3> TERMINATION_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

// What the handler reads: set before any handler is in place and never changed after (a lock
// taken in a handler can be the one its thread holds).
int g_write_end = -1;
std::int64_t g_deliberate_repeat_ns = 0;
std::int64_t g_bound_ns = 0;

// What the handlers share, on any thread and at once: when the first signal, and the first
// SIGINT, came (monotonic nanoseconds; 0 for none yet). Lock-free, so a handler can use them.
std::atomic<std::int64_t> g_first_signal_ns{0};
std::atomic<std::int64_t> g_first_interrupt_ns{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

void set_default_action(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  (void)sigaction(signal, &action, nullptr);
}

/// The monotonic clock in nanoseconds, never 0 (which stands for "none yet").
std::int64_t monotonic_ns() {
  struct timespec now {};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return ns == 0 ? 1 : ns;
}

/// Notes the signal's time, when it is the first of its kind, and says whether it comes at
/// least `interval` after the first (false for the first itself).
bool late_after_first(std::atomic<std::int64_t>& first, std::int64_t now, std::int64_t interval) {
  std::int64_t noted = 0;
  if (first.compare_exchange_strong(noted, now)) return false;
  return now - noted >= interval;
}

extern "C" void on_termination_signal(int signal) {
  const int saved_errno = errno;
  const std::int64_t now = monotonic_ns();
  bool at_once = late_after_first(g_first_signal_ns, now, g_bound_ns);
  if (signal == SIGINT)
    at_once = late_after_first(g_first_interrupt_ns, now, g_deliberate_repeat_ns) || at_once;
  if (at_once) {
    // Blocked while its handler runs, the signal raised again waits for the handler to return,
    // and then its default action ends the process.
    set_default_action(signal);
    (void)::raise(signal);
  } else {
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe holds bytes enough to say as much.
    (void)!::write(g_write_end, &number, 1);
  }
  errno = saved_errno;
}

bool inherited_as_ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

int catch_termination_signals(const TerminationRule& rule) {
  static std::once_flag once;
  static int read_end = -1;
  std::call_once(once, [&rule] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_end = ends[0];
    g_write_end = ends[1];
    g_deliberate_repeat_ns = std::chrono::nanoseconds(rule.deliberate_repeat).count();
    g_bound_ns = std::chrono::nanoseconds(rule.bound).count();
    struct sigaction action {};
    action.sa_handler = &on_termination_signal;
    // One handler at a time on each thread; on two threads two can run at once.
    sigemptyset(&action.sa_mask);
    for (const int signal : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, signal);
    // A system call a signal interrupts goes on, as it would have without the handler.
    action.sa_flags = SA_RESTART;
    for (const int signal : TERMINATION_SIGNALS) {
      if (!inherited_as_ignored(signal)) (void)sigaction(signal, &action, nullptr);
    }
  });
  return read_end;
}

void end_by_signal(int signal) {
  std::fflush(nullptr);
  set_default_action(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  (void)pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal);
  // Not reached unless the signal's default action does not end a process.
  ::_exit(128 + signal);
}

std::string signal_name(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

}  // namespace vt::platform
