// SPDX-License-Identifier: MIT
// Named background threads. Every worker of the program starts through `spawn`, which keeps
// the full thread name for the log (Linux cuts kernel thread names at 15 characters), catches
// whatever escapes the work, and tracks the thread so shutdown can wait a bounded time.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/thread_annotations.h"

namespace vt {

/// The name the GUI thread carries in the registry and the log.
inline constexpr const char* MAIN_THREAD_NAME = "MainThread";

/// Records the calling thread as the GUI thread, named "MainThread".
void mark_main_thread();
[[nodiscard]] bool is_main_thread();

/// Gives the calling thread a name in the registry (and its first 15 bytes to the kernel).
void set_current_thread_name(const std::string& name);
/// The registered full name of the calling thread; "Thread-<n>" for an unnamed one.
[[nodiscard]] std::string current_thread_name();
/// Names of the threads alive in the registry, in the order they were named.
[[nodiscard]] std::vector<std::string> registered_thread_names();
/// The same, without the thread marked by `mark_main_thread` (told apart by identity, so a
/// worker that happens to carry the main thread's name is still listed).
[[nodiscard]] std::vector<std::string> registered_thread_names_except_main();
/// Forgets the calling thread's name (a thread does it as it ends).
void clear_current_thread_name();

/// Called with the thread's name and the exception that escaped a spawned thread's work.
/// The error log installs the real handler; without one the exception is written to stderr.
using UncaughtExceptionHandler = std::function<void(const std::string& thread_name, std::exception_ptr)>;
/// The handler runs on the thread whose work failed.
void set_uncaught_exception_handler(VT_RUNS_ON_ITS_OWN_THREAD UncaughtExceptionHandler handler);
/// Hands an exception to the installed handler (used by every thread entry).
void report_uncaught_exception(const std::string& thread_name, std::exception_ptr error) noexcept;

/// A started thread. It runs detached: dropping the handle neither joins nor stops it.
class SpawnedThread {
 public:
  [[nodiscard]] const std::string& name() const;
  [[nodiscard]] bool running() const;
  /// Waits until the work has returned; false when `timeout` ran out first.
  bool wait_for(std::chrono::milliseconds timeout) const;
  /// Waits without bound. Never call it from the thread itself.
  void wait() const;

  struct State;
  explicit SpawnedThread(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

/// Starts `work` on a new thread named `name`. Anything the work throws is caught at the
/// thread entry and reported through `report_uncaught_exception`; it never ends the process.
std::shared_ptr<SpawnedThread> spawn(std::string name, VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work);

/// One thread kept for short jobs of one kind, so a job does not pay for a thread of its own:
/// on a busy machine a new thread first waits for the scheduler, and each new thread meets the
/// first use of per-thread state (the allocator's arena, the TLS library's) again. A job runs on
/// the kept thread when it is idle, else on a new thread through `spawn` (a job that stalls never
/// holds back the next). Each job counts as spawned work of that name while it runs; the idle
/// thread does not, and ends when this object goes. Thread-safe.
class KeptThread {
 public:
  explicit KeptThread(std::string name);
  ~KeptThread();
  KeptThread(const KeptThread&) = delete;
  KeptThread& operator=(const KeptThread&) = delete;

  /// Starts `work` as `spawn` would; the handle follows the job, not the thread.
  std::shared_ptr<SpawnedThread> run(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  bool started_ = false;  ///< guarded by the shared mutex
};

/// Waits up to `timeout` for every thread started through `spawn` to return; true when none
/// is left running.
bool wait_for_spawned_threads(std::chrono::milliseconds timeout);
/// Threads started through `spawn` whose work has not returned yet.
[[nodiscard]] std::vector<std::string> running_spawned_thread_names();

}  // namespace vt
