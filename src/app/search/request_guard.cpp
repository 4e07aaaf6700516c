// SPDX-License-Identifier: MIT
#include "app/search/request_guard.h"

namespace vt::app {

// Keeps a counter and a called-off flag for each key; begin() raises the running load's flag
// before counting up, and cancellation() makes a flag on demand, so it has to be asked for after
// begin().
long long RequestGenerationGuard::begin(std::string_view key) {
  if (const auto running = cancellations_.find(key); running != cancellations_.end()) {
    running->second->cancel();
    // A worker holding the shared pointer still sees its raised flag after this erase.
    cancellations_.erase(running);
  }
  auto it = generations_.find(key);
  // Counting starts from 0, so the first begin() returns 1.
  if (it == generations_.end()) it = generations_.emplace(std::string(key), 0).first;
  return ++it->second;
}

long long RequestGenerationGuard::invalidate(std::string_view key) { return begin(key); }

long long RequestGenerationGuard::current(std::string_view key) const {
  const auto it = generations_.find(key);
  return it == generations_.end() ? 0 : it->second;
}

bool RequestGenerationGuard::is_current(std::string_view key, long long generation) const {
  // close() empties the counters, so without the closed_ test generation 0 would count as current.
  return !closed_ && current(key) == generation;
}

std::shared_ptr<const Cancellation> RequestGenerationGuard::cancellation(std::string_view key) {
  auto found = cancellations_.find(key);
  if (found == cancellations_.end())
    found = cancellations_.emplace(std::string(key), std::make_shared<Cancellation>()).first;
  // A closed guard has no current generation: its work starts called off.
  if (closed_) found->second->cancel();
  return found->second;
}

void RequestGenerationGuard::close() {
  closed_ = true;
  generations_.clear();
  for (const auto& [key, running] : cancellations_) running->cancel();
}

}  // namespace vt::app
