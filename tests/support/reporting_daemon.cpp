// SPDX-License-Identifier: MIT
#include "support/reporting_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "support/c_strings.h"
#include "support/temp_env.h"

// Starts helper daemons for tests, each in a process group of its own, and ends those groups
// again. start_reporting_daemon gives spawn_in_own_group file actions that put a pipe on the
// child's descriptor 3, then waits there for one line. The child's pid is also its group's id, so
// stop_process_group can signal the whole group through the negated pid. A start that fails after
// the spawn returns both an error and a live pid, which the caller still has to stop.
extern char** environ;

namespace vt::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: a loaded machine starts an X server slowly.
constexpr auto DAEMON_START_WAIT = 30s;

}  // namespace

int spawn_in_own_group(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                       posix_spawn_file_actions_t* actions) {
  // setpriv sets the death signal on itself and then becomes the program, so the pid stays the
  // same. Linux ties that signal to the thread that did the spawning, not only to the process.
  std::vector<std::string> command = {"/usr/bin/setpriv", "--pdeathsig", "KILL"};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv = c_strings(command);
  std::vector<char*> envp = c_strings(environment);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // Success means only that setpriv was started; a program it cannot run shows up later, as its
  // exit.
  const int rc = posix_spawn(&pid, command.front().c_str(), actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

StartedDaemon start_reporting_daemon(const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment,
                                     const std::filesystem::path& log) {
  StartedDaemon started;
  const std::string program = std::filesystem::path(args.front()).filename().string();
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    started.error = "cannot make a pipe";
    return started;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on 3 loses close-on-exec, so it outlives the exec while the pipe's original
  // descriptors do not.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  started.pid = spawn_in_own_group(args, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (started.pid <= 0) {
    ::close(pipe_fds[0]);
    started.error = "cannot start " + args.front();
    return started;
  }
  std::string text;
  const auto deadline = Clock::now() + DAEMON_START_WAIT;
  // Our write end is closed by now, so a daemon that exits early ends the read with 0 instead of
  // using up the whole wait.
  while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd fd{pipe_fds[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (text.find('\n') == std::string::npos) {
    started.error = program + " did not start: " + read_file(log);
    return started;
  }
  started.first_line = text.substr(0, text.find('\n'));
  return started;
}

void stop_process_group(int& pid) {
  // Without this guard, -1 would be negated to 1 and signal init, and 0 would signal the test's
  // own group.
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  ::kill(-pid, SIGCONT);  // a test may have left it stopped
  const auto deadline = Clock::now() + 3s;
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(-pid, SIGKILL);  // whatever it started and left in its group
  pid = -1;
}

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool changed = std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
      // Names are compared with their "=": a change "HOME=/b" replaces "HOME=/a" but leaves
      // "HOMEPAGE=x".
      return text.substr(0, text.find('=') + 1) == std::string_view(change).substr(0, change.find('=') + 1);
    });
    if (!changed) out.emplace_back(text);
  }
  out.insert(out.end(), changes.begin(), changes.end());
  return out;
}

}  // namespace vt::test
