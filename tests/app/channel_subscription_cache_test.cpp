// SPDX-License-Identifier: MIT
#include "app/channel_subscription_cache.h"

#include <gtest/gtest.h>

#include "persistence/data_manager.h"
#include "support/temp_env.h"

namespace {

using vt::Record;
using vt::app::ChannelSubscriptionCache;

/// A stored snapshot in memory, recording what the cache writes.
class MemoryStore final : public vt::app::SubscriptionSnapshotStore {
 public:
  // Starts as an empty list with an empty `synced_at`, which the cache reads as a list that was
  // not fully synced.
  Record snapshot = {{"subscriptions", Record::object()}, {"synced_at", ""}};
  std::vector<std::string> calls;
  Record get_channel_subscriptions() override { return snapshot; }
  // `complete` is kept as a filled or empty `synced_at`. The word "now" will do because the cache
  // takes its load time from its own clock and not from this text.
  bool replace_channel_subscriptions(const Record& subscriptions, bool complete) override {
    calls.push_back(complete ? "replace complete" : "replace incomplete");
    snapshot = {{"subscriptions", subscriptions}, {"synced_at", complete ? "now" : ""}};
    return true;
  }
  // Clears the time alone and leaves the subscriptions, which is what separates a sign-in reset
  // from a sign-out reset.
  bool mark_channel_subscriptions_incomplete() override {
    calls.push_back("mark incomplete");
    snapshot["synced_at"] = "";
    return true;
  }
};

// Both ids begin with "UC" and are long enough to pass the cache's check, which turns away "UC123"
// and ids with another prefix.
constexpr const char* CHANNEL_A = "UCaaaaaaaaaa01";
constexpr const char* CHANNEL_B = "UCbbbbbbbbbb02";

TEST(ChannelSubscriptionCache, LoadsTheStoredSnapshot) {
  MemoryStore store;
  // Two of the six entries survive. A is an object with an id; B is a bare text, with the spaces
  // around both key and value trimmed. The others fall to a short key, a wrong prefix, a blank
  // subscription id and a missing one.
  store.snapshot = {{"subscriptions",
                     {{CHANNEL_A, {{"subscription_id", "sub-a"}, {"title", "A"}}},
                      {std::string(" ") + CHANNEL_B + " ", " sub-b "},
                      {"UCshort", {{"subscription_id", "x"}}},
                      {"XXcccccccccc03", {{"subscription_id", "x"}}},
                      {"UCdddddddddd04", {{"subscription_id", "  "}}},
                      {"UCeeeeeeeeee05", Record::object()}}},
                    {"synced_at", ""}};
  ChannelSubscriptionCache cache(&store, [] { return 42.0; });
  cache.load_snapshot();
  EXPECT_EQ(cache.subscription_count(), 2u);
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_B), "sub-b");
  EXPECT_FALSE(cache.loaded());
  EXPECT_EQ(cache.loaded_at(), 0);
  // A listed channel counts as subscribed even when the list is incomplete. A channel that is not
  // listed is "unknown", because the list may simply lack it.
  EXPECT_EQ(cache.subscription_state(CHANNEL_A), "subscribed");
  EXPECT_EQ(cache.subscription_state("UCffffffffff06"), "unknown");

  MemoryStore complete;
  complete.snapshot["synced_at"] = "2026-01-01 10:00:00";
  ChannelSubscriptionCache loaded(&complete, [] { return 42.0; });
  loaded.load_snapshot();
  EXPECT_TRUE(loaded.loaded());
  EXPECT_EQ(loaded.loaded_at(), 42.0);
  // With a complete list, absence is an answer: the same lookup that gave "unknown" above now
  // gives "not_subscribed".
  EXPECT_EQ(loaded.subscription_state(CHANNEL_A), "not_subscribed");

  // A null store is allowed: loading and resetting do nothing to storage and leave the cache not
  // loaded.
  ChannelSubscriptionCache without_store(nullptr);
  without_store.load_snapshot();
  without_store.reset(true);
  EXPECT_FALSE(without_store.loaded());
}

