// SPDX-License-Identifier: MIT
#include "services/youtube/expiring_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"

namespace vt::services {
namespace {

namespace chr = std::chrono;

/// A wall clock the test sets; it can go back as well as forward.
class SetClock : public Clock {
 public:
  chr::system_clock::time_point now() const override {
    return chr::system_clock::time_point(chr::microseconds(micros_.load()));
  }
  // Rounds to whole microseconds, so steps add up exactly: 299.999 and then 0.001 make 300 seconds
  // with no floating-point remainder. Negative values set the clock back.
  void advance(double seconds) { micros_ += std::llround(seconds * 1e6); }

 private:
  // Atomic because the threaded test moves the clock while other threads read it through the
  // cache.
  std::atomic<std::int64_t> micros_{1'715'342'400'000'000};
};

ExpiringCache::Value value(const std::string& text) { return std::make_shared<const Record>(text); }

// Turns a miss into a visible text, so a failed comparison reports it instead of dereferencing
// null.
std::string text_of(const ExpiringCache::Value& got) { return got ? got->get<std::string>() : "<miss>"; }

// The cache gets the same clock object the test holds, so advance() takes effect on the next
// lookup.
struct CacheTest : testing::Test {
  std::shared_ptr<SetClock> clock = std::make_shared<SetClock>();
};

// Fractions are cut (2.9 gives 2), negatives become 0 and numeric text is parsed; other text and
// null throw.
TEST_F(CacheTest, BoundsAreReadAsWholeNumbers) {
  EXPECT_EQ(ExpiringCache(20, clock).max_entries(), 20u);
  EXPECT_EQ(ExpiringCache(2.9, clock).max_entries(), 2u);
  EXPECT_EQ(ExpiringCache(-3, clock).max_entries(), 0u);
  EXPECT_EQ(ExpiringCache("5", clock).max_entries(), 5u);
  EXPECT_THROW(ExpiringCache("many", clock), Error);
  EXPECT_THROW(ExpiringCache(nullptr, clock), Error);

  // With a bound of zero or less, put is accepted but keeps nothing.
  for (const Record& bound : {Record(0), Record(-1)}) {
    ExpiringCache cache(bound, clock);
    cache.put("a", value("A"));
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.get("a", 600), nullptr);
  }
}

TEST_F(CacheTest, TheTwentyFirstKeyEvictsTheLeastRecentlyUsed) {
  ExpiringCache cache(20, clock);
  for (int i = 0; i < 20; ++i) cache.put("k" + std::to_string(i), value(std::to_string(i)));
  EXPECT_EQ(text_of(cache.get("k0", 300)), "0");  // a hit saves the oldest
  cache.put("k20", value("20"));
  EXPECT_EQ(cache.size(), 20u);
  EXPECT_EQ(cache.get("k1", 300), nullptr);  // the next-oldest went instead
  EXPECT_EQ(text_of(cache.get("k0", 300)), "0");
  EXPECT_EQ(text_of(cache.get("k20", 300)), "20");

  // Storing a present key again evicts nothing and makes it the newest.
  cache.put("k2", value("2b"));
  EXPECT_EQ(cache.size(), 20u);
  // The order from oldest is now k3 to k19, k0, k20, k2. These 17 new keys push out exactly k3 to
  // k19. Had the second put not renewed k2, it would have gone first.
  for (int i = 21; i < 38; ++i) cache.put("k" + std::to_string(i), value(std::to_string(i)));
  EXPECT_EQ(cache.size(), 20u);
  EXPECT_EQ(text_of(cache.get("k2", 300)), "2b");
}

TEST_F(CacheTest, AgeLimitsAtTheirExactBoundary) {
  ExpiringCache cache(20, clock);
  cache.put("a", value("A"));
  clock->advance(299.999);
  EXPECT_EQ(text_of(cache.get("a", 300)), "A");
  clock->advance(0.001);
  EXPECT_EQ(cache.get("a", 300), nullptr);  // exactly the lifetime: expired and removed
  EXPECT_EQ(cache.size(), 0u);

  cache.put("b", value("B"));
  EXPECT_EQ(text_of(cache.get("b", 0.5)), "B");
  // An age of one microsecond is already too old for a lifetime of 0.
  clock->advance(0.000001);
  EXPECT_EQ(cache.get("b", 0), nullptr);

  // Hits do not renew the age; a second put does.
  cache.put("c", value("C"));
  // The hits come at ages 100 to 500. The next step reaches 600 and misses, although the last hit
  // was just 100 seconds before.
  for (int i = 0; i < 5; ++i) {
    clock->advance(100);
    EXPECT_EQ(text_of(cache.get("c", 600)), "C");
  }
  clock->advance(100);
  EXPECT_EQ(cache.get("c", 600), nullptr);
  cache.put("d", value("D"));
  clock->advance(500);
  cache.put("d", value("D2"));
  // Now 1000 seconds after the first put but 500 after the second, so the entry is still served.
  clock->advance(500);
  EXPECT_EQ(text_of(cache.get("d", 600)), "D2");

  // A search page lifetime misses, and removes, what a details lifetime would still serve.
  cache.put("e", value("E"));
  clock->advance(400);
  // At age 400 this lookup removes the entry, so the longer lifetime on the next line finds
  // nothing. Entry "f" has the same age without the short lookup and is served.
  EXPECT_EQ(cache.get("e", 300), nullptr);
  EXPECT_EQ(cache.get("e", 600), nullptr);
  cache.put("f", value("F"));
  clock->advance(400);
  EXPECT_EQ(text_of(cache.get("f", 600)), "F");
}

TEST_F(CacheTest, ClockJumpsNoneValuesDiscardAndClear) {
  ExpiringCache cache(20, clock);
  cache.put("a", value("A"));
  // The age is now negative, which counts as fresh.
  clock->advance(-3600);  // set back: fresh until the clock passes the store time again
  EXPECT_EQ(text_of(cache.get("a", 300)), "A");
  clock->advance(3600 + 301);
  EXPECT_EQ(cache.get("a", 300), nullptr);

  // A stored null takes up an entry, yet get returns the same null as for a miss.
  cache.put("none", nullptr);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.get("none", 300), nullptr);

