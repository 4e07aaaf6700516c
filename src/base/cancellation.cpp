// SPDX-License-Identifier: MIT
#include "base/cancellation.h"

#include <utility>

namespace vt {

namespace {

thread_local std::shared_ptr<const Cancellation> in_scope;

}  // namespace

void Cancellation::cancel() {
  {
    // Raised under the lock, so a waiter between its check and its wait still wakes.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  raised_.notify_all();
}

bool Cancellation::wait_for(std::chrono::duration<double> duration) const {
  std::unique_lock lock(mutex_);
  return raised_.wait_for(lock, duration, [this] { return cancelled_.load(); });
}

CancellationScope::CancellationScope(std::shared_ptr<const Cancellation> cancellation)
    : previous_(std::exchange(in_scope, std::move(cancellation))) {}

CancellationScope::~CancellationScope() { in_scope = std::move(previous_); }

const Cancellation* current_cancellation() { return in_scope.get(); }

bool current_work_cancelled() { return in_scope && in_scope->cancelled(); }

}  // namespace vt
