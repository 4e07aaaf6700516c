// SPDX-License-Identifier: MIT
#include "platform/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace vt::platform {

namespace {

constexpr std::chrono::milliseconds TERMINATE_GRACE{1500};

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

bool reap(pid_t pid, int& status, bool block) {
  for (;;) {
    const pid_t done = waitpid(pid, &status, block ? 0 : WNOHANG);
    if (done == pid) return true;
    if (done == 0) return false;
    if (errno != EINTR) return true;  // nothing left to wait for
  }
}

/// Sends `signal` to the child's process group, or to the child alone should the group be gone.
void end_group(pid_t pid, int signal) {
  if (kill(-pid, signal) != 0) kill(pid, signal);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit,
                          std::size_t max_output, const std::filesystem::path& working_directory) {
  ProcessResult result;
  if (argv.empty()) {
    result.start_error = "no program";
    return result;
  }
  Pipe out, err;
  if (!out.open() || !err.open()) {
    result.start_error = std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!working_directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  // A group of its own: a time-out reaches the children the program starts as well, which
  // would otherwise keep the output pipes open and live on.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    result.start_error = std::strerror(spawned);
    return result;
  }
  result.started = true;
  close(out.write);
  out.write = -1;
  close(err.write);
  err.write = -1;

  const auto start = std::chrono::steady_clock::now();
  auto deadline = start + time_limit;
  bool terminated = false;
  std::array<char, 8192> buffer{};
  int open_streams = 2;
  while (open_streams > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      if (!terminated) {
        result.timed_out = true;
        end_group(pid, SIGTERM);
        terminated = true;
        deadline = now + TERMINATE_GRACE;
      } else {
        end_group(pid, SIGKILL);
        break;
      }
    }
    const auto wait_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    std::array<pollfd, 2> fds{{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait_ms, 1)));
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        std::string& sink = i == 0 ? result.output : result.errors;
        if (sink.size() < max_output)
          sink.append(buffer.data(),
                      std::min<std::size_t>(static_cast<std::size_t>(got), max_output - sink.size()));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        int& fd = i == 0 ? out.read : err.read;
        close(fd);
        fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  if (!reap(pid, status, false)) {
    // Streams closed but the child lingers: give it until the deadline, then end it.
    while (!reap(pid, status, false)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        end_group(pid, terminated ? SIGKILL : SIGTERM);
        if (!terminated) {
          result.timed_out = true;
          terminated = true;
          deadline = std::chrono::steady_clock::now() + TERMINATE_GRACE;
          continue;
        }
        reap(pid, status, true);
        break;
      }
      usleep(10000);
    }
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace vt::platform
