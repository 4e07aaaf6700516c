// SPDX-License-Identifier: MIT
// The one path by which work reaches the GUI thread. Services and controllers take a
// Dispatcher; the program gives them the wx one, tests a synchronous or queued one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vt {

class Dispatcher {
 public:
  using Task = std::function<void()>;
  virtual ~Dispatcher() = default;
  /// Runs `task` on the dispatcher's thread as soon as it gets to it. Safe from any thread.
  virtual void post(Task task) = 0;
  /// Runs `task` on the dispatcher's thread once `delay` has passed. Safe from any thread.
  virtual void post_later(std::chrono::milliseconds delay, Task task) = 0;
  /// Runs `task` on the dispatcher's thread once the window on screen has painted what was
  /// changed before it (a list's new rows), so work the user needs only after them does not
  /// hold them up. A dispatcher without a screen runs it as `post` does.
  virtual void post_after_paint(Task task) { post(std::move(task)); }
  /// Runs `task` on the dispatcher's thread ahead of the layout and painting the window on
  /// screen has pending, so what it changes shows in the same frame as the changes before it.
  /// Safe from any thread. A dispatcher without a screen runs it as `post` does.
  virtual void post_before_paint(Task task) { post(std::move(task)); }
};

/// Runs every task at once on the calling thread, delayed ones too.
class SyncDispatcher final : public Dispatcher {
 public:
  void post(Task task) override;
  void post_later(std::chrono::milliseconds delay, Task task) override;
};

/// Keeps tasks until the test runs them, with a clock of its own for delayed ones.
class QueueDispatcher final : public Dispatcher {
 public:
  void post(Task task) override;
  void post_later(std::chrono::milliseconds delay, Task task) override;

  /// Runs the tasks that are due now, including ones they post; returns how many ran.
  std::size_t run_pending();
  /// Moves the queue's clock forward, then runs what is due.
  std::size_t advance(std::chrono::milliseconds elapsed);
  [[nodiscard]] std::size_t pending() const;

 private:
  struct Entry {
    std::chrono::milliseconds due;
    std::uint64_t order;
    Task task;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::chrono::milliseconds now_{0};
  std::uint64_t next_order_ = 0;
};

}  // namespace vt
