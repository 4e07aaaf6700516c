// SPDX-License-Identifier: MIT
#include "app/search/request_guard.h"

namespace vt::app {

long long RequestGenerationGuard::begin(std::string_view key) {
  auto it = generations_.find(key);
  if (it == generations_.end()) it = generations_.emplace(std::string(key), 0).first;
  return ++it->second;
}

long long RequestGenerationGuard::invalidate(std::string_view key) { return begin(key); }

long long RequestGenerationGuard::current(std::string_view key) const {
  const auto it = generations_.find(key);
  return it == generations_.end() ? 0 : it->second;
}

bool RequestGenerationGuard::is_current(std::string_view key, long long generation) const {
  return !closed_ && current(key) == generation;
}

void RequestGenerationGuard::close() {
  closed_ = true;
  generations_.clear();
}

}  // namespace vt::app
