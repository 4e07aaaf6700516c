// SPDX-License-Identifier: MIT
#include "support/media_clip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vt::test {

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool make_test_clip(const std::filesystem::path& path, double seconds, bool audio_only) {
  const std::string duration = std::to_string(seconds);
  std::vector<std::string> argv{
      "ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration};
  if (!audio_only) {
    argv.insert(argv.end(), {"-f", "lavfi", "-i", "testsrc=duration=" + duration + ":size=320x240:rate=25",
                             "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  }
  argv.insert(argv.end(), {"-c:a", "aac", path.string()});
  const int rc = run_program(argv);
  EXPECT_EQ(rc, 0) << "ffmpeg could not make the test clip " << path;
  return rc == 0 && std::filesystem::exists(path);
}

}  // namespace vt::test