TEST(ChannelSubscriptionCache, RememberAndForgetCheckTheChannelId) {
  ChannelSubscriptionCache cache(nullptr);
  EXPECT_TRUE(cache.remember_channel_subscription(CHANNEL_A, "one", "Title"));
  // The second write replaces the id and adds no entry, so the count is still 1 further down. The
  // title may be left out.
  EXPECT_TRUE(cache.remember_channel_subscription(CHANNEL_A, "two"));
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_A), "two");
  EXPECT_FALSE(cache.remember_channel_subscription("UC123", "x"));
  EXPECT_FALSE(cache.remember_channel_subscription(CHANNEL_B, nullptr));
  // Forgetting a malformed id or a channel that is not held changes nothing.
  cache.forget_channel_subscription("bad");
  cache.forget_channel_subscription(CHANNEL_B);
  EXPECT_EQ(cache.subscription_count(), 1u);
  cache.forget_channel_subscription(CHANNEL_A);
  EXPECT_EQ(cache.subscription_count(), 0u);
}

TEST(ChannelSubscriptionCache, BoundedMapsEvictTheLeastRecentlyWrittenKey) {
  ChannelSubscriptionCache cache(nullptr);
  // Keys 0 to 299 fill the map to its bound of 300. Rewriting 0 moves it to the newest place, so
  // adding 300 pushes out 1, by then the oldest.
  for (int i = 0; i < 300; ++i) cache.remember_item_channel("video:" + std::to_string(i), CHANNEL_A);
  cache.remember_item_channel("video:0", CHANNEL_B);  // rewriting makes it the newest
  cache.remember_item_channel("video:300", CHANNEL_A);
  EXPECT_EQ(cache.item_channel_count(), 300u);
  EXPECT_EQ(cache.item_channel("video:0"), CHANNEL_B);
  EXPECT_FALSE(cache.item_channel("video:1"));
  // An empty key is ignored; had it been stored, it would have pushed out another entry.
  cache.remember_item_channel("", CHANNEL_A);
  EXPECT_EQ(cache.item_channel_count(), 300u);

  for (int i = 0; i < 301; ++i) cache.remember_video_rating("v" + std::to_string(i), "like");
  EXPECT_EQ(cache.video_rating_count(), 300u);
  EXPECT_FALSE(cache.video_rating("v0"));
  // A bound of 0 switches trimming off for that write, so the 300 ratings grow to 305. The next
  // write, with the default bound, makes 306 and trims back to 300 in one go.
  for (int i = 0; i < 5; ++i) cache.remember_video_rating("w" + std::to_string(i), "none", 0);
  EXPECT_EQ(cache.video_rating_count(), 305u);
  cache.remember_video_rating("z", "dislike", nullptr);  // an unreadable bound is 300
  EXPECT_EQ(cache.video_rating_count(), 300u);
}

TEST(ChannelSubscriptionCache, ResetForgetsTheAccountAndItsStoredSnapshot) {
  MemoryStore store;
  store.snapshot = {{"subscriptions", {{CHANNEL_A, "sub-a"}}}, {"synced_at", "then"}};
  ChannelSubscriptionCache cache(&store);
  cache.load_snapshot();
  cache.remember_item_channel("video:x", CHANNEL_A);
  cache.remember_video_rating("x", "like");
  ASSERT_TRUE(cache.begin_item_channel_lookup("video:x"));
  // A second lookup for the same key is refused while the first is still marked as running. The
  // reset below clears that mark.
  EXPECT_FALSE(cache.begin_item_channel_lookup("video:x"));
  int called = 0;
  // Neither reset runs this callback, as the count of 0 at the end shows.
  cache.queue_sync_callback([&] { ++called; });

  // Sign-in: memory emptied; the stored list stays but is no longer complete.
  cache.reset();
  EXPECT_EQ(store.calls, std::vector<std::string>{"mark incomplete"});
  EXPECT_EQ(cache.subscription_count(), 0u);
  EXPECT_FALSE(cache.loaded());
  EXPECT_FALSE(cache.item_channel("video:x"));
  EXPECT_FALSE(cache.item_channel_lookup_running("video:x"));
  // Ratings outlive a sign-in reset, unlike the subscriptions and the item channels.
  EXPECT_EQ(cache.video_rating("x"), "like");
  // A new cache on the same store stands for the next program start: it finds the emptied
  // `synced_at` and does not count as loaded.
  ChannelSubscriptionCache next_start(&store);
  next_start.load_snapshot();
  EXPECT_FALSE(next_start.loaded());

  // Sign-out: the stored snapshot is emptied too.
  cache.reset(true);
  EXPECT_EQ(store.calls.back(), "replace incomplete");
  ChannelSubscriptionCache after_sign_out(&store);
  after_sign_out.load_snapshot();
  EXPECT_EQ(after_sign_out.subscription_count(), 0u);
  EXPECT_EQ(called, 0);
}

