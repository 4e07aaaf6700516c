// SPDX-License-Identifier: MIT
// Starting the running program again. The image is the one the kernel runs for this process
// (/proc/self/exe), resolved once at start, so a later change of the working folder, of PATH
// or of argv[0] cannot make the restart start another program. The new process gets an
// argument vector through posix_spawn, never a shell or a search by name, and inherits no
// descriptor of ours beyond standard input, output and error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vt::platform {

/// Resolves /proc/self/exe once and keeps the result; later calls return what the first found.
/// Call it early at start, before anything could replace the file.
void remember_running_image();
/// The image remembered at start; none when it could not be resolved (or was never asked for).
[[nodiscard]] std::optional<std::filesystem::path> running_image();

struct RestartOutcome {
  bool started = false;
  int pid = -1;
  /// Why no process was started; empty when one was.
  std::string error;
};

/// Starts `image` with `arguments` after its own path as argv[0], in the current environment
/// and working folder, and does not wait for it. Every descriptor above standard error is
/// closed in the child.
[[nodiscard]] RestartOutcome spawn_image(const std::filesystem::path& image,
                                         const std::vector<std::string>& arguments = {});

}  // namespace vt::platform
