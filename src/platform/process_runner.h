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
/// download). By default standard error is merged into standard output, so both arrive in the
/// order the child wrote them; a child may keep them apart instead. Standard input is
/// /dev/null. The child leads a process group of its own and the signals go to that group, so
/// the helpers it starts (ffmpeg under yt-dlp) end with it. One thread reads; any thread may
/// signal, poll or wait. The child is reaped exactly once, under a lock, so a signal never
/// reaches a process that took over its number.
class ChildProcess {
 public:
  struct Options {
    /// Where the child starts; empty: the program's own working folder.
    std::filesystem::path working_directory;
    /// An open folder the child starts in, in place of `working_directory`: no path is looked
    /// up again between the caller's check of the folder and the child's start. -1: none.
    int working_folder_fd = -1;
    /// Standard error on a pipe of its own; its lines come with `Source::errors`.
    bool separate_errors = false;
    /// Lines end at LF only (a CR stays inside the line): a peer's text that the child prints
    /// cannot begin a line of its own with a CR.
    bool lines_end_at_lf_only = false;
    /// Once the child has ended, and before it is reaped (while its number still names its
    /// group), whatever of its group still runs is killed: no helper outlives it.
    bool end_group_with_child = false;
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
  enum class Source { output, errors };
  /// The next output line, without its end: LF, CR LF or a lone CR ends a line (yt-dlp's
  /// carriage-return updates arrive one by one); the last line is delivered without an end
  /// too. Invalid UTF-8 becomes U+FFFD; a line longer than `MAX_LINE` bytes is delivered in
  /// pieces. `timeout` when nothing arrived in time; `end` once the output is closed, or once
  /// the child has ended and what it left is read (a helper that escaped it may hold the
  /// stream open). One reading thread only. `source`, when given, says which stream the line
  /// came from.
  Read read_line(std::string& line, std::chrono::milliseconds timeout, Source* source = nullptr);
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
  /// One output pipe as it is read (reading thread only).
  struct Stream {
    int fd = -1;  // reading end; -1 once closed
    std::string pending;
    std::size_t start = 0;  // where the unread part of `pending` begins
    bool skip_lf = false;
    bool ended = true;
  };

  ChildProcess(pid_t pid, int output, int errors, int exit_watch, const Options& options);
  void signal_group(int signal);
  /// Waits for the child's end without holding the lock: on its exit descriptor, else by steps.
  void await_exit(std::chrono::milliseconds timeout);
  bool take_line(Stream& stream, std::string& line) const;
  /// Reads what is waiting on the stream; false when nothing was.
  static bool fill(Stream& stream, short revents);

  pid_t pid_;
  Stream output_;
  Stream errors_;
  int exit_watch_;  // pidfd, readable once the child ended; -1 where the kernel has none
  bool lf_only_ = false;
  bool end_group_with_child_ = false;
  std::mutex mutex_;
  std::optional<int> status_;  // set once, by the one reaping
};

}  // namespace vt::platform
