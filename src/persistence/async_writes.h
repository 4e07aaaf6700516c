// SPDX-License-Identifier: MIT
// The one database writer thread and the latest-value-per-key layer over it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/thread_annotations.h"

namespace vt {
class SpawnedThread;
}

namespace vt::persistence {

/// Runs accepted database writes serially on one bounded worker.
class AsyncWriteCoordinator {
 public:
  using Task = std::function<void()>;

  explicit AsyncWriteCoordinator(std::size_t maxsize = 2048, std::string name = "DataManagerAsync");
  /// Stops accepting writes and waits, without bound, until every accepted write has run:
  /// queued writes are never dropped.
  ~AsyncWriteCoordinator();
  AsyncWriteCoordinator(const AsyncWriteCoordinator&) = delete;
  AsyncWriteCoordinator& operator=(const AsyncWriteCoordinator&) = delete;

  /// Queues `task` for the writer thread; false (and the task never runs) once the coordinator
  /// has been shut down. Blocks while the queue is full.
  [[nodiscard]] bool submit(VT_RUNS_ON_ITS_OWN_THREAD Task task);
  /// Refuses further tasks, lets the queued ones drain and waits up to `timeout_seconds` for the
  /// worker to end; false (with a warning in the error log) when it is still running then.
  bool shutdown(double timeout_seconds = 2.0);
  /// Waits without bound for the worker to end (after `shutdown`).
  void join();

 private:
  /// Queues `entry` (a task, or the end marker) for the writer thread, which runs it.
  void put(VT_RUNS_ON_ITS_OWN_THREAD std::optional<Task> entry);
  void worker_loop();

  const std::size_t maxsize_;
  std::mutex state_lock_;  // makes "test the stop flag, then enqueue" one step
  bool stopped_ = false;
  bool sentinel_enqueued_ = false;
  std::mutex queue_mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<std::optional<Task>> queue_;  // nullopt is the end marker
  std::shared_ptr<SpawnedThread> thread_;
};

/// Keeps only the latest pending value for each database record key.
class CoalescedWriteBuffer {
 public:
  using Value = std::optional<std::int64_t>;
  using Writer = std::function<void(const std::string& key, std::int64_t value)>;

  explicit CoalescedWriteBuffer(AsyncWriteCoordinator& coordinator) : coordinator_(coordinator) {}

  /// Stores `value` as the key's newest pending value and makes sure one flush for the key
  /// waits in the writer's queue. False when the writer refused a new flush (the key is then
  /// idle again). An absent value clears the key without a write. `writer` runs on the
  /// writer thread.
  bool submit(const std::string& key, Value value, VT_RUNS_ON_ITS_OWN_THREAD Writer writer);
  /// Forgets the key's pending value and returns it: a flush already queued for it writes
  /// nothing, and the next submit plans a fresh flush behind whatever is queued now.
  Value retire(const std::string& key);

 private:
  void flush(const std::string& key, std::uint64_t ticket, const Writer& writer);

  AsyncWriteCoordinator& coordinator_;
  std::mutex lock_;
  std::map<std::string, Value> values_;
  std::map<std::string, std::uint64_t> scheduled_;  // key -> ticket of the flush that will take its value
  std::uint64_t next_ticket_ = 0;
};

}  // namespace vt::persistence
