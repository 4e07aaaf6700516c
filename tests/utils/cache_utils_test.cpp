// SPDX-License-Identifier: MIT
#include "utils/cache_utils.h"

#include <gtest/gtest.h>

using vt::InsertionOrderedMap;
using vt::RecencyMap;
using vt::Record;

namespace {

// Joins the keys in iteration order, so one short string checks both which keys are left and their
// order, the next to be evicted first.
template <class Map>
std::string keys(const Map& map) {
  std::string out;
  for (const auto& [k, v] : map) out += k;
  return out;
}

// Stores one entry for each character, the first being the oldest. The values are all 0, so a
// later non-zero value proves that a store replaced it.
template <class Map>
Map filled(const std::string& ks) {
  Map map;
  for (char k : ks) map.store(std::string(1, k), 0);
  return map;
}

}  // namespace

TEST(RememberLimited, KeysThatAreNotSetStoreNothing) {
  // Four entries against a limit of 2: an unset key must end the call before eviction, not just
  // skip the store.
  auto map = filled<RecencyMap<std::string, int>>("abcd");
  vt::remember_limited(map, std::string(), 1, 2);
  EXPECT_EQ(keys(map), "abcd") << "nothing stored, nothing evicted even over the limit";
  RecencyMap<int, int> numbers;
  // For a number key, 0 counts as not set, as the empty string and the empty optional do for text
  // keys.
  vt::remember_limited(numbers, 0, 1, 2);
  EXPECT_TRUE(numbers.empty());
  RecencyMap<std::string, int> optional_keys;
  vt::remember_limited(optional_keys, std::optional<std::string>(), 1, 2);
  EXPECT_TRUE(optional_keys.empty());
}

TEST(RememberLimited, RecencyMapEvictsLeastRecentlyStored) {
  auto map = filled<RecencyMap<std::string, int>>("abc");
  vt::remember_limited(map, std::string("d"), 1, 3);
  EXPECT_EQ(keys(map), "bcd");

  // The key is already there, so the size stays at the limit of 3 and nothing is evicted; only the
  // order changes.
  auto again = filled<RecencyMap<std::string, int>>("abc");
  vt::remember_limited(again, std::string("b"), 7, 3);
  EXPECT_EQ(keys(again), "acb") << "re-storing moves the key to the back";
  EXPECT_EQ(*again.find("b"), 7);
}

TEST(RememberLimited, PlainMapKeepsFirstInsertionOrder) {
  auto map = filled<InsertionOrderedMap<std::string, int>>("abc");
  vt::remember_limited(map, std::string("b"), 5, 3);
  EXPECT_EQ(keys(map), "abc");
  EXPECT_EQ(*map.find("b"), 5);
  // The new key makes four entries, so "a" goes. The second store of "b" did not move it, so it is
  // now the oldest.
  vt::remember_limited(map, std::string("d"), 1, 3);
  EXPECT_EQ(keys(map), "bcd");

  // Over its limit already: storing under the oldest key replaces it, then evicts it.
  auto over = filled<InsertionOrderedMap<std::string, int>>("abcde");
  vt::remember_limited(over, std::string("a"), 9, 4);
  EXPECT_EQ(keys(over), "bcde");
}

TEST(RememberLimited, OneCallEvictsDownToTheLimit) {
  auto map = filled<RecencyMap<std::string, int>>("abcdefghij");
  vt::remember_limited(map, std::string("k"), 1, 4);
  EXPECT_EQ(keys(map), "hijk");

  auto present = filled<RecencyMap<std::string, int>>("abcdefghij");
  // "a" first moves to the back, leaving ten entries, and then the six oldest, "b" to "g", go in
  // the same call.
  vt::remember_limited(present, std::string("a"), 1, 4);
  EXPECT_EQ(keys(present), "hija");
}

TEST(RememberLimited, ZeroOrNegativeLimitNeverEvicts) {
  auto map = filled<RecencyMap<std::string, int>>("abc");
  vt::remember_limited(map, std::string("d"), 1, 0);
  vt::remember_limited(map, std::string("e"), 1, -3);
  EXPECT_EQ(keys(map), "abcde");
}

// Fractions are cut toward zero, and text must be a whole number with at most one sign, blanks
// around it ignored. No value differs from 0: a limit of 0 turns eviction off, while an unreadable
// one selects the default.
TEST(RememberLimited, LimitReading) {
  struct Case {
    Record limit;
    std::optional<std::int64_t> read;
  };
  const std::vector<Case> cases = {
      {5, 5},
      {true, 1},
      {false, 0},
      {2.9, 2},
      {-2.9, -2},
      {" 5 ", 5},
      {"-3", -3},
      {"+4", 4},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"2.5", std::nullopt},
      {nullptr, std::nullopt},
      {Record::array({1}), std::nullopt},
      {"+-4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vt::read_memo_limit(c.limit), c.read) << c.limit.dump();

  // An unreadable limit falls back to the default limit.
  RecencyMap<int, int> map;
  // Keys start at 1 because 0 would not be stored. With the default of 300, keys 1 to 5 are
  // evicted and 6 to 305 stay.
  for (int i = 1; i <= 305; ++i) vt::remember_limited(map, i, i, Record("abc"));
  EXPECT_EQ(map.size(), 300u);
  // The last argument replaces the default of 300 when the limit cannot be read. Of 301 entries,
  // 297 to 305 and 999 are left.
  vt::remember_limited(map, 999, 1, nullptr, 10);
  EXPECT_EQ(map.size(), 10u);
  EXPECT_EQ(map.begin()->first, 297) << "the nine newest old entries and the new one";
}