TEST(ChannelSubscriptionCache, ASyncResultArrivingAfterAResetIsDropped) {
  MemoryStore store;
  ChannelSubscriptionCache cache(&store, [] { return 7.0; });
  // The returned value identifies this sync. A reset makes it stale, and apply_sync_result() then
  // returns false and writes nothing, so one account's list cannot land in the next one's.
  const auto before = cache.begin_sync();
  EXPECT_TRUE(cache.loading());
  cache.reset(true);  // the previous account signs out while its sync runs
  // The reset itself wrote to the store; clearing the record makes a later entry the work of the
  // stale result.
  store.calls.clear();
  EXPECT_FALSE(cache.apply_sync_result(before, true, {{CHANNEL_A, "old-account"}}, true));
  EXPECT_EQ(cache.subscription_count(), 0u);
  EXPECT_FALSE(cache.loaded());
  EXPECT_TRUE(store.calls.empty());

  const auto current = cache.begin_sync();
  std::vector<int> order;
  cache.queue_sync_callback([&] { order.push_back(1); });
  cache.queue_sync_callback([&] { order.push_back(2); });
  // The result is current, so it replaces the list, is stored as complete, and runs the waiting
  // callbacks in the order they were queued.
  EXPECT_TRUE(cache.apply_sync_result(current, true, {{CHANNEL_B, {{"subscription_id", "new"}}}}, true));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(cache.loaded());
  EXPECT_EQ(cache.loaded_at(), 7.0);
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_B), "new");
  EXPECT_EQ(store.calls, std::vector<std::string>{"replace complete"});

  // A failed sync keeps the list and marks the failure.
  const auto failing = cache.begin_sync();
  // True means that the result was current, not that the sync worked. The null record is not taken
  // as an empty list, so B stays.
  EXPECT_TRUE(cache.apply_sync_result(failing, false, Record(), false));
  EXPECT_TRUE(cache.sync_failed());
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_B), "new");
}

TEST(ChannelSubscriptionCache, SignInResetMarksTheDatabaseSnapshotIncomplete) {
  vt::test::TempAppData appdata;
  vt::persistence::DataManager data;
  // The same two resets against the real database, with the subscription stored in its bare text
  // form: the first empties `synced_at` and keeps the channel, the second empties the list.
  ASSERT_TRUE(data.replace_channel_subscriptions({{CHANNEL_A, "sub-a"}}, true));
  vt::app::DataManagerSubscriptionStore store(data);
  ChannelSubscriptionCache cache(&store);
  cache.load_snapshot();
  EXPECT_TRUE(cache.loaded());
  cache.reset();
  const Record stored = data.get_channel_subscriptions();
  EXPECT_EQ(stored["synced_at"], "");
  EXPECT_TRUE(stored["subscriptions"].contains(CHANNEL_A));
  cache.reset(true);
  EXPECT_TRUE(data.get_channel_subscriptions()["subscriptions"].empty());
}

}  // namespace
