// SPDX-License-Identifier: MIT
// The signals that end a desktop program from outside: SIGTERM (a logout, a `kill`, a service
// stop), SIGINT (Ctrl+C in the terminal that started it) and SIGHUP (that terminal closing).
// Their default action ends the process where it stands, with nothing stored. Caught here, the
// handler does only what is safe inside a signal handler: it writes the signal's number into a
// pipe that the GUI thread's loop watches and puts the default action back for all three.
// So the shutdown runs on the GUI thread as a quit's does, and a second signal ends the process at
// once, even when the first one's shutdown hangs or the GUI thread never reads the pipe.
#pragma once

#include <string>

namespace vt::platform {

/// Catches SIGTERM, SIGINT and SIGHUP from now on, but for one the process inherited as ignored
/// (`nohup`, a shell's background job), which stays ignored. Returns the read end of the pipe
/// that receives one byte, the signal's number, for each signal caught (non-blocking, closed on
/// exec); -1 when no pipe could be made, and then the signals keep their default action. Once
/// per process: a later call returns the same descriptor.
[[nodiscard]] int catch_termination_signals();

/// Ends the process by `signal` with its default action (raised again with nothing in its way),
/// so that whoever waits for it reads that the signal ended it: a shell its 128 + number and
/// stops a script there, a service manager a clean stop. Nothing more of this process runs.
[[noreturn]] void end_by_signal(int signal);

/// The signal's name as the log writes it: "SIGTERM".
[[nodiscard]] std::string signal_name(int signal);

}  // namespace vt::platform
