// SPDX-License-Identifier: MIT
#include "base/dispatcher.h"

#include <algorithm>

namespace vt {

// Runs tasks either at once on the calling thread or from a locked queue ordered by due time. The
// queue's time stands still until advance moves it.
void SyncDispatcher::post(Task task) {
  if (task) task();
}

void SyncDispatcher::post_later(std::chrono::milliseconds, Task task) {
  if (task) task();
}

void QueueDispatcher::post(Task task) { post_later(std::chrono::milliseconds(0), std::move(task)); }

void QueueDispatcher::post_later(std::chrono::milliseconds delay, Task task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  // A negative delay counts as zero, so such a task is due at once.
  entries_.push_back({now_ + std::max(delay, std::chrono::milliseconds(0)), next_order_++, std::move(task)});
}

std::size_t QueueDispatcher::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      auto due = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        // Equal due times run in posting order.
        return a.due != b.due ? a.due < b.due : a.order < b.order;
      });
      if (due == entries_.end() || due->due > now_) return ran;
      task = std::move(due->task);
      entries_.erase(due);
    }
    // Called with the mutex released, since a task may post again.
    task();
    ++ran;
  }
}

std::size_t QueueDispatcher::advance(std::chrono::milliseconds elapsed) {
  {
    std::lock_guard lock(mutex_);
    // Tasks run afterwards see the moved time: after advance(20ms) from 0, one posting with a 5ms
    // delay is due at 25.
    now_ += elapsed;
  }
  return run_pending();
}

std::size_t QueueDispatcher::pending() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace vt
