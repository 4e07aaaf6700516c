// SPDX-License-Identifier: MIT
// Child processes: started from an argument vector (posix_spawn, never a shell), their output
// caught through pipes, ended after a time limit (terminated, then killed after a grace
// period), with every other handle of the program closed in the child.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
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

/// A child whose output is read as it comes, for work that runs as long as the child does (a
/// download). Standard error is merged into standard output, so both arrive in the order the
/// child wrote them; standard input is /dev/null. The child leads a process group of its own
/// and the signals go to that group, so the helpers it starts (ffmpeg under yt-dlp) end with
/// it. One thread reads; any thread may signal, poll or wait. The child is reaped exactly
/// once, under a lock, so a signal never reaches a process that took over its number.
class ChildProcess {
 public:
  struct Options {
    /// Where the child starts; empty: the program's own working folder.
    std::filesystem::path working_directory;
  };

  /// Starts `argv[0]` (a path, or a name looked up on PATH); throws std::system_error when
  /// it cannot be started.
  [[nodiscard]] static std::shared_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                                           const Options& options);
  [[nodiscard]] static std::shared_ptr<ChildProcess> start(const std::vector<std::string>& argv) {
    return start(argv, Options{});
  }
  /// A child still running is killed; one that will not be reaped at once is reaped by a
  /// thread of its own, so no zombie stays behind.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  enum class Read { line, timeout, end };
  /// The next output line, without its end: LF, CR LF or a lone CR ends a line (yt-dlp's
  /// carriage-return updates arrive one by one); the last line is delivered without an end
  /// too. Invalid UTF-8 becomes U+FFFD; a line longer than `MAX_LINE` bytes is delivered in
  /// pieces. `timeout` when nothing arrived in time; `end` once the output is closed, or once
  /// the child has ended and what it left is read (a helper that escaped it may hold the
  /// stream open). One reading thread only.
  Read read_line(std::string& line, std::chrono::milliseconds timeout);
  static constexpr std::size_t MAX_LINE = 1024 * 1024;
  /// Closes the reading end; later reads give `end`.
  void close_output();

  /// The exit status once the child has ended (reaping it), else nothing; never blocks.
  /// A child ended by a signal gives minus the signal's number.
  std::optional<int> poll();
  /// Waits for the end; the exit status as `poll` gives it.
  int wait();
  /// Waits at most `timeout`; true when the child has ended.
  bool wait_for(std::chrono::milliseconds timeout);
  /// Asks the child's group to end (SIGTERM); nothing once the child is reaped.
  void terminate();
  /// Forces the child's group to end (SIGKILL); nothing once the child is reaped.
  void kill();

  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  ChildProcess(pid_t pid, int output, int exit_watch);
  void signal_group(int signal);
  /// Waits for the child's end without holding the lock: on its exit descriptor, else by steps.
  void await_exit(std::chrono::milliseconds timeout);
  bool take_line(std::string& line);

  pid_t pid_;
  int output_;      // reading end of the output pipe; -1 once closed (reading thread only)
  int exit_watch_;  // pidfd, readable once the child ended; -1 where the kernel has none
  std::string pending_;
  std::size_t start_ = 0;  // where the unread part of `pending_` begins
  bool skip_lf_ = false;
  bool output_ended_ = false;
  std::mutex mutex_;
  std::optional<int> status_;  // set once, by the one reaping
};

}  // namespace vt::platform
