// SPDX-License-Identifier: MIT
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace vt::platform {

namespace {

constexpr std::array<int, 3> TERMINATION_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

// What the handler touches: set before any handler is in place and never changed after (a lock
// taken in a handler can be the one its thread holds).
int g_write_end = -1;
std::array<bool, TERMINATION_SIGNALS.size()> g_handled{};

void set_default_action(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  (void)sigaction(signal, &action, nullptr);
}

extern "C" void on_termination_signal(int signal) {
  const int saved_errno = errno;
  for (std::size_t i = 0; i < TERMINATION_SIGNALS.size(); ++i) {
    if (g_handled[i]) set_default_action(TERMINATION_SIGNALS[i]);
  }
  const auto number = static_cast<unsigned char>(signal);
  // A full pipe holds a byte already, which says as much.
  (void)!::write(g_write_end, &number, 1);
  errno = saved_errno;
}

bool inherited_as_ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

int catch_termination_signals() {
  static std::once_flag once;
  static int read_end = -1;
  std::call_once(once, [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_end = ends[0];
    g_write_end = ends[1];
    struct sigaction action {};
    action.sa_handler = &on_termination_signal;
    // One handler at a time: the defaults are back before the next of the three is delivered.
    sigemptyset(&action.sa_mask);
    for (const int signal : TERMINATION_SIGNALS) sigaddset(&action.sa_mask, signal);
    // A system call a signal interrupts goes on, as it would have without the handler.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < TERMINATION_SIGNALS.size(); ++i) {
      if (inherited_as_ignored(TERMINATION_SIGNALS[i])) continue;
      g_handled[i] = true;
    }
    for (std::size_t i = 0; i < TERMINATION_SIGNALS.size(); ++i) {
      if (g_handled[i]) (void)sigaction(TERMINATION_SIGNALS[i], &action, nullptr);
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
