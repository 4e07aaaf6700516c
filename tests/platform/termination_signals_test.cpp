// SPDX-License-Identifier: MIT
// The signals that end the program from outside, caught: each is handed to the pipe the GUI
// thread's loop reads, and one that follows the first is the same request unless the user asks
// again (a second Ctrl+C well after the first) or the end's bound has passed, when it ends the
// process at once; one the process inherited as ignored stays ignored; and the process can end
// by the signal it caught, as its default action would have ended it. Each case runs in a child
// process of its own: the handlers are the process's.
#include "platform/termination_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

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

/// A signal raised `after` the one before it.
struct Raised {
  std::chrono::milliseconds after;
  int signal;
};

// The two commonest ends from outside send two signals at once: a session's end SIGTERM and then
// SIGHUP, a closing terminal two SIGHUPs, a wrapper that passes a Ctrl+C on a second SIGINT.
// Each is one request: every signal reaches the pipe, the handlers stay in place and nothing
// ends the process. Only a second Ctrl+C well after the first, or any signal once the bound has
// passed, ends it at once, by that signal.
TEST(TerminationSignals, OnlyTheUserAskingAgainOrASignalPastTheBoundEndsTheProcessAtOnce) {
  using std::chrono::milliseconds;
  constexpr milliseconds AT_ONCE{0};
  constexpr milliseconds NEVER{60000};
  constexpr milliseconds SHORT{100};
  struct Case {
    const char* name;
    vt::platform::TerminationRule rule;
    std::vector<Raised> raised;
    int ended_by;  ///< 0: the process goes on
  };
  const Case cases[] = {
      {"a session's end", {NEVER, NEVER}, {{AT_ONCE, SIGTERM}, {AT_ONCE, SIGHUP}}, 0},
      {"a closing terminal", {NEVER, NEVER}, {{AT_ONCE, SIGHUP}, {AT_ONCE, SIGHUP}}, 0},
      {"one Ctrl+C passed on twice", {NEVER, NEVER}, {{AT_ONCE, SIGINT}, {AT_ONCE, SIGINT}}, 0},
      {"a second Ctrl+C well after the first", {SHORT, NEVER}, {{AT_ONCE, SIGINT}, {SHORT, SIGINT}}, SIGINT},
      {"SIGTERM and SIGHUP well after a Ctrl+C",
       {SHORT, NEVER},
       {{AT_ONCE, SIGINT}, {SHORT, SIGTERM}, {SHORT, SIGHUP}},
       0},
      {"the first Ctrl+C well after a SIGTERM, then a second",
       {SHORT, NEVER},
       {{AT_ONCE, SIGTERM}, {SHORT, SIGINT}, {SHORT, SIGINT}},
       SIGINT},
      {"a signal past the bound", {NEVER, SHORT}, {{AT_ONCE, SIGTERM}, {SHORT, SIGHUP}}, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ended = in_child([&] {
      const int pipe = catch_termination_signals(c.rule);
      if (pipe < 0) return 10;
      for (const Raised& signal : c.raised) {
        std::this_thread::sleep_for(signal.after);
        (void)::raise(signal.signal);
        // Not ended by it: it is in the pipe, and its handler is still in place.
        if (next_byte(pipe) != signal.signal) return 11;
        if (default_action(signal.signal)) return 12;
      }
      return 0;
    });
    EXPECT_EQ(ended, c.ended_by == 0 ? 0 : 128 + c.ended_by)
        << "10: no pipe, 11: a signal not in the pipe, 12: a handler no longer in place; 128 + the signal "
           "that ended the process";
  }
}

// A signal goes to any thread that does not block it, so two handlers can run at once on two
// threads: neither ends the process, and both signals reach the pipe.
TEST(TerminationSignals, TwoSignalsOnTwoThreadsAtOnceEndNothing) {
  const int ended = in_child([] {
    const int pipe = catch_termination_signals();
    if (pipe < 0) return 10;
    // Only the two threads take the signals.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : SIGNALS) sigaddset(&blocked, signal);
    (void)pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    const auto take = [&] {
      (void)pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
      ++ready;
      while (!done) std::this_thread::yield();
    };
    std::thread first(take);
    std::thread second(take);
    while (ready < 2) std::this_thread::yield();
    (void)pthread_kill(first.native_handle(), SIGTERM);
    (void)pthread_kill(second.native_handle(), SIGHUP);
    // Each handler writes its byte as it runs, on its own thread.
    pollfd readable{pipe, POLLIN, 0};
    int bytes = 0;
    while (bytes < 2 && ::poll(&readable, 1, 30000) == 1) {
      if (next_byte(pipe) > 0) ++bytes;
    }
    done = true;
    first.join();
    second.join();
    return bytes == 2 ? 0 : 11;
  });
  EXPECT_EQ(ended, 0) << "10: no pipe, 11: not both in the pipe; 128 + the signal that ended the process";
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
