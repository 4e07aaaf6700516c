// SPDX-License-Identifier: MIT
// The helper daemons a test starts (an X server, a D-Bus session, a window manager): each in a
// process group of its own that ends when the test process does (a test killed at its time
// limit included), from an argument vector and an environment of the test's choosing.
#pragma once

#include <spawn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vt::test {

/// Starts `args` with `environment` ("NAME=value") in a process group of its own, killed when
/// this process ends; its pid, or -1.
[[nodiscard]] int spawn_in_own_group(const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment,
                                     posix_spawn_file_actions_t* actions);

struct StartedDaemon {
  int pid = -1;
  std::string first_line;  ///< what it reported once ready
  std::string error;       ///< empty when it started
};

/// Starts a daemon that writes one line to descriptor 3 once it is ready (an X server's display
/// number, a D-Bus daemon's address) and waits for that line; its standard error goes to `log`,
/// shown when it fails to start.
[[nodiscard]] StartedDaemon start_reporting_daemon(const std::vector<std::string>& args,
                                                   const std::vector<std::string>& environment,
                                                   const std::filesystem::path& log);

/// Ends the process group of `pid` (terminate, then kill) and waits for its first process.
void stop_process_group(int& pid);

/// The environment of this process with the `changes` ("NAME=value") made, for a child.
[[nodiscard]] std::vector<std::string> environment_with(const std::vector<std::string>& changes);

}  // namespace vt::test
