// SPDX-License-Identifier: MIT
#include "app/library/channel_subscription_cache.h"

#include <gtest/gtest.h>

#include "persistence/data_manager.h"
#include "support/temp_env.h"

namespace {

using vt::Record;
using vt::app::ChannelSubscriptionCache;

/// A stored snapshot in memory, recording what the cache writes.
class MemoryStore final : public vt::app::SubscriptionSnapshotStore {
 public:
  // Starts as an empty list with an empty synced_at, the mark of an incomplete snapshot, so a
  // cache that loads it is not considered loaded.
  Record snapshot = {{"subscriptions", Record::object()}, {"synced_at", ""}};
  // Whole-snapshot writes in call order. Single-channel writes go to upserts instead, so a test
  // can compare either list exactly.
  std::vector<std::string> calls;
  Record get_channel_subscriptions() override { return snapshot; }
  // Turns the complete flag into a synced_at value, "now" or empty, so that a second cache built
  // on this store reads back what the first one left, as after a restart.
  bool replace_channel_subscriptions(const Record& subscriptions, bool complete) override {
    calls.push_back(complete ? "replace complete" : "replace incomplete");
    snapshot = {{"subscriptions", subscriptions}, {"synced_at", complete ? "now" : ""}};
    return true;
  }
  // Clears only the sync time and leaves the subscriptions in place, which is the difference from
  // replacing the snapshot with an empty one.
  bool mark_channel_subscriptions_incomplete() override {
    calls.push_back("mark incomplete");
    snapshot["synced_at"] = "";
    return true;
  }
  std::vector<std::string> upserts;
  // Joins the channel id, subscription id and title with spaces, so one string comparison checks
  // all three. The last argument is ignored and the snapshot does not change.
  bool upsert_channel_subscription(const Record& channel, const Record& subscription, const Record& title,
                                   const Record&) override {
    upserts.push_back(channel.get<std::string>() + " " + subscription.get<std::string>() + " " +
                      title.get<std::string>());
    return true;
  }
};

constexpr const char* CHANNEL_A = "UCaaaaaaaaaa01";
constexpr const char* CHANNEL_B = "UCbbbbbbbbbb02";

TEST(ChannelSubscriptionCache, LoadsTheStoredSnapshot) {
  MemoryStore store;
  // Two of these six rows survive. The first has the object form; the second has a padded key and
  // a bare string, and both of its parts are trimmed. The others fall out for a short id, a prefix
  // other than UC, a blank subscription id and a missing one.
  store.snapshot = {{"subscriptions",
                     {{CHANNEL_A, {{"subscription_id", "sub-a"}, {"title", "A"}}},
                      {std::string(" ") + CHANNEL_B + " ", " sub-b "},
                      {"UCshort", {{"subscription_id", "x"}}},
                      {"XXcccccccccc03", {{"subscription_id", "x"}}},
                      {"UCdddddddddd04", {{"subscription_id", "  "}}},
                      {"UCeeeeeeeeee05", Record::object()}}},
                    {"synced_at", ""}};
  // The clock is passed in so that load times are exact. The 42 must not show up here, because an
  // incomplete snapshot leaves loaded_at at 0.
  ChannelSubscriptionCache cache(&store, [] { return 42.0; });
  cache.load_snapshot();
  EXPECT_EQ(cache.subscription_count(), 2u);
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_B), "sub-b");
  EXPECT_FALSE(cache.loaded());
  EXPECT_EQ(cache.loaded_at(), 0);
  // An incomplete list can prove that a channel is subscribed but not that it isn't, so a channel
  // it lacks is "unknown".
  EXPECT_EQ(cache.subscription_state(CHANNEL_A), "subscribed");
  EXPECT_EQ(cache.subscription_state("UCffffffffff06"), "unknown");

  MemoryStore complete;
  // Any text here would do to mark the list complete. loaded_at then comes from the clock, 42, and
  // not from this stored time; with a complete list, absence means "not_subscribed".
  complete.snapshot["synced_at"] = "2026-01-01 10:00:00";
  ChannelSubscriptionCache loaded(&complete, [] { return 42.0; });
  loaded.load_snapshot();
  EXPECT_TRUE(loaded.loaded());
  EXPECT_EQ(loaded.loaded_at(), 42.0);
  EXPECT_EQ(loaded.subscription_state(CHANNEL_A), "not_subscribed");

  // A cache may have no store at all: loading and resetting must then work in memory alone, and
  // the list never counts as loaded.
  ChannelSubscriptionCache without_store(nullptr);
  without_store.load_snapshot();
  without_store.reset(true);
  EXPECT_FALSE(without_store.loaded());
}

