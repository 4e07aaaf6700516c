// SPDX-License-Identifier: MIT
// Bounded in-memory caches: store a value and drop the oldest entries beyond a limit.
// The map belongs to the caller, who serialises every use of it.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "base/json.h"

namespace vt {

inline constexpr int DEFAULT_MEMO_LIMIT = 300;

/// A map that keeps its entries in insertion order, front = oldest.
/// With `MoveToBackOnStore`, storing under a present key makes that entry the newest
/// (a recency-ordered map); without it the key keeps its first position (a plain ordered map).
template <class K, class V, bool MoveToBackOnStore>
class BasicOrderedMap {
 public:
  using value_type = std::pair<const K, V>;
  using iterator = typename std::list<value_type>::iterator;
  using const_iterator = typename std::list<value_type>::const_iterator;
  static constexpr bool moves_to_back = MoveToBackOnStore;

  /// Stores `value` under `key`; a present key keeps its place (see `move_to_back`).
  void store(const K& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      it->second->second = std::move(value);
      return;
    }
    entries_.emplace_back(key, std::move(value));
    index_.emplace(key, std::prev(entries_.end()));
  }
  void move_to_back(const K& key) {
    auto it = index_.find(key);
    if (it != index_.end()) entries_.splice(entries_.end(), entries_, it->second);
  }
  void pop_front() {
    if (entries_.empty()) return;
    index_.erase(entries_.front().first);
    entries_.pop_front();
  }
  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    entries_.erase(it->second);
    index_.erase(it);
    return true;
  }
  [[nodiscard]] const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  [[nodiscard]] bool contains(const K& key) const { return index_.count(key) != 0; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::list<value_type> entries_;
  std::unordered_map<K, iterator> index_;
};

template <class K, class V>
using RecencyMap = BasicOrderedMap<K, V, true>;
template <class K, class V>
using InsertionOrderedMap = BasicOrderedMap<K, V, false>;

/// Whether a cache key counts as set: a non-empty text, a non-zero number, a present optional.
inline bool memo_key_is_set(const std::string& key) { return !key.empty(); }
inline bool memo_key_is_set(std::string_view key) { return !key.empty(); }
inline bool memo_key_is_set(const Record& key) { return is_set(key); }
template <class T>
requires std::is_arithmetic_v<T>
bool memo_key_is_set(T key) { return key != T{}; }
template <class T>
bool memo_key_is_set(const std::optional<T>& key) {
  return key.has_value() && memo_key_is_set(*key);
}

namespace detail {
template <class T>
const T& memo_key_value(const T& key) {
  return key;
}
template <class T>
const T& memo_key_value(const std::optional<T>& key) {
  return *key;
}
}  // namespace detail

/// Reads a limit as an integer: whole numbers as they are, booleans as 1 or 0, real numbers
/// truncated toward zero, texts holding a whole decimal number (optional sign and surrounding
/// white space). Anything else, none included, gives nullopt.
[[nodiscard]] std::optional<std::int64_t> read_memo_limit(const Record& max_entries);

/// Stores `value` under `key` and removes the oldest entries while the map holds more than
/// the limit. A key that does not count as set stores nothing. A limit of zero or below
/// removes nothing; an unreadable limit uses `default_limit`.
template <class K, class V, bool M, class Key, class Value>
void remember_limited(BasicOrderedMap<K, V, M>& mapping, const Key& key, Value&& value,
                      const Record& max_entries, int default_limit = DEFAULT_MEMO_LIMIT) {
  if (!memo_key_is_set(key)) return;
  const K stored_key(detail::memo_key_value(key));
  mapping.store(stored_key, V(std::forward<Value>(value)));
  if constexpr (M) mapping.move_to_back(stored_key);
  const std::int64_t limit = read_memo_limit(max_entries).value_or(default_limit);
  while (limit > 0 && mapping.size() > static_cast<std::size_t>(limit)) {
    mapping.pop_front();
  }
}

}  // namespace vt
