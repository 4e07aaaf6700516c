// SPDX-License-Identifier: MIT
// The refresh of the main window's subscription cache from the account's real listing, over
// the loopback Data API fake, with the posted results held until the test runs them.
#include "app/library/channel_subscription_sync.h"

#include <gtest/gtest.h>

#include "base/threads.h"
#include "services/library_test_support.h"
#include "support/fake_youtube_account.h"
#include "support/refused_threads.h"

namespace vt::app {
namespace {

using namespace std::chrono_literals;

/// The stored snapshot in memory, recording what the cache writes.
class SyncMemoryStore final : public SubscriptionSnapshotStore {
 public:
  // Returns an empty, incomplete snapshot whatever was written before, so what the cache holds in
  // these tests comes from a sync.
  Record get_channel_subscriptions() override {
    return {{"subscriptions", Record::object()}, {"synced_at", ""}};
  }
  bool replace_channel_subscriptions(const Record& subscriptions, bool complete) override {
    stored = subscriptions;
    calls.push_back(complete ? "replace complete" : "replace incomplete");
    return true;
  }
  bool mark_channel_subscriptions_incomplete() override {
    calls.push_back("mark incomplete");
    return true;
  }
  // The last list written, kept so that a test can look at single fields of the stored rows.
  Record stored;
  std::vector<std::string> calls;
};

// The listing runs on a worker, and its result waits in the dispatcher until settle runs it.
// Between the two a test can reset the cache, close the window or start another sync.
class ChannelSubscriptionSyncTest : public test::LibraryApiTest {
 protected:
  void SetUp() override {
    LibraryApiTest::SetUp();
    signed_in_ = service();
    sync_->attach(&cache_, [this] { return alive_; });
  }
  /// Lets the worker finish and runs what it posted.
  void settle() {
    // The wait comes first because the worker posts its result before it ends; running the queue
    // earlier could find it empty.
    ASSERT_TRUE(wait_for_spawned_threads(30s));
    dispatcher_->run_pending();
  }
  // Counts requests, not syncs: a listing of several pages adds one for each page.
  std::size_t listings() const { return count("GET", "subscriptions"); }

  SyncMemoryStore store_;
  // Built on the address of store_, so it must stay declared after it. The fixed clock keeps load
  // times independent of real time.
  ChannelSubscriptionCache cache_{&store_, [] { return 1.0; }};
  std::shared_ptr<QueueDispatcher> dispatcher_ = std::make_shared<QueueDispatcher>();
  std::shared_ptr<const services::ApiService> signed_in_;
  bool alive_ = true;
  // Both lambdas read signed_in_ when they are called, so a test signs out just by clearing that
  // member. The lister is left empty, and the listings then go to the fake API, where they are
  // counted.
  std::shared_ptr<ChannelSubscriptionSync> sync_ = std::make_shared<ChannelSubscriptionSync>(
      [this] { return signed_in_; }, dispatcher_, ChannelSubscriptionSync::Lister(),
      [this] { return signed_in_ != nullptr; });
};

TEST_F(ChannelSubscriptionSyncTest, ASyncReadsEveryPageIntoTheCacheAndTheSnapshot) {
  // More than two pages' worth: at 50 to a page, 120 subscriptions take three requests, 50, 50 and
  // 20.
  account_.add_subscriptions(120);
  sync_->sync_channel_subscriptions_async(true);
  // The loading mark is set inside the call, not when the worker gets going; this is what lets a
  // second call see that a sync is under way.
  EXPECT_TRUE(cache_.loading());
  settle();
  EXPECT_FALSE(cache_.loading());
  EXPECT_TRUE(cache_.loaded());
  EXPECT_EQ(cache_.subscription_count(), 120u);
  EXPECT_EQ(cache_.subscription_state("UCchannel000000000000119"), "subscribed");
  EXPECT_EQ(cache_.subscription_state("UCnotSubscribed000000000"), "not_subscribed");
  EXPECT_EQ(listings(), 3u);
  // One write for the whole listing, not one per page, so the store never holds part of it marked
  // as complete.
  EXPECT_EQ(store_.calls, (std::vector<std::string>{"replace complete"}));
  EXPECT_EQ(store_.stored.size(), 120u);
  EXPECT_EQ(store_.stored["UCchannel000000000000007"]["title"], "Channel 7");
}

TEST_F(ChannelSubscriptionSyncTest, OneSyncAtATimeAndNoneForAListHeldWhole) {
  account_.add_subscriptions(3);
  sync_->sync_channel_subscriptions_async(true);
  // The first result is still held in the queue, so the cache is loading and even a forced sync
  // starts no second listing.
  sync_->sync_channel_subscriptions_async(true);
  settle();
  EXPECT_EQ(listings(), 1u) << "the second waited for the first";

  // Without force, a complete list is enough and nothing is requested; the forced call after it
  // reads the account again.
  sync_->sync_channel_subscriptions_async(false);
  settle();
  EXPECT_EQ(listings(), 1u) << "the complete list is held";
  sync_->sync_channel_subscriptions_async(true);
  settle();
  EXPECT_EQ(listings(), 2u);
}

TEST_F(ChannelSubscriptionSyncTest, NothingStartsWhileSignedOut) {
  signed_in_ = nullptr;
  sync_->sync_channel_subscriptions_async(true);
  // The loading mark must stay off, as no result would come to clear it.
  EXPECT_FALSE(cache_.loading());
  settle();
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(ChannelSubscriptionSyncTest, AFailedSyncKeepsWhatTheCacheHeld) {
  account_.add_subscriptions(3);
  sync_->sync_channel_subscriptions_async(true);
  settle();
  account_.fail("GET", "subscriptions", 2, test::quota_exceeded());
  sync_->sync_channel_subscriptions_async(true);
  settle();
  EXPECT_TRUE(cache_.sync_failed());
  // The list from the first sync still counts as complete; the failure is recorded beside it and
  // does not replace it.
  EXPECT_TRUE(cache_.loaded());
  EXPECT_EQ(cache_.subscription_count(), 3u);
  EXPECT_EQ(store_.calls, (std::vector<std::string>{"replace complete"})) << "the snapshot is not touched";
}

TEST_F(ChannelSubscriptionSyncTest, AListingThatStoppedShortIsKeptAsIncomplete) {
  // The page carries a nextPageToken, which promises more, so the one channel read cannot pass for
  // the whole list.
  api_.route(
      "GET", "subscriptions",
      {test::FakeResponse(200, R"({"kind": "youtube#subscriptionListResponse", "nextPageToken": "CAUQAA",
                 "items": [{"id": "sub1", "snippet": {"title": "One",
                   "resourceId": {"kind": "youtube#channel", "channelId": "UCrepeatingChannel000000"}}}]})")});
  sync_->sync_channel_subscriptions_async(true);
  settle();
  EXPECT_EQ(cache_.subscription_count(), 1u);
  // A third outcome between success and failure: the rows are kept and stored, but absence from
  // them proves nothing.
  EXPECT_FALSE(cache_.loaded());
  EXPECT_FALSE(cache_.sync_failed());
  EXPECT_EQ(store_.calls, (std::vector<std::string>{"replace incomplete"}));
}

TEST_F(ChannelSubscriptionSyncTest, AResultForAnotherAccountOrAClosedWindowIsDropped) {
  account_.add_subscriptions(3);
  sync_->sync_channel_subscriptions_async(true);
  cache_.reset();  // signed in again meanwhile
  settle();
  EXPECT_EQ(cache_.subscription_count(), 0u);
  EXPECT_FALSE(cache_.loaded());
  // This write comes from the reset; the stale result added none.
  EXPECT_EQ(store_.calls, (std::vector<std::string>{"mark incomplete"}));

  sync_->sync_channel_subscriptions_async(true);
  // The sync asks this through the predicate given to attach, so a result that arrives after the
  // window closed touches neither cache nor store.
  alive_ = false;
  settle();
  EXPECT_EQ(cache_.subscription_count(), 0u);
  EXPECT_EQ(store_.calls.size(), 1u);
}

TEST_F(ChannelSubscriptionSyncTest, WaitingCallbacksRunOnceAfterTheSyncOrArePostedForAListHeldWhole) {
  account_.add_subscriptions(2);
  std::vector<std::string> ran;
  sync_->sync_channel_subscriptions_async(true, [&] { ran.push_back("first"); });
  // Joins the running sync: no second listing, and its callback runs after the first one's.
  sync_->sync_channel_subscriptions_async(true, [&] { ran.push_back("joined"); });
  settle();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "joined"}));
  EXPECT_EQ(listings(), 1u);

