// SPDX-License-Identifier: MIT
// Calling off work that runs on a worker: the thread that started it raises a flag, the worker
// sees it. A worker puts the flag in scope for its thread, so what the work does deep down (an
// HTTP transfer, the pause before a repeated request) stops as soon as the flag is raised,
// without every layer in between carrying it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vt {

/// A flag raised once, from any thread; a pause on it ends as soon as it is raised.
class Cancellation {
 public:
  void cancel();
  [[nodiscard]] bool cancelled() const { return cancelled_.load(); }
  /// Waits `duration` unless the flag is raised first; true when it was raised.
  bool wait_for(std::chrono::duration<double> duration) const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable raised_;
};

/// Puts `cancellation` in scope for the calling thread until the scope ends (the one before
/// comes back). A null one leaves the thread's work uncancellable.
class CancellationScope {
 public:
  explicit CancellationScope(std::shared_ptr<const Cancellation> cancellation);
  ~CancellationScope();
  CancellationScope(const CancellationScope&) = delete;
  CancellationScope& operator=(const CancellationScope&) = delete;

 private:
  std::shared_ptr<const Cancellation> previous_;
};

/// The calling thread's cancellation in scope, or null.
[[nodiscard]] const Cancellation* current_cancellation();
/// Whether the calling thread's work has been called off.
[[nodiscard]] bool current_work_cancelled();

}  // namespace vt
