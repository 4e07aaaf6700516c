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
#include <utility>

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
                const std::filesystem::path& working_directory, bool own_group, pid_t& pid,
                int working_folder_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, errors, 2);
  // Entered before the other descriptors close: the folder's own descriptor is one of them.
  if (working_folder_fd >= 0) posix_spawn_file_actions_addfchdir_np(&actions, working_folder_fd);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (working_folder_fd < 0 && !working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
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
  Pipe err;
  if (!out.open() || (options.separate_errors && !err.open()))
    throw std::system_error(errno, std::generic_category(), "cannot create a pipe");
  pid_t pid = -1;
  const int spawned = spawn_child(argv, out.write, options.separate_errors ? err.write : out.write,
                                  options.working_directory, true, pid, options.working_folder_fd);
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "cannot start " + argv[0]);
  const int output = std::exchange(out.read, -1);
  const int errors = std::exchange(err.read, -1);
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid, output, errors, open_exit_watch(pid), options));
}

ChildProcess::ChildProcess(pid_t pid, int output, int errors, int exit_watch, const Options& options)
    : pid_(pid),
      exit_watch_(exit_watch),
      lf_only_(options.lines_end_at_lf_only),
      end_group_with_child_(options.end_group_with_child) {
  output_.fd = output;
  output_.ended = output < 0;
  errors_.fd = errors;
  errors_.ended = errors < 0;
}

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
  for (Stream* stream : {&output_, &errors_}) {
    if (stream->fd >= 0) close(stream->fd);
    stream->fd = -1;
    stream->ended = true;
  }
}

bool ChildProcess::take_line(Stream& stream, std::string& line) const {
  // Lines are taken from `start` on; the consumed front is dropped only when more is read,
  // so a chunk holding many lines is not moved once per line.
  const std::string_view rest = std::string_view(stream.pending).substr(stream.start);
  if (stream.skip_lf && !rest.empty()) {
    stream.skip_lf = false;
    if (rest.front() == '\n') {
      ++stream.start;
      return take_line(stream, line);
    }
  }
  std::size_t end = rest.find_first_of(lf_only_ ? std::string_view("\n") : std::string_view("\r\n"));
  if (end == std::string_view::npos) {
    if (rest.size() < MAX_LINE) {
      if (!stream.ended || rest.empty()) return false;
      // The stream is over: its last line has no end.
      line = utf8::make_valid(rest);
      stream.start = stream.pending.size();
      return true;
    }
    line = utf8::make_valid(rest.substr(0, MAX_LINE));
    stream.start += MAX_LINE;
    return true;
  }
  line = utf8::make_valid(rest.substr(0, end));
  if (rest[end] == '\r') {
    if (end + 1 < rest.size()) {
      if (rest[end + 1] == '\n') ++end;
    } else {
      stream.skip_lf = true;  // the LF of a CR LF may come with the next read
    }
  }
  stream.start += end + 1;
  return true;
}

bool ChildProcess::fill(Stream& stream, short revents) {
  if (stream.fd < 0 || revents == 0) return false;
  // Reading a whole chunk at once keeps the line splitting cheap; `pending` keeps the rest.
  std::array<char, READ_CHUNK> buffer;
  const ssize_t got = ::read(stream.fd, buffer.data(), buffer.size());
  if (got > 0) {
    stream.pending.erase(0, stream.start);
    stream.start = 0;
    stream.pending.append(buffer.data(), static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    stream.ended = true;
  }
  return true;
}

ChildProcess::Read ChildProcess::read_line(std::string& line, std::chrono::milliseconds timeout,
                                           Source* source) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (take_line(output_, line)) {
      if (source != nullptr) *source = Source::output;
      return Read::line;
    }
    if (take_line(errors_, line)) {
      if (source != nullptr) *source = Source::errors;
      return Read::line;
    }
    if (output_.ended && errors_.ended) return Read::end;
    std::array<pollfd, 3> fds{{{output_.ended ? -1 : output_.fd, POLLIN, 0},
                               {errors_.ended ? -1 : errors_.fd, POLLIN, 0},
                               {exit_watch_, POLLIN, 0}}};
    const nfds_t count = exit_watch_ >= 0 ? 3 : 2;
    const int wait_ms = exit_watch_ >= 0
                            ? milliseconds_until(deadline)
                            : std::min<int>(milliseconds_until(deadline), EXIT_POLL_STEP.count());
    const int ready = ::poll(fds.data(), count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      output_.ended = errors_.ended = true;
      continue;
    }
    const bool read_output = fill(output_, fds[0].revents);
    const bool read_errors = fill(errors_, fds[1].revents);
    if (read_output || read_errors) continue;
    // Nothing to read: a child that has ended has said all it will, even if a helper it
    // started still holds the stream open.
    const bool ended = exit_watch_ >= 0 ? fds[2].revents != 0 : poll().has_value();
    if (ended) {
      output_.ended = errors_.ended = true;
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
  if (end_group_with_child_) {
    // Ended but not reaped, so its number still names its group: what is left of it goes now.
    siginfo_t info{};
    int peeked = -1;
    do {
      peeked = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (peeked < 0 && errno == EINTR);
    if (peeked == 0 && info.si_pid == pid_) ::kill(-pid_, SIGKILL);
  }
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
