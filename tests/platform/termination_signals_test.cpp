// SPDX-License-Identifier: MIT
// The signals that end the program from outside, caught: each is handed to the pipe the GUI
// thread's loop reads and puts the default action back, so that a second one ends the process
// at once; one the process inherited as ignored stays ignored; and the process can end by the
// signal it caught, as its default action would have ended it. Each case runs in a child process
// of its own: the handlers are the process's.
#include "platform/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>

namespace {

using vt::platform::catch_termination_signals;

constexpr std::array<int, 3> SIGNALS = {SIGTERM, SIGINT, SIGHUP};

/// Runs `body` in a child process: its exit status (what `body` returned), or 128 + the signal
/// that ended it.
int in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool default_action(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

/// The byte the next signal left in the pipe; -1 when there is none.
int next_byte(int pipe) {
  unsigned char byte = 0;
  return ::read(pipe, &byte, 1) == 1 ? byte : -1;
}

TEST(TerminationSignals, ASignalReachesThePipeOnceAndASecondEndsTheProcessAtOnce) {
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    const int first = SIGNALS[i];
    const int second = SIGNALS[(i + 1) % SIGNALS.size()];
    SCOPED_TRACE(first);
    const int ended = in_child([&] {
      const int pipe = catch_termination_signals();
      if (pipe < 0) return 10;
      if (default_action(first)) return 11;
      (void)::raise(first);
      if (next_byte(pipe) != first || next_byte(pipe) != -1 || errno != EAGAIN) return 12;
      for (const int signal : SIGNALS) {
        if (!default_action(signal)) return 14;
      }
      (void)::raise(second);
      return 15;
    });
    EXPECT_EQ(ended, 128 + second) << "10: no pipe, 11: not caught, 12: not in the pipe once, "
                                      "14: not back to its default, 15: the second did not end it";
  }
}

TEST(TerminationSignals, ASignalInheritedAsIgnoredStaysIgnored) {
  const int ended = in_child([] {
    (void)::signal(SIGHUP, SIG_IGN);
    const int pipe = catch_termination_signals();
    (void)::raise(SIGHUP);
    if (next_byte(pipe) != -1) return 10;
    struct sigaction current {};
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) return 11;
    // The others are caught all the same, and the first of them leaves SIGHUP ignored.
    (void)::raise(SIGTERM);
    if (next_byte(pipe) != SIGTERM) return 12;
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) return 13;
    return 0;
  });
  EXPECT_EQ(ended, 0) << "10: it was caught, 11: no longer ignored, 12: SIGTERM not caught, 13: SIGHUP reset";
}

TEST(TerminationSignals, TheProcessEndsByTheSignalItCaughtEvenWhereItIsBlocked) {
  const int ended = in_child([] {
    const int pipe = catch_termination_signals();
    (void)::raise(SIGINT);
    if (next_byte(pipe) != SIGINT) return 10;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    (void)pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    vt::platform::end_by_signal(SIGINT);
  });
  EXPECT_EQ(ended, 128 + SIGINT);
}

}  // namespace
