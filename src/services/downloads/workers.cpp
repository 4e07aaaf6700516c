// SPDX-License-Identifier: MIT
#include "services/downloads/workers.h"

#include <atomic>

#include "base/stdout_lines.h"
#include "base/threads.h"

namespace vt::services {

// Passes items to a fixed number of worker threads through one locked queue. Each put raises a
// count that task_done lowers, and wait_until_handled waits for zero, so whoever takes an entry
// must mark it done exactly once. The workers loop over take, handler and task_done; shutdown sets
// the stop flag, queues an empty entry per worker and waits for them. The queue and callbacks sit
// in a block each thread co-owns, so they outlive the pool if a worker does.
void DownloadQueue::put(DownloadItemPtr item) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(item));
    ++unhandled_;
  }
  // Takers and wait_until_handled sleep on the same condition variable, so waking just one thread
  // could pick the wrong kind and leave a taker asleep.
  changed_.notify_all();
}

// Leaves `unhandled_` alone: after one put and one take, size() is 0 but wait_until_handled still
// waits for task_done.
DownloadItemPtr DownloadQueue::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !entries_.empty(); });
  DownloadItemPtr item = std::move(entries_.front());
  entries_.pop_front();
  return item;
}

void DownloadQueue::task_done() {
  {
    std::lock_guard lock(mutex_);
    // The count is unsigned, so lowering it from 0 would wrap to a huge value and
    // wait_until_handled would not see zero.
    if (unhandled_ > 0) --unhandled_;
  }
  changed_.notify_all();
}

bool DownloadQueue::wait_until_handled(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return unhandled_ == 0; });
}

std::size_t DownloadQueue::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

/// What the worker threads share with the pool; they keep it alive while they run.
struct DownloadWorkerPool::Shared {
  std::shared_ptr<DownloadQueue> queue;
  ItemHandler handler;
  ErrorCallback error_callback;
  std::atomic<bool> stopping{false};
};

namespace {

// Rethrowing is how the message is got out of the exception_ptr. An exception from the callback
// itself lands in the same handlers and is printed, so it does not end the worker.
void report_handler_failure(const DownloadWorkerPool::ErrorCallback& error_callback,
                            const DownloadItemPtr& item, std::exception_ptr error) {
  try {
    if (error_callback) {
      error_callback(item, error);
      return;
    }
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    print_line(std::string("Download worker error: ") + e.what());
  } catch (...) {
    print_line("Download worker error: unknown error");
  }
}

}  // namespace

DownloadWorkerPool::DownloadWorkerPool(std::shared_ptr<DownloadQueue> queue, ItemHandler handler,
                                       int max_workers, ErrorCallback error_callback)
    : shared_(std::make_shared<Shared>()), max_workers_(max_workers < 1 ? 1 : max_workers) {
  shared_->queue = std::move(queue);
  shared_->handler = std::move(handler);
  shared_->error_callback = std::move(error_callback);
}

void DownloadWorkerPool::start() {
  std::lock_guard lock(mutex_);
  // The list is never emptied, so a pool that was shut down does not start again.
  if (!workers_.empty()) return;
  for (int index = 0; index < max_workers_; ++index) {
    std::shared_ptr<Shared> shared = shared_;
    workers_.push_back(spawn("DownloadWorker-" + std::to_string(index + 1), [shared] {
      for (;;) {
        DownloadItemPtr item = shared->queue->take();
        if (!item) {
          // put counted the end marker like an item, so it has to be marked done before the thread
          // ends.
          shared->queue->task_done();
          return;
        }
        // Once stopping, items skip the handler but are still marked done, so wait_until_handled
        // can finish.
        if (!shared->stopping.load()) {
          try {
            shared->handler(item);
          } catch (...) {
            report_handler_failure(shared->error_callback, item, std::current_exception());
          }
        }
        shared->queue->task_done();
      }
    }));
  }
}

void DownloadWorkerPool::shutdown(std::chrono::milliseconds timeout) {
  std::vector<std::shared_ptr<SpawnedThread>> workers;
  {
    std::lock_guard lock(mutex_);
    shared_->stopping.store(true);
    if (!sentinels_queued_) {
      for (std::size_t i = 0; i < workers_.size(); ++i) shared_->queue->put(nullptr);
      sentinels_queued_ = true;
    }
    // Waiting on a copy frees the mutex, so worker_names and all_ended are not held up meanwhile.
    workers = workers_;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  for (const auto& worker : workers) {
    // Each wait gets what the earlier ones left: of 5000 ms, a first worker that needs 3000 leaves
    // 2000 for the second.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    (void)worker->wait_for(left);
  }
}

void DownloadWorkerPool::request_stop() { shared_->stopping.store(true); }

bool DownloadWorkerPool::stopping() const { return shared_->stopping.load(); }

std::vector<std::string> DownloadWorkerPool::worker_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& worker : workers_) names.push_back(worker->name());
  return names;
}

bool DownloadWorkerPool::all_ended() const {
  std::lock_guard lock(mutex_);
  for (const auto& worker : workers_) {
    if (worker->running()) return false;
  }
  return true;
}

}  // namespace vt::services
