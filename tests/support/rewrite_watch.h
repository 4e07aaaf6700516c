// SPDX-License-Identifier: MIT
// Watches the rewrites of a settings store through the atomic file's fault seam
// (platform/atomic_file.h), which every step of a rewrite passes: the renames and fsyncs they
// cost and the threads they run on; and it can park the next rewrite at its start until told to
// go on, so a test hands more values over while one is under way, without sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"

namespace vt::test {

class RewriteWatch {
 public:
  /// The hook to build the watched store with; it may outlive the watch.
  [[nodiscard]] platform::WriteFaultHook hook() const {
    return [shared = shared_](platform::WriteStep step) {
      shared->note(step);
      return true;
    };
  }
  /// Rewrites that reached their rename, and the fsyncs of file and folder.
  [[nodiscard]] int renames() const { return shared_->renames.load(); }
  [[nodiscard]] int fsyncs() const { return shared_->fsyncs.load(); }
  /// The thread each rewrite ran on, in order.
  [[nodiscard]] std::vector<std::thread::id> threads() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->threads;
  }
  /// The next rewrite waits at its start until `release` (10 s at most).
  void park_next() {
    std::lock_guard lock(shared_->mutex);
    shared_->park = true;
    shared_->parked = false;
    shared_->released = false;
  }
  /// Waits until a rewrite is parked; false when none came within `timeout`.
  bool wait_parked(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [this] { return shared_->parked; });
  }
  void release() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->released = true;
    }
    shared_->changed.notify_all();
  }

 private:
  struct Shared {
    std::atomic<int> renames{0};
    std::atomic<int> fsyncs{0};
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    bool park = false;
    bool parked = false;
    bool released = false;

    void note(platform::WriteStep step) {
      using platform::WriteStep;
      if (step == WriteStep::Rename) ++renames;
      if (step == WriteStep::SyncFile || step == WriteStep::SyncFolder) ++fsyncs;
      if (step != WriteStep::CreateTemp) return;
      std::unique_lock lock(mutex);
      threads.push_back(std::this_thread::get_id());
      if (!park) return;
      park = false;
      parked = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
    }
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace vt::test
