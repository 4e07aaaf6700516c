// SPDX-License-Identifier: MIT
// A gate that holds the threads reaching it until the test opens it, and tells the test how many
// wait there: a test puts a worker exactly where it wants it, rather than hoping it is slow.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vt::test {

class Gate {
 public:
  /// Waits until the gate is open (at once once it is).
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  /// Waits until `count` threads have reached the gate.
  void wait_for_waiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

}  // namespace vt::test