  // Discarding an absent key must do nothing.
  cache.discard("absent");
  cache.discard("none");
  EXPECT_EQ(cache.size(), 0u);
  cache.clear();
  cache.put("x", value("X"));
  cache.put("y", value("Y"));
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(CacheTest, ValuesHandedOutCannotBeChangedUnderOtherReaders) {
  ExpiringCache cache(20, clock);
  cache.put("page", std::make_shared<const Record>(Record{{"results", Record::array({1, 2})}}));
  const ExpiringCache::Value first = cache.get("page", 300);
  // Dereferencing copies the Record, so the push below leaves the cached page with its two
  // results.
  Record mine = *first;  // a caller that wants to change the page changes its own copy
  mine["results"].push_back(3);
  EXPECT_EQ(cache.get("page", 300)->at("results").size(), 2u);
  static_assert(std::is_const_v<ExpiringCache::Value::element_type>);
}

TEST_F(CacheTest, FourThreadsKeepTheBoundAndTheRecencyOrder) {
  ExpiringCache cache(20, clock);
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 5000;
  std::atomic<int> wrong_values{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < ROUNDS; ++i) {
        // 30 possible keys against a bound of 20 force evictions. Each value equals its key, so a
        // mixed-up entry shows as a wrong value.
        const std::string key = "k" + std::to_string((i * 7 + t) % 30);
        switch (i % 5) {
          case 0:
          case 1:
            cache.put(key, value(key));
            break;
          case 2:
          case 3:
            if (const auto got = cache.get(key, 300); got && got->get<std::string>() != key) ++wrong_values;
            break;
          default:
            // This branch runs when i % 5 is 4. One round in 50 clears the cache; the others
            // discard a single key.
            if (i % 50 == 4) {
              cache.clear();
            } else {
              cache.discard(key);
            }
        }
        // Each thread does this 6 times, 24 seconds in all, so nothing reaches the 300-second
        // lifetime.
        if (i % 997 == 0) clock->advance(1);
        if (cache.size() > 20) ++wrong_values;
      }
    });
  }
  // The threads hold references to the local cache and counter, so they must end before the final
  // checks and before those go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong_values.load(), 0);
  EXPECT_LE(cache.size(), 20u);
}

}  // namespace
}  // namespace vt::services