TEST(ChannelSubscriptionCache, RememberAndForgetCheckTheChannelId) {
  ChannelSubscriptionCache cache(nullptr);
  EXPECT_TRUE(cache.remember_channel_subscription(CHANNEL_A, "one", "Title"));
  // Remembering a known channel replaces its id and adds no second entry, which is why the count
  // further down is 1.
  EXPECT_TRUE(cache.remember_channel_subscription(CHANNEL_A, "two"));
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_A), "two");
  // Refused input reports false and stores nothing: first a channel id that is too short, then a
  // valid one with a null subscription id.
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
  // Fills the map exactly to its bound of 300, with video:0 as the oldest entry and nothing
  // evicted yet.
  for (int i = 0; i < 300; ++i) cache.remember_item_channel("video:" + std::to_string(i), CHANNEL_A);
  cache.remember_item_channel("video:0", CHANNEL_B);  // rewriting makes it the newest
  // The 301st key pushes one out. Because video:0 was just rewritten, video:1 is now the oldest
  // and goes instead.
  cache.remember_item_channel("video:300", CHANNEL_A);
  EXPECT_EQ(cache.item_channel_count(), 300u);
  EXPECT_EQ(cache.item_channel("video:0"), CHANNEL_B);
  EXPECT_FALSE(cache.item_channel("video:1"));
  // An empty key is ignored; had it been stored, the count would still be 300 but a real entry
  // would be gone.
  cache.remember_item_channel("", CHANNEL_A);
  EXPECT_EQ(cache.item_channel_count(), 300u);

  // Ratings share the default bound: v0 to v300 are 301 writes, so the first one, v0, is evicted.
  for (int i = 0; i < 301; ++i) cache.remember_video_rating("v" + std::to_string(i), "like");
  EXPECT_EQ(cache.video_rating_count(), 300u);
  EXPECT_FALSE(cache.video_rating("v0"));
  // A bound of 0 means no trimming, so five more entries give 305 and not an empty map.
  for (int i = 0; i < 5; ++i) cache.remember_video_rating("w" + std::to_string(i), "none", 0);
  EXPECT_EQ(cache.video_rating_count(), 305u);
  cache.remember_video_rating("z", "dislike", nullptr);  // an unreadable bound is 300
  // The write made 306 entries, so six had to go at once: trimming continues until the bound is
  // met and does not stop after one eviction.
  EXPECT_EQ(cache.video_rating_count(), 300u);
}

TEST(ChannelSubscriptionCache, ResetForgetsTheAccountAndItsStoredSnapshot) {
  MemoryStore store;
  store.snapshot = {{"subscriptions", {{CHANNEL_A, "sub-a"}}}, {"synced_at", "then"}};
  ChannelSubscriptionCache cache(&store);
  cache.load_snapshot();
  cache.remember_item_channel("video:x", CHANNEL_A);
  cache.remember_video_rating("x", "like");
  // The first caller claims the lookup for this key and a second is turned away while it runs. The
  // reset below has to release the claim, or the key could not be looked up again.
  ASSERT_TRUE(cache.begin_item_channel_lookup("video:x"));
  EXPECT_FALSE(cache.begin_item_channel_lookup("video:x"));
  // Stays 0 to the end of the test: a reset drops waiting callbacks without running them.
  int called = 0;
  cache.queue_sync_callback([&] { ++called; });

  // Sign-in: memory emptied; the stored list stays but is no longer complete.
  cache.reset();
  EXPECT_EQ(store.calls, std::vector<std::string>{"mark incomplete"});
  EXPECT_EQ(cache.subscription_count(), 0u);
  EXPECT_FALSE(cache.loaded());
  EXPECT_FALSE(cache.item_channel("video:x"));
  EXPECT_FALSE(cache.item_channel_lookup_running("video:x"));
  // Ratings outlive a plain reset, unlike the item channels and running lookups checked above.
  EXPECT_EQ(cache.video_rating("x"), "like");
  // A second cache on the same store plays the next program start. It finds the list but no sync
  // time, so it does not take the list as complete.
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
  // The value ties a result to the cache as it was when the sync began. A reset in between makes
  // it stale, and apply_sync_result then refuses the result.
  const auto before = cache.begin_sync();
  EXPECT_TRUE(cache.loading());
  cache.reset(true);  // the previous account signs out while its sync runs
  // The reset itself wrote to the store. Clearing that record lets the check below show that the
  // dropped result wrote nothing.
  store.calls.clear();
  EXPECT_FALSE(cache.apply_sync_result(before, true, {{CHANNEL_A, "old-account"}}, true));
  EXPECT_EQ(cache.subscription_count(), 0u);
  EXPECT_FALSE(cache.loaded());
  EXPECT_TRUE(store.calls.empty());

  const auto current = cache.begin_sync();
  std::vector<int> order;
  // Callbacks run in the order they were queued and before apply_sync_result returns, since the
  // order is checked right after it.
  cache.queue_sync_callback([&] { order.push_back(1); });
  cache.queue_sync_callback([&] { order.push_back(2); });
  EXPECT_TRUE(cache.apply_sync_result(current, true, {{CHANNEL_B, {{"subscription_id", "new"}}}}, true));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(cache.loaded());
  EXPECT_EQ(cache.loaded_at(), 7.0);
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_B), "new");
  EXPECT_EQ(store.calls, std::vector<std::string>{"replace complete"});

  // A failed sync keeps the list and marks the failure.
  const auto failing = cache.begin_sync();
  // True means that the result belonged to the current sync and was taken in, not that the sync
  // succeeded; sync_failed tells that.
  EXPECT_TRUE(cache.apply_sync_result(failing, false, Record(), false));
  EXPECT_TRUE(cache.sync_failed());
  EXPECT_EQ(cache.subscription_id_for(CHANNEL_B), "new");
}

