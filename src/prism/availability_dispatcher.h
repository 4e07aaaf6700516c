// SPDX-License-Identifier: MIT
// Delivers the speech library's availability reports to the binding's user on a thread of its
// own, "prism-availability-dispatch", never on the library's thread. Events are handled one
// at a time in arrival order; a callback may hand back asynchronous work (a deferred result),
// which runs on the same loop, one at a time per backend, where only the newest waiting work
// of a backend survives a burst.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/thread_annotations.h"
#include "prism/common.h"

namespace vt {
class SpawnedThread;
}

namespace vt::prism {

/// A single-threaded loop: a first-in, first-out queue of posted calls.
/// Posting is safe from any thread and wakes the loop.
class DispatchLoop {
 public:
  using Call = std::function<void()>;
  /// `call` runs on the thread that runs the loop: the dispatcher's own.
  void post(VT_RUNS_ON_ITS_OWN_THREAD Call call);

  /// Runs turns until a stop is requested; each turn runs the calls that were ready when it
  /// began, in order.
  void run();
  /// Ends `run` after the current turn (a call made on the loop itself).
  void request_stop();
  /// Drops everything still queued; none of it runs.
  void clear();

 private:
  struct State;
  std::shared_ptr<State> state_ = make_state();
  static std::shared_ptr<State> make_state();
};

/// Asynchronous work handed back by an availability callback. The dispatcher starts it on the
/// loop thread; the work reports its end exactly once through `done`, on the loop thread,
/// either from within `start` or from a call it posts to the loop later (its suspension).
class DeferredResult {
 public:
  enum class Outcome { Finished, Failed, Cancelled };
  using Done = std::function<void(Outcome outcome, std::exception_ptr error)>;

  virtual ~DeferredResult() = default;
  VT_RUNS_ON_ITS_OWN_THREAD virtual void start(DispatchLoop& loop, Done done) = 0;
  /// A request to started work to end early; it normally then reports Cancelled.
  virtual void cancel() = 0;
  /// Releases work that was never started; none of it runs.
  virtual void close() noexcept {}
};

using DeferredPtr = std::unique_ptr<DeferredResult>;

/// Deferred work made of one function that runs to its end when started (errors end it as
/// failed).
[[nodiscard]] DeferredPtr make_deferred(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work);

/// Told of a backend becoming available or unavailable; may hand back deferred work.
using AvailabilityCallback =
    std::function<DeferredPtr(BackendId backend, const std::string& name, bool available)>;

class AvailabilityDispatcher {
 public:
  static constexpr const char* THREAD_NAME = "prism-availability-dispatch";
  static constexpr std::chrono::duration<double> DEFAULT_CLOSE_TIMEOUT{5.0};

  /// Starts the loop thread and returns once the loop runs.
  AvailabilityDispatcher();
  /// Closes with the default time limit when the owner has not.
  ~AvailabilityDispatcher();
  AvailabilityDispatcher(const AvailabilityDispatcher&) = delete;
  AvailabilityDispatcher& operator=(const AvailabilityDispatcher&) = delete;

  /// Queues one call of `cb`, on the loop thread; returns at once. Dropped silently once closing
  /// has begun.
  void submit(VT_RUNS_ON_ITS_OWN_THREAD AvailabilityCallback cb, BackendId backend, std::string name,
              bool available);
  /// Cancels running work, drops waiting work (waiting at most `timeout` for that), stops the
  /// loop and waits for its thread. Later calls return at once. Called on the loop thread
  /// itself it cannot wait for the loop: it only asks the loop to stop.
  void close(std::chrono::duration<double> timeout = DEFAULT_CLOSE_TIMEOUT);
  /// True once a close has queued its shutdown step on the loop.
  [[nodiscard]] bool shutdown_queued() const noexcept { return shutdown_queued_.load(); }

 private:
  struct Task;
  struct Quiesce;

  void on_event(const AvailabilityCallback& cb, BackendId backend, const std::string& name, bool available);
  void spawn(BackendId backend, DeferredPtr first);
  void first_step(const std::shared_ptr<Task>& task);
  void run_current(const std::shared_ptr<Task>& task);
  void advance(const std::shared_ptr<Task>& task, DeferredResult::Outcome outcome, std::exception_ptr error);
  void end_task(const std::shared_ptr<Task>& task);
  void cancel_task(const std::shared_ptr<Task>& task);
  void quiesce(const std::shared_ptr<Quiesce>& state);
  void release_everything();

  DispatchLoop loop_;
  std::shared_ptr<SpawnedThread> thread_;
  // Used on the loop thread only (and by close once that thread has ended).
  std::set<std::uint64_t> running_;
  std::map<std::uint64_t, DeferredPtr> pending_;
  std::set<std::shared_ptr<Task>> tasks_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> shutdown_queued_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> released_{false};
};

}  // namespace vt::prism
