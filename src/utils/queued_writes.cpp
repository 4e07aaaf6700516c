// SPDX-License-Identifier: MIT
#include "utils/queued_writes.h"

#include <utility>

namespace vt {

QueuedWrites::Added QueuedWrites::add(const RegistryWrites& writes, bool only_while_draining) {
  std::lock_guard lock(mutex_);
  // With `only_while_draining` and no drain running, nothing changes, not even `handed_`, so a
  // later `wait` does not count the refused writes.
  if (!draining_ && only_while_draining) return Added::No;
  waiting_.merge(writes);
  ++handed_;
  return std::exchange(draining_, true) ? Added::ToTheRunningDrain : Added::StartADrain;
}

void QueuedWrites::drain(const std::function<void(const RegistryWrites&)>& store) {
  for (;;) {
    RegistryWrites batch;
    std::uint64_t up_to = 0;
    {
      std::lock_guard lock(mutex_);
      // The emptiness test and the clearing of `draining_` share one lock hold; otherwise an `add`
      // in between would be told a drain runs that is already leaving.
      if (waiting_.empty()) {
        draining_ = false;
        stored_.notify_all();
        return;
      }
      // Moved to `writing_` so that `find` still sees these values while `store` runs without the
      // mutex.
      writing_ = std::exchange(waiting_, RegistryWrites());
      batch = writing_;
      up_to = handed_;
    }
    store(batch);
    {
      std::lock_guard lock(mutex_);
      writing_ = RegistryWrites();
      // Not `handed_`, which may have grown during `store`: taken at 3 and now 5, a `wait` for 5
      // must go on.
      done_ = up_to;
    }
    stored_.notify_all();
  }
}

std::optional<platform::RegistryValue> QueuedWrites::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  if (const platform::RegistryValue* value = waiting_.find(name)) return *value;
  if (const platform::RegistryValue* value = writing_.find(name)) return *value;
  return std::nullopt;
}

bool QueuedWrites::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = handed_;
  return stored_.wait_for(lock, timeout, [this, target] { return done_ >= target; });
}

}  // namespace vt
