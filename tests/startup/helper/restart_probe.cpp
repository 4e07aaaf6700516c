// SPDX-License-Identifier: MIT
// Restarts itself once through the program's self-restart. The first run holds descriptors of
// its own open (none of them close-on-exec), moves to another working folder and restarts; the
// restarted run writes the descriptors it holds into the marker file named by
// $VT_RESTART_MARKER and ends.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/self_restart.h"
#include "utils/app_restart.h"

int main() {
  vt::platform::remember_running_image();
  const char* marker = std::getenv("VT_RESTART_MARKER");
  if (marker == nullptr) return 2;
  if (const char* stage = std::getenv("VT_RESTART_STAGE");
      stage != nullptr && std::string(stage) == "restarted") {
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const std::string fd = entry.path().filename().string();
      // The listing's own descriptor is the one that points at this folder.
      std::error_code ec;
      if (std::filesystem::read_symlink(entry.path(), ec).string().rfind("/proc/", 0) == 0) continue;
      fds.push_back(std::stoi(fd));
    }
    std::sort(fds.begin(), fds.end());
    std::string listed;
    for (const int fd : fds) listed += std::to_string(fd) + "\n";
    std::ofstream(std::string(marker) + ".tmp") << listed;
    std::filesystem::rename(std::string(marker) + ".tmp", marker);
    return 0;
  }
  // Descriptors a careless restart would hand on: a file, a pipe, a socket-like pair.
  const int file = ::open("/dev/null", O_RDONLY);
  int pipe_ends[2];
  if (file < 0 || ::pipe(pipe_ends) != 0) return 3;
  ::setenv("VT_RESTART_STAGE", "restarted", 1);
  // The restart must not depend on where the program was started from.
  if (::chdir("/") != 0) return 4;
  return vt::restart_application() ? 0 : 1;
}
