// SPDX-License-Identifier: MIT
// Child processes: started from an argument vector (posix_spawn, never a shell), their output
// caught through pipes, ended after a time limit (terminated, then killed after a grace
// period), with every other handle of the program closed in the child.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vt::platform {

struct ProcessResult {
  bool started = false;     ///< false when the program could not be started
  bool timed_out = false;   ///< ended by the time limit
  int exit_code = -1;       ///< the exit status; -1 when it ended by a signal or never ran
  int signal = 0;           ///< the signal that ended it, or 0
  std::string output;       ///< standard output
  std::string errors;       ///< standard error
  std::string start_error;  ///< why it could not be started
};

/// Runs `argv[0]` (a path, or a name looked up on PATH) with the rest as its arguments and
/// waits at most `time_limit` for it. Output beyond `max_output` bytes per stream is dropped.
/// The child runs in `working_directory` when one is given (it is not started when that
/// folder cannot be entered), else in the program's own. It leads a process group of its own,
/// so the time limit ends whatever it started too. Never throws for the child's failures.
[[nodiscard]] ProcessResult run_process(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds time_limit,
                                        std::size_t max_output = 64 * 1024 * 1024,
                                        const std::filesystem::path& working_directory = {});

}  // namespace vt::platform