TEST(ChannelSubscriptionCache, SignInResetMarksTheDatabaseSnapshotIncomplete) {
  // Declared before the data manager, so it exists when that is built and is destroyed after it.
  vt::test::TempAppData appdata;
  vt::persistence::DataManager data;
  ASSERT_TRUE(data.replace_channel_subscriptions({{CHANNEL_A, "sub-a"}}, true));
  vt::app::DataManagerSubscriptionStore store(data);
  ChannelSubscriptionCache cache(&store);
  cache.load_snapshot();
  EXPECT_TRUE(cache.loaded());
  cache.reset();
  const Record stored = data.get_channel_subscriptions();
  // The real database keeps the same rule as the memory store: a plain reset clears the sync time
  // and keeps the rows, and only reset(true) empties them.
  EXPECT_EQ(stored["synced_at"], "");
  EXPECT_TRUE(stored["subscriptions"].contains(CHANNEL_A));
  cache.reset(true);
  EXPECT_TRUE(data.get_channel_subscriptions()["subscriptions"].empty());
}

}  // namespace

namespace {

using vt::app::item_channel_cache_key;
using vt::app::subscription_error_key;
using vt::app::subscription_menu_label_key;

// Ten characters, a length the cache accepts, while the seven of "UCshort" above are too few.
constexpr const char* CHANNEL = "UCabcdefgh";

TEST(SubscriptionRules, ItemKeysAreForVideosAndPlaylistsOnly) {
  struct Case {
    Record item;
    std::optional<std::string> key;
  };
  // Ids are trimmed before the type prefix is added, and a blank one gives no key. A channel row
  // gets none even with a valid id.
  const Case cases[] = {
      {{{"id", " abc "}}, "video:abc"},  // no type counts as a video
      {{{"type", "playlist"}, {"id", "PL1"}}, "playlist:PL1"},
      {{{"type", "channel"}, {"id", CHANNEL}}, std::nullopt},
      {{{"type", "video"}, {"id", "  "}}, std::nullopt},
      {{{"type", nullptr}, {"id", "abc"}}, std::nullopt},  // a type that is present but none
  };
  for (const Case& c : cases) EXPECT_EQ(item_channel_cache_key(c.item), c.key) << c.item.dump();
}

TEST(SubscriptionRules, TheStateOfARowFollowsWhatIsKnownOfItsChannel) {
  ChannelSubscriptionCache cache(nullptr);
  // This channel is deliberately not among the subscriptions, so rows that reach it through the
  // map change from "unknown" to "not_subscribed" once the list is complete.
  cache.remember_item_channel("video:known", "UCfromTheItemMap0");
  ASSERT_TRUE(cache.remember_channel_subscription("UCsubscribed00", "sub-1"));
  struct Case {
    Record item;
    std::string incomplete;  // state before the list is complete
    std::string complete;    // and after
  };
  // The rows show where a state can come from: the record's own subscription id, which wins even
  // beside an unusable "@handle"; a trimmed channel_id; the item map when channel_id is malformed;
  // and a /channel/ address. A handle address names no channel id, so it stays "unknown".
  const Case cases[] = {
      {{{"type", "channel"}, {"id", "@handle"}, {"subscription_id", "own"}}, "subscribed", "subscribed"},
      {{{"id", "v1"}, {"channel_id", " UCsubscribed00 "}}, "subscribed", "subscribed"},
      {{{"id", "v1"}, {"channel_id", "UCnotInTheList"}}, "unknown", "not_subscribed"},
      {{{"id", "known"}, {"channel_id", "bad"}}, "unknown", "not_subscribed"},  // from the item map
      {{{"id", "v2"}}, "unknown", "unknown"},  // no channel known: unknown even with the list
      {{{"type", "channel"}, {"id", "bad"}, {"url", "https://www.youtube.com/channel/UCsubscribed00"}},
       "subscribed",
       "subscribed"},
      {{{"type", "channel"}, {"url", "https://www.youtube.com/@someone"}}, "unknown", "unknown"},
      {{{"type", "playlist"}, {"id", "known"}}, "unknown", "unknown"},  // another key
  };
  for (const Case& c : cases) EXPECT_EQ(cache.status_state(c.item), c.incomplete) << c.item.dump();
  ASSERT_TRUE(cache.apply_sync_result(cache.begin_sync(), true, Record{{"UCsubscribed00", "sub-1"}}, true));
  // Written again so that the "known" row has its channel whatever the sync did to the map.
  cache.remember_item_channel("video:known", "UCfromTheItemMap0");
  for (const Case& c : cases) EXPECT_EQ(cache.status_state(c.item), c.complete) << c.item.dump();
  // The label names the action on offer, the opposite of the current state.
  EXPECT_EQ(subscription_menu_label_key("subscribed"), "menu_unsubscribe_from_channel");
  EXPECT_EQ(subscription_menu_label_key("not_subscribed"), "menu_subscribe_to_channel");
  EXPECT_EQ(subscription_menu_label_key("unknown"), "subscription_options_loading");
}

TEST(SubscriptionRules, AFailureIsNamedByItsReasonThenItsNumericStatus) {
  struct Case {
    Record result;
    std::string_view key;
  };
  // A recognised reason beats the status, so a duplicate with 404 is not reported as "not found".
  // Reasons are trimmed; an unrecognised or empty one falls back to the status, where 403 and 404
  // have messages of their own and 429 does not.
  const Case cases[] = {
      {{{"reason", "subscriptionDuplicate"}, {"status", 404}}, "subscription_already_exists"},
      {{{"reason", " publisherNotFound "}}, "subscription_not_allowed"},
      {{{"reason", "somethingElse"}, {"status", 403}}, "subscription_not_allowed"},
      {{{"reason", ""}, {"status", 404}}, "subscription_not_found"},
      {{{"status", "403"}}, "subscription_failed"},  // a status as text is no status
      {{{"reason", "quotaExceeded"}, {"status", 429}}, "subscription_failed"},
      {Record(), "subscription_failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(subscription_error_key(c.result), c.key) << c.result.dump();
}

TEST(SubscriptionRules, TheActionTakesTheRecordsOwnIdBeforeTheCache) {
  ChannelSubscriptionCache cache(nullptr);
  ASSERT_TRUE(cache.remember_channel_subscription(CHANNEL, "from-cache"));
  Record own{{"id", CHANNEL}, {"subscription_id", "own"}};
  EXPECT_EQ(cache.resolve_action(own).subscription_id, "own");
  Record cached{{"id", CHANNEL}};
  // The record is passed as a modifiable object because a cache hit is written into it. A miss, as
  // for the unknown channel below, must leave it without the key.
  const auto action = cache.resolve_action(cached);
  EXPECT_EQ(action.action, "unsubscribe");
  EXPECT_EQ(cached["subscription_id"], "from-cache") << "the id found is kept in the record";
  Record unknown{{"id", "UCsomeoneElse00"}};
  EXPECT_EQ(cache.resolve_action(unknown).action, "subscribe");
  EXPECT_FALSE(unknown.contains("subscription_id"));
}

TEST(SubscriptionRules, ALibraryListingRecordsAndStoresEachChannelOnce) {
  MemoryStore store;
  ChannelSubscriptionCache cache(&store);
  // The first channel comes twice, and its later row wins with s2. That row's empty title gives
  // way to its "channel" text, "Again". The row without a subscription id and the one with a
  // handle are skipped.
  const std::vector<Record> page = {
      {{"type", "channel"}, {"id", "UCfirstChannel0"}, {"title", "First"}, {"subscription_id", "s1"}},
      {{"type", "channel"},
       {"id", "UCfirstChannel0"},
       {"title", ""},
       {"channel", "Again"},
       {"subscription_id", "s2"}},
      {{"type", "channel"}, {"id", "UCnoSubscription"}, {"title", "None"}},
      {{"type", "channel"}, {"id", "@handle"}, {"subscription_id", "s3"}},
  };
  EXPECT_TRUE(cache.record_listed_subscriptions(page));
  EXPECT_EQ(cache.subscription_id_for("UCfirstChannel0"), "s2");
  EXPECT_EQ(cache.subscription_count(), 1u);
  EXPECT_FALSE(cache.loaded()) << "a listing never marks the list complete";
  EXPECT_EQ(store.upserts, (std::vector<std::string>{"UCfirstChannel0 s2 Again"}));
  // A page from which nothing could be recorded returns false.
  EXPECT_FALSE(cache.record_listed_subscriptions({page[2]}));
}

}  // namespace
