// SPDX-License-Identifier: MIT
#include "support/program_as_user.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/c_strings.h"

namespace vt::test {

using namespace std::chrono_literals;

// Runs a child process behind two pipes and trades lines of text with it. The constructor builds
// one command from the `enter` prefix, setpriv and `args`, spawns it and keeps the parent's pipe
// ends in `to_` and `from_`. `say` writes to the first, and `line` reads the second through
// `pending_`, which carries unread text from one call to the next. The destructor closes both ends
// before it waits for the child.
ProgramAsUser::ProgramAsUser(uid_t uid, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment,
                             const std::vector<std::string>& enter) {
  const std::string id = std::to_string(uid);
  std::vector<std::string> command = enter;
  command.insert(command.end(), {"/usr/bin/setpriv", "--pdeathsig", "KILL"});
  // Skipped for the runner's own uid, since setting ids and clearing groups takes privileges an
  // ordinary runner lacks.
  if (uid != ::geteuid()) command.insert(command.end(), {"--reuid=" + id, "--regid=" + id, "--clear-groups"});
  command.emplace_back("--");
  command.insert(command.end(), args.begin(), args.end());
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec leaves the child only its two duplicated ends: with a copy of its own input's
  // write end, it would never see end of file.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  std::vector<char*> argv = c_strings(command);
  std::vector<char*> envp = c_strings(environment);
  if (posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  ::signal(SIGPIPE, SIG_IGN);  // a line to a program that ended fails rather than end the test
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  to_ = in_pipe[1];
  from_ = out_pipe[0];
}

ProgramAsUser::~ProgramAsUser() {
  close_input();
  if (from_ >= 0) ::close(from_);
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Zero means still running; the child's pid (now reaped) or an error ends the loop.
  while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
}

std::string ProgramAsUser::line(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (pending_.find('\n') == std::string::npos && from_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd fd{from_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check above.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(from_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    // At end of file, text without a line feed stays in `pending_` and "" is returned.
    if (n <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t end = pending_.find('\n');
  if (end == std::string::npos) return {};
  std::string out = pending_.substr(0, end);
  // One read may bring several lines: after "ab\ncd\n" this call returns "ab", and the next
  // returns "cd" without reading.
  pending_.erase(0, end + 1);
  return out;
}

void ProgramAsUser::say(const std::string& text) {
  if (to_ < 0) return;
  const std::string line = text + "\n";
  (void)!::write(to_, line.data(), line.size());
}

void ProgramAsUser::close_input() {
  if (to_ >= 0) ::close(to_);
  to_ = -1;
}

}  // namespace vt::test
