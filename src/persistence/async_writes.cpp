// SPDX-License-Identifier: MIT
#include "persistence/async_writes.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "base/errors.h"
#include "base/threads.h"
#include "utils/error_logger.h"

namespace vt::persistence {

AsyncWriteCoordinator::AsyncWriteCoordinator(std::size_t maxsize, std::string name)
    : maxsize_(maxsize == 0 ? 1 : maxsize) {
  thread_ = spawn(std::move(name), [this] { worker_loop(); });
}

AsyncWriteCoordinator::~AsyncWriteCoordinator() {
  {
    std::lock_guard state(state_lock_);
    stopped_ = true;
    if (!sentinel_enqueued_) {
      put(std::nullopt);
      sentinel_enqueued_ = true;
    }
  }
  join();
}

void AsyncWriteCoordinator::put(std::optional<Task> entry) {
  std::unique_lock lock(queue_mutex_);
  not_full_.wait(lock, [this] { return queue_.size() < maxsize_; });
  queue_.push_back(std::move(entry));
  not_empty_.notify_one();
}

bool AsyncWriteCoordinator::submit(Task task) {
  std::lock_guard state(state_lock_);
  if (stopped_) return false;
  // Still holding the state lock while a full queue makes us wait: a shutdown queues its end
  // marker only after this task, so the marker stays the last entry.
  put(std::move(task));
  return true;
}

void AsyncWriteCoordinator::worker_loop() {
  for (;;) {
    std::optional<Task> entry;
    {
      std::unique_lock lock(queue_mutex_);
      not_empty_.wait(lock, [this] { return !queue_.empty(); });
      entry = std::move(queue_.front());
      queue_.pop_front();
      not_full_.notify_one();
    }
    if (!entry) return;
    try {
      (*entry)();
    } catch (const std::exception& e) {
      ErrorLogger::exception(std::string("Database background write failed: ") + e.what());
    } catch (...) {
      ErrorLogger::exception("Database background write failed: " +
                             describe_exception(std::current_exception()));
    }
  }
}

bool AsyncWriteCoordinator::shutdown(double timeout_seconds) {
  {
    std::lock_guard state(state_lock_);
    stopped_ = true;
    if (!sentinel_enqueued_) {
      put(std::nullopt);
      sentinel_enqueued_ = true;
    }
  }
  const auto wait = std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000.0));
  if (thread_->wait_for(wait < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero()
                                                                 : wait)) {
    return true;
  }
  char number[64];
  std::snprintf(number, sizeof number, "%.1f", timeout_seconds);
  ErrorLogger::warning(std::string("Database writes are still draining after ") + number + " seconds");
  return false;
}

void AsyncWriteCoordinator::join() { thread_->wait(); }

bool CoalescedWriteBuffer::submit(const std::string& key, Value value, Writer writer) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(lock_);
    values_[key] = value;
    if (scheduled_.count(key) != 0) return true;
    ticket = ++next_ticket_;
    scheduled_[key] = ticket;
  }
  const bool accepted =
      coordinator_.submit([this, key, ticket, writer = std::move(writer)] { flush(key, ticket, writer); });
  if (accepted) return true;
  std::lock_guard lock(lock_);
  if (auto it = scheduled_.find(key); it != scheduled_.end() && it->second == ticket) {
    scheduled_.erase(it);
    values_.erase(key);
  }
  return false;
}

CoalescedWriteBuffer::Value CoalescedWriteBuffer::retire(const std::string& key) {
  std::lock_guard lock(lock_);
  Value pending;
  if (auto it = values_.find(key); it != values_.end()) {
    pending = it->second;
    values_.erase(it);
  }
  scheduled_.erase(key);
  return pending;
}

void CoalescedWriteBuffer::flush(const std::string& key, std::uint64_t ticket, const Writer& writer) {
  Value value;
  {
    std::lock_guard lock(lock_);
    auto it = scheduled_.find(key);
    // A retired key, or one whose newer flush now owns the value: nothing of ours to write.
    if (it == scheduled_.end() || it->second != ticket) return;
    scheduled_.erase(it);
    if (auto v = values_.find(key); v != values_.end()) {
      value = v->second;
      values_.erase(v);
    }
  }
  if (value) writer(key, *value);
}

}  // namespace vt::persistence
