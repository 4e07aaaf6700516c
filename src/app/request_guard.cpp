// SPDX-License-Identifier: MIT
#include "app/request_guard.h"

namespace vt::app {

long long RequestGenerationGuard::begin(std::string_view key) {
  auto it = generations_.find(key);
  if (it == generations_.end()) it = generations_.emplace(std::string(key), 0).first;
  return ++it->second;
}

long long RequestGenerationGuard::invalidate(std::string_view key) { return begin(key); }

bool RequestGenerationGuard::is_current(std::string_view key, long long generation) const {
  if (closed_) return false;
  const auto it = generations_.find(key);
  return (it == generations_.end() ? 0 : it->second) == generation;
}

void RequestGenerationGuard::close() {
  closed_ = true;
  generations_.clear();
}

}  // namespace vt::app
