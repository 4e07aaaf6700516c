// SPDX-License-Identifier: MIT
// The threads that take downloads off the queue and run them, "DownloadWorker-1" and
// "DownloadWorker-2", and their stop within one deadline. The pool knows nothing of
// downloads: it hands each item it takes to its owner's handler, and a failure there reaches
// the error callback with the item, never the thread's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread_annotations.h"
#include "services/downloads/item.h"

namespace vt {
class SpawnedThread;
}

namespace vt::services {

/// The work queue: first in, first out, unbounded, safe for any number of threads. An empty
/// entry is the pool's end marker (the owner never queues one).
class DownloadQueue {
 public:
  void put(DownloadItemPtr item);
  /// Waits without limit for the next entry.
  [[nodiscard]] DownloadItemPtr take();
  /// Marks one taken entry as handled.
  void task_done();
  /// Waits until every entry put so far has been handled; false when `timeout` ran out.
  bool wait_until_handled(std::chrono::milliseconds timeout);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DownloadItemPtr> entries_;
  std::size_t unhandled_ = 0;
};

class DownloadWorkerPool {
 public:
  using ItemHandler = std::function<void(const DownloadItemPtr& item)>;
  using ErrorCallback = std::function<void(const DownloadItemPtr& item, std::exception_ptr error)>;
  static constexpr std::chrono::milliseconds DEFAULT_SHUTDOWN_TIMEOUT{5000};

  /// `max_workers` below 1 counts as 1. Starts no thread. Both callbacks run on the workers.
  DownloadWorkerPool(std::shared_ptr<DownloadQueue> queue, VT_RUNS_ON_ITS_OWN_THREAD ItemHandler handler,
                     int max_workers = 2, VT_RUNS_ON_ITS_OWN_THREAD ErrorCallback error_callback = {});
  DownloadWorkerPool(const DownloadWorkerPool&) = delete;
  DownloadWorkerPool& operator=(const DownloadWorkerPool&) = delete;

  /// Starts the workers once; a second call does nothing.
  void start();
  /// Sets the stop flag (items taken from now on are dropped unhandled), queues one end marker
  /// per worker once, and waits for the workers against one deadline of `timeout` in total.
  /// A worker still running an item when it passes is left to finish it.
  void shutdown(std::chrono::milliseconds timeout = DEFAULT_SHUTDOWN_TIMEOUT);
  /// Sets the stop flag alone: items taken from now on are dropped unhandled.
  void request_stop();
  [[nodiscard]] bool stopping() const;
  [[nodiscard]] int max_workers() const { return max_workers_; }
  /// The workers' names, in start order.
  [[nodiscard]] std::vector<std::string> worker_names() const;
  /// True once every started worker has ended.
  [[nodiscard]] bool all_ended() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  int max_workers_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SpawnedThread>> workers_;
  bool sentinels_queued_ = false;
};

}  // namespace vt::services
