// SPDX-License-Identifier: MIT
// The signals that end a desktop program from outside: SIGTERM (a logout, a shutdown, a `kill`,
// a service stop), SIGHUP (the terminal that started it closing, and a session's end right after
// its SIGTERM) and SIGINT (Ctrl+C in that terminal). Their default action ends the process where
// it stands, with nothing stored. Caught here, the handler does only what is safe inside a
// signal handler: it reads the clock, compares and sets a few lock-free atomics, writes the
// signal's number into a pipe that the GUI thread's loop watches, and at most puts a default
// action back and raises the signal again.
//
// The commonest ends send two signals at once: systemd ends a session with SIGTERM and at once
// SIGHUP, and a closing terminal delivers SIGHUP twice (the shell's and the kernel's). So a
// signal that comes while the end the first one began is within its bound is the same request:
// it reaches the pipe too, and the program's end goes on. Only the user asking again ends the
// process at once, where it stands:
// - a SIGINT that comes `deliberate_repeat` or more after the first SIGINT: a person who sees
//   the program still there and presses Ctrl+C again. Closer to the first it is the same press
//   passed on twice (a wrapper that forwards the signal to the process group it is in);
// - any signal that comes once `bound` has passed since the first signal: the end has outlived
//   the time it is given.
// The handler decides this itself, so the user's second Ctrl+C ends the process even while the
// GUI thread cannot read the pipe. Two handlers can run at once on two threads (a signal goes to
// any thread that does not block it); the first to note its time began the end, and both bytes
// reach the pipe, where the GUI thread reads one request.
#pragma once

#include <chrono>
#include <string>

namespace vt::platform {

/// When a signal that follows the first ends the process at once.
struct TerminationRule {
  /// A second SIGINT this long after the first or later.
  std::chrono::milliseconds deliberate_repeat{std::chrono::seconds(1)};
  /// Any signal this long after the first or later.
  std::chrono::milliseconds bound{std::chrono::seconds(20)};
};

/// Catches SIGTERM, SIGINT and SIGHUP from now on, but for one the process inherited as ignored
/// (`nohup`, a shell's background job), which stays ignored. Returns the read end of the pipe
/// that receives one byte, the signal's number, for each signal caught that does not end the
/// process at once under `rule` (non-blocking, closed on exec); -1 when no pipe could be made,
/// and then the signals keep their default action. Once per process: a later call returns the
/// same descriptor and keeps the first call's rule.
[[nodiscard]] int catch_termination_signals(const TerminationRule& rule = {});

/// Ends the process by `signal` with its default action (raised again with nothing in its way),
/// so that whoever waits for it reads that the signal ended it: a shell its 128 + number and
/// stops a script there, a service manager a clean stop. Nothing more of this process runs.
[[noreturn]] void end_by_signal(int signal);

/// The signal's name as the log writes it: "SIGTERM".
[[nodiscard]] std::string signal_name(int signal);

}  // namespace vt::platform