  sync_->sync_channel_subscriptions_async(false, [&] { ran.push_back("held"); });
  // The callback is posted even though the list is already held, so callers can count on it
  // running after the call returns in both cases.
  EXPECT_EQ(ran.size(), 2u) << "never inside the call";
  settle();
  EXPECT_EQ(ran.back(), "held");
  EXPECT_EQ(listings(), 1u);

  // Signed out: the callback waits, and a reset drops it unrun.
  signed_in_ = nullptr;
  cache_.reset();
  sync_->sync_channel_subscriptions_async(true, [&] { ran.push_back("dropped"); });
  settle();
  cache_.reset();
  signed_in_ = service();
  sync_->sync_channel_subscriptions_async(true);
  settle();
  // The three are "first", "joined" and "held". The later successful sync did not revive the
  // callback that the reset dropped.
  EXPECT_EQ(ran.size(), 3u);
}

// A sync whose thread cannot start ends as a failed one after the call: the cache stops loading,
// the waiting callback runs, and the next sync reads the account.
TEST_F(ChannelSubscriptionSyncTest, ASyncWhoseThreadCannotStartFailsAndLetsTheNextOneRun) {
  account_.add_subscriptions(2);
  std::vector<std::string> ran;
  {
    // Limited to this block, so that the sync at the end of the test can start its thread again.
    test::RefusedThreadStarts refused;
    sync_->sync_channel_subscriptions_async(true, [&] { ran.push_back("waiting"); });
  }
  EXPECT_TRUE(ran.empty()) << "never inside the call";
  // No worker was started, so there is none to wait for: the failure itself is already in the
  // queue.
  dispatcher_->run_pending();
  EXPECT_EQ(ran, std::vector<std::string>{"waiting"});
  EXPECT_FALSE(cache_.loading());
  EXPECT_FALSE(cache_.loaded());
  EXPECT_EQ(listings(), 0u);

  sync_->sync_channel_subscriptions_async(true, [&] { ran.push_back("next"); });
  settle();
  EXPECT_EQ(ran.back(), "next");
  EXPECT_TRUE(cache_.loaded());
  EXPECT_EQ(listings(), 1u);
}

}  // namespace
}  // namespace vt::app
