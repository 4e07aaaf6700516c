// SPDX-License-Identifier: MIT
// A small least-recently-used cache whose lifetime is named by each lookup: search pages are
// served for 300 s and detail packages for 600 s out of the same 20 slots. Each operation is
// one step under the cache's mutex, since the GUI thread and search workers share it.
//
// Values are handed out as shared pointers to immutable records. A caller that wants to change
// what it got changes its own copy; changing the cached record in place from one thread while
// another reads it would be a data race.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/json.h"
#include "utils/cache_utils.h"

namespace vt::services {

class ExpiringCache {
 public:
  using Value = std::shared_ptr<const Record>;

  /// `max_entries` is read as a whole number (a fraction cut toward zero, below 0 held as 0);
  /// a value that is no number throws vt::Error. `clock` is the wall clock unless given.
  explicit ExpiringCache(const Record& max_entries, std::shared_ptr<const Clock> clock = system_clock());

  /// The value stored under `key` while it is younger than `max_age_seconds` (the entry
  /// becomes the newest); nullptr when absent or expired, an expired entry being removed.
  /// A stored nullptr also comes back as nullptr.
  [[nodiscard]] Value get(const std::string& key, double max_age_seconds);
  /// Stores `data` under `key` as the newest entry with a fresh age, evicting the oldest
  /// entries beyond the bound. A bound of 0 empties the cache and stores nothing.
  void put(const std::string& key, Value data);
  void discard(const std::string& key);
  void clear();
  /// Entries held, expired ones included (they go only when looked up or pushed out).
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::size_t max_entries() const { return max_entries_; }

 private:
  struct Entry {
    Value data;
    std::chrono::system_clock::time_point timestamp;
  };

  std::size_t max_entries_;
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  RecencyMap<std::string, Entry> entries_;
};

}  // namespace vt::services
