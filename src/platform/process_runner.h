// SPDX-License-Identifier: MIT
// The one way the program runs a child process: an argument vector (never a shell, so no text
// is ever read as a command), standard output and error captured, and a time limit after which
// the child is killed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vt::platform {

struct ProcessResult {
  bool started = false;    ///< false when the program could not be run at all
  bool timed_out = false;  ///< the limit passed and the child was killed
  int exit_code = -1;      ///< the exit status, or -1 when it ended by a signal
  int signal = 0;          ///< the signal that ended it, or 0
  std::string output;      ///< standard output
  std::string errors;      ///< standard error
};

/// Runs `argv[0]` (a path, or a name looked up on PATH) with the rest as its arguments, waits
/// at most `timeout`, and returns what it printed. Standard input is /dev/null.
[[nodiscard]] ProcessResult run_process(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds timeout);

}  // namespace vt::platform
