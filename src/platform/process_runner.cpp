// SPDX-License-Identifier: MIT
#include "platform/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/threads.h"
#include "base/utf8.h"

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

/// Starts `argv` with `output` and `errors` as its standard output and error and /dev/null as its
/// input; every other descriptor is closed in the child. With `own_group` the child leads a new
/// process group. The signals a program may ignore or block (SIGPIPE under a toolkit, say) are
/// reset for the child. Returns 0 or the error number.
int spawn_child(const std::vector<std::string>& argv, int output, int errors,
                const std::filesystem::path& working_directory, bool own_group, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, errors, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!working_directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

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
  // A group of its own: a time-out reaches the children the program starts as well, which
  // would otherwise keep the output pipes open and live on.
  pid_t pid = -1;
  const int spawned = spawn_child(argv, out.write, err.write, working_directory, true, pid);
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

// ChildProcess

namespace {

/// How long a wait sleeps between looks where the kernel offers no exit descriptor.
constexpr std::chrono::milliseconds EXIT_POLL_STEP{10};
constexpr std::size_t READ_CHUNK = 64 * 1024;

int open_exit_watch(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const Options& options) {
  if (argv.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "no program");
  Pipe out;
  if (!out.open()) throw std::system_error(errno, std::generic_category(), "cannot create a pipe");
  pid_t pid = -1;
  const int spawned = spawn_child(argv, out.write, out.write, options.working_directory, true, pid);
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "cannot start " + argv[0]);
  close(out.write);
  out.write = -1;
  const int output = out.read;
  out.read = -1;
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid, output, open_exit_watch(pid)));
}

ChildProcess::ChildProcess(pid_t pid, int output, int exit_watch)
    : pid_(pid), output_(output), exit_watch_(exit_watch) {}

ChildProcess::~ChildProcess() {
  if (!poll()) {
    kill();
    if (!wait_for(std::chrono::milliseconds(200))) {
      // Stuck in the kernel: reap it whenever it goes, on a thread of its own.
      const pid_t pid = pid_;
      (void)vt::spawn("ChildReaper", [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      });
    }
  }
  close_output();
  if (exit_watch_ >= 0) close(exit_watch_);
}

void ChildProcess::close_output() {
  if (output_ >= 0) close(output_);
  output_ = -1;
  output_ended_ = true;
}

bool ChildProcess::take_line(std::string& line) {
  // Lines are taken from `start_` on; the consumed front is dropped only when more is read,
  // so a chunk holding many lines is not moved once per line.
  const std::string_view rest = std::string_view(pending_).substr(start_);
  if (skip_lf_ && !rest.empty()) {
    skip_lf_ = false;
    if (rest.front() == '\n') {
      ++start_;
      return take_line(line);
    }
  }
  std::size_t end = rest.find_first_of("\r\n");
  if (end == std::string_view::npos) {
    if (rest.size() < MAX_LINE) return false;
    line = utf8::make_valid(rest.substr(0, MAX_LINE));
    start_ += MAX_LINE;
    return true;
  }
  line = utf8::make_valid(rest.substr(0, end));
  if (rest[end] == '\r') {
    if (end + 1 < rest.size()) {
      if (rest[end + 1] == '\n') ++end;
    } else {
      skip_lf_ = true;  // the LF of a CR LF may come with the next read
    }
  }
  start_ += end + 1;
  return true;
}

ChildProcess::Read ChildProcess::read_line(std::string& line, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (take_line(line)) return Read::line;
    if (output_ended_) {
      if (start_ >= pending_.size()) return Read::end;
      line = utf8::make_valid(std::string_view(pending_).substr(start_));
      start_ = pending_.size();
      return Read::line;
    }
    std::array<pollfd, 2> fds{{{output_, POLLIN, 0}, {exit_watch_, POLLIN, 0}}};
    const nfds_t count = exit_watch_ >= 0 ? 2 : 1;
    const int wait_ms = exit_watch_ >= 0
                            ? milliseconds_until(deadline)
                            : std::min<int>(milliseconds_until(deadline), EXIT_POLL_STEP.count());
    const int ready = ::poll(fds.data(), count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      output_ended_ = true;
      continue;
    }
    if (fds[0].revents != 0) {
      // Reading a whole chunk at once keeps the line splitting cheap; `pending_` keeps the rest.
      std::array<char, READ_CHUNK> buffer;
      const ssize_t got = ::read(output_, buffer.data(), buffer.size());
      if (got > 0) {
        pending_.erase(0, start_);
        start_ = 0;
        pending_.append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        output_ended_ = true;
      }
      continue;
    }
    // Nothing to read: a child that has ended has said all it will, even if a helper it
    // started still holds the stream open.
    const bool ended = exit_watch_ >= 0 ? fds[1].revents != 0 : poll().has_value();
    if (ended) {
      output_ended_ = true;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Read::timeout;
  }
}

std::optional<int> ChildProcess::poll() {
  std::lock_guard lock(mutex_);
  if (status_) return status_;
  int status = 0;
  pid_t done = -1;
  do {
    done = waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
  } else if (done < 0) {
    status_ = -1;  // nothing left to wait for: it is gone
  }
  return status_;
}

void ChildProcess::await_exit(std::chrono::milliseconds timeout) {
  if (exit_watch_ >= 0) {
    pollfd fd{exit_watch_, POLLIN, 0};
    (void)::poll(&fd, 1, static_cast<int>(std::clamp<long long>(timeout.count(), 0, 60'000)));
  } else {
    std::this_thread::sleep_for(std::min(timeout, EXIT_POLL_STEP));
  }
}

int ChildProcess::wait() {
  for (;;) {
    if (const auto status = poll()) return *status;
    await_exit(std::chrono::seconds(60));
  }
}

bool ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (poll()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    await_exit(left);
  }
}

void ChildProcess::signal_group(int signal) {
  std::lock_guard lock(mutex_);
  // Not reaped yet, so the number still names this child and its group.
  if (!status_) ::kill(-pid_, signal);
}

void ChildProcess::terminate() { signal_group(SIGTERM); }

void ChildProcess::kill() { signal_group(SIGKILL); }

}  // namespace vt::platform
