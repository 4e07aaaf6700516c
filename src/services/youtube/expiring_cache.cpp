// SPDX-License-Identifier: MIT
#include "services/youtube/expiring_cache.h"

#include <algorithm>
#include <utility>

#include "base/errors.h"

namespace vt::services {

namespace {

// The clamp comes before the cast: a bound of -3 becomes 0, where a direct cast to the unsigned
// type would give a huge limit.
std::size_t read_bound(const Record& max_entries) {
  const std::optional<std::int64_t> bound = read_memo_limit(max_entries);
  if (!bound) throw Error(ErrorKind::InvalidValue, "cache bound is not a number: " + to_text(max_entries));
  return static_cast<std::size_t>(std::max<std::int64_t>(*bound, 0));
}

}  // namespace

ExpiringCache::ExpiringCache(const Record& max_entries, std::shared_ptr<const Clock> clock)
    : max_entries_(read_bound(max_entries)), clock_(clock ? std::move(clock) : system_clock()) {}

ExpiringCache::Value ExpiringCache::get(const std::string& key, double max_age_seconds) {
  std::lock_guard lock(mutex_);
  const Entry* entry = entries_.find(key);
  if (entry == nullptr) return nullptr;
  const std::chrono::duration<double> age = clock_->now() - entry->timestamp;
  // Fresh only while strictly younger than the lifetime.
  if (!(age.count() < max_age_seconds)) {
    // Removal follows the lifetime of this lookup. An entry 400 s old asked for with 300 s is
    // erased, even though a lookup with 600 s would have been served.
    entries_.erase(key);
    return nullptr;
  }
  Value data = entry->data;
  // A hit renews the entry's place in the eviction order but not its timestamp, so frequent use
  // does not extend its lifetime.
  entries_.move_to_back(key);
  return data;
}

void ExpiringCache::put(const std::string& key, Value data) {
  std::lock_guard lock(mutex_);
  if (max_entries_ == 0) {
    entries_.clear();
    return;
  }
  entries_.store(key, Entry{std::move(data), clock_->now()});
  // Moving the key to the back makes a replaced entry the newest as well, so the loop below evicts
  // others before it.
  entries_.move_to_back(key);
  while (entries_.size() > max_entries_) entries_.pop_front();
}

void ExpiringCache::discard(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void ExpiringCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t ExpiringCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace vt::services
