// SPDX-License-Identifier: MIT
// Video ratings: which rows can be rated, the read-then-write rule against what the account
// reports and what the run's cache knows, the "already" answer of a cache hit without a request,
// and the bounded cache the outcomes fill (the 301st video evicts the oldest).
#include "app/library/rating_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/library/channel_subscription_cache.h"
#include "app/library/rating_actions.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "support/refused_threads.h"
#include "utils/youtube_errors.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
namespace app = vt::app;

// A row without a type is accepted as a video, but a type that is present and null is refused like
// a wrong one, so absent and null are not interchangeable. An empty id gets a message key of its
// own.
TEST(RatingActions, TargetsAndMessageKeys) {
  EXPECT_TRUE(app::resolve_rating_target({{"id", "abc"}}).ok());
  EXPECT_EQ(app::resolve_rating_target({{"id", "abc"}, {"type", "playlist"}}).error_key,
            "interaction_failed_invalid");
  EXPECT_EQ(app::resolve_rating_target({{"id", "abc"}, {"type", nullptr}}).error_key,
            "interaction_failed_invalid");
  EXPECT_EQ(app::resolve_rating_target({{"id", ""}, {"type", "video"}}).error_key,
            "cannot_play_missing_info");
  EXPECT_EQ(app::rating_success_message_key("like"), "interaction_liked");
  EXPECT_EQ(app::rating_unchanged_message_key("none"), "interaction_rating_already_removed");
  // A rating the key functions do not know, such as "love" or an empty string, falls back to the
  // neutral "interaction_done" in both of them.
  EXPECT_EQ(app::rating_success_message_key("love"), "interaction_done");
  EXPECT_EQ(app::rating_unchanged_message_key(""), "interaction_done");
  EXPECT_FALSE(app::rating_requires_request("like", "like"));
  // nullopt means the current rating is not known, while "none" means it is known that there is
  // none. Wanting "none" with nothing known therefore still needs a request.
  EXPECT_TRUE(app::rating_requires_request(std::nullopt, "none"));
  EXPECT_TRUE(app::rating_requires_request("dislike", "like"));
}

// The mutex is there because read and write run on a worker thread. The tests look at the calls
// without it, so they do that only once an outcome has been shown or the spawned threads have
// ended.
struct FakeRequests final : app::RatingRequests {
  std::mutex mutex;
  // One entry per request in the order made, "read v" or "write v like", so a comparison checks
  // order and absence as well as content.
  std::vector<std::string> calls;
  Record read_answer = Record{{"ok", true}, {"rating", "none"}};
  Record write_answer = Record{{"ok", true}};
  bool signed_in = true;
  /// A handle the fake requests never use: only whether there is one counts.
  Service signed_in_service() override {
    static const int token = 0;
    // This is the aliasing constructor of shared_ptr: it shares ownership with an empty pointer
    // and stores the given address. The result compares unequal to null yet owns nothing, so no
    // deleter runs. The address must not be dereferenced, as an int lies behind it.
    return signed_in ? Service(std::shared_ptr<const int>(),
                               reinterpret_cast<const vt::services::ApiService*>(&token))
                     : nullptr;
  }
  Record read(const std::string& id, const Service&) override {
    const std::lock_guard lock(mutex);
    calls.push_back("read " + id);
    return read_answer;
  }
  Record write(const std::string& id, const Service&, const std::string& rating) override {
    const std::lock_guard lock(mutex);
    calls.push_back("write " + id + " " + rating);
    return write_answer;
  }
};

struct FakeRatingWindow final : app::RatingWindow {
  // Held by pointer so that a test can put an empty cache in its place without building a new
  // window. The null argument means there is no snapshot store behind it.
  std::unique_ptr<app::ChannelSubscriptionCache> cache =
      std::make_unique<app::ChannelSubscriptionCache>(nullptr);
  std::vector<std::string> spoken;
  std::vector<std::string> status;
  bool is_alive() const override { return true; }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_status(const std::string& text) override { status.push_back(text); }
  std::optional<std::string> cached_rating(const std::string& id) override { return cache->video_rating(id); }
  void remember_rating(const std::string& id, const std::string& rating) override {
    cache->remember_video_rating(id, rating);
  }
};

class RatingControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { controller->attach(window); }
  void TearDown() override { EXPECT_TRUE(vt::wait_for_spawned_threads(10s)); }

  /// Rates and waits for the outcome; what was spoken.
  std::vector<std::string> rate(const Record& item, const std::string& rating) {
    // All three records are emptied before the call, not after it, because a cache hit answers
    // inside rate(). A status left from an earlier rating would also end the wait below at once.
    window->spoken.clear();
    window->status.clear();
    requests->calls.clear();
    controller->rate(item, rating);
    // The outcome is delivered through the dispatcher, so this thread has to pump it. The wait
    // ends at the first status text; "Working" is only spoken and does not end it early. With 1000
    // rounds of 5 ms it gives up after about five seconds and returns what was spoken so far.
    for (int i = 0; i < 1000 && window->status.empty(); ++i) {
      dispatcher->run_pending();
      if (window->status.empty()) std::this_thread::sleep_for(5ms);
    }
    return window->spoken;
  }

  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<FakeRatingWindow> window = std::make_shared<FakeRatingWindow>();
  std::shared_ptr<FakeRequests> requests = std::make_shared<FakeRequests>();
  std::shared_ptr<app::VideoRatingController> controller =
      std::make_shared<app::VideoRatingController>(requests, dispatcher);
};

// What the account reports, what the cache knows and what the write answers, against the
// requests made, what is said and what the cache holds afterwards.
TEST_F(RatingControllerTest, ReadsThenWritesOnlyWhatDiffers) {
  struct Case {
    const char* name;
    // nullopt leaves the video out of the cache before the rating; in cached_after it means the
    // video must still be missing afterwards.
    std::optional<std::string> cached;
    Record read;
    Record write;
    std::vector<std::string> calls;
    std::string said;
    std::optional<std::string> cached_after;
  };
  const Record read_none = {{"ok", true}, {"rating", "none"}};
  const Record read_like = {{"ok", true}, {"rating", "like"}};
  const Record read_failed = {{"ok", false}, {"reason", "forbidden"}, {"status", 403}};
  const Record write_ok = {{"ok", true}};
  const Record write_failed = {{"ok", false}, {"reason", "quotaExceeded"}, {"status", 403}};
  // Each case asks for "like" on "v". A failed read is final only when the cache knows nothing:
  // with "dislike" cached, that value takes the place of the answer, differs from "like", and the
  // write goes out. After a failed write the cache keeps "dislike", although the read had reported
  // "none".
  const Case cases[] = {
      {"changed",
       std::nullopt,
       read_none,
       write_ok,
       {"read v", "write v like"},
       _("interaction_liked"),
       "like"},
      {"account has it",
       std::nullopt,
       read_like,
       write_ok,
       {"read v"},
       _("interaction_already_liked"),
       "like"},
      {"read failed, unknown video",
       std::nullopt,
       read_failed,
       write_ok,
       {"read v"},
       vt::youtube_interaction_error_message("forbidden", 403),
       std::nullopt},
      {"read failed, cache knew another",
       "dislike",
       read_failed,
       write_ok,
       {"read v", "write v like"},
       _("interaction_liked"),
       "like"},
      {"write failed",
       "dislike",
       read_none,
       write_failed,
       {"read v", "write v like"},
       vt::youtube_interaction_error_message("quotaExceeded", 403),
       "dislike"},
  };
  for (const Case& c : cases) {
    // The first case leaves "v" remembered as "like". Without a new cache the second would be
    // answered from it and make no request.
    window->cache = std::make_unique<app::ChannelSubscriptionCache>(nullptr);
    if (c.cached) window->cache->remember_video_rating("v", *c.cached);
    requests->read_answer = c.read;
    requests->write_answer = c.write;
    const std::vector<std::string> spoken = rate({{"id", "v"}}, "like");
    EXPECT_EQ(requests->calls, c.calls) << c.name;
    EXPECT_EQ(spoken, (std::vector<std::string>{_("interaction_working"), c.said})) << c.name;
    // The status line gets the outcome alone, while speech gets "Working" before it.
    EXPECT_EQ(window->status, std::vector<std::string>{c.said}) << c.name;
    EXPECT_EQ(window->cache->video_rating("v"), c.cached_after) << c.name;
  }
}

TEST_F(RatingControllerTest, ACacheHitAnswersAtOnceAndRefusalsAskNothing) {
  (void)rate({{"id", "v"}}, "like");
  // The first rating filled the cache, so this one says a single text, without "Working" before
  // it.
  EXPECT_EQ(rate({{"id", "v"}}, "like"), std::vector<std::string>{_("interaction_already_liked")});
  EXPECT_TRUE(requests->calls.empty());
  EXPECT_EQ(window->status, std::vector<std::string>{_("interaction_already_liked")});

  controller->rate({{"id", "p"}, {"type", "playlist"}}, "like");
  EXPECT_EQ(window->spoken.back(), _("interaction_failed_invalid"));
  requests->signed_in = false;
  controller->rate({{"id", "w"}}, "dislike");
  // A worker asks again (it would wait for a token's refresh) before the refusal is said.
  ASSERT_TRUE(vt::wait_for_spawned_threads(10s));
  dispatcher->run_pending();
  EXPECT_EQ(window->spoken.back(), _("interaction_login_required"));
  // The calls were last emptied by the second rating, so this covers the playlist and the
  // signed-out attempt as well.
  EXPECT_TRUE(requests->calls.empty());
  EXPECT_EQ(dispatcher->pending(), 0u);
}

// No thread left for the request: the rating ends as a failed one, said and shown after
// "Working", nothing is written or remembered, and the same rating asked again runs.
TEST_F(RatingControllerTest, ARefusedRatingStartSaysItsFailure) {
  {
    // The inner scope ends the refusal before the rating at the end of the test, which needs a
    // real worker.
    vt::test::RefusedThreadStarts refused;
    controller->rate({{"id", "v"}}, "like");
  }
  const std::string failed = vt::youtube_interaction_error_message("unknown", Record());
  // The dispatcher has not been run here: the failure is said within rate() itself, and the
  // pending count below shows that nothing was queued for later.
  EXPECT_EQ(window->spoken, (std::vector<std::string>{_("interaction_working"), failed}));
  EXPECT_EQ(window->status, std::vector<std::string>{failed});
  EXPECT_TRUE(requests->calls.empty());
  EXPECT_EQ(window->cache->video_rating("v"), std::nullopt);
  EXPECT_EQ(dispatcher->pending(), 0u);

  // Had the failed attempt been remembered as "like", this would say "already liked" and make no
  // request.
  EXPECT_EQ(rate({{"id", "v"}}, "like"),
            (std::vector<std::string>{_("interaction_working"), _("interaction_liked")}));
}

TEST_F(RatingControllerTest, The301stRatedVideoEvictsTheOldest) {
  // Fills the cache to its limit with v0 to v299, without requests. Rating "new" then makes 301
  // entries, so v0 has to go, v1 stays, and the count is 300 again.
  for (int i = 0; i < 300; ++i) window->cache->remember_video_rating("v" + std::to_string(i), "like");
  (void)rate({{"id", "new"}}, "like");
  EXPECT_EQ(window->cache->video_rating_count(), 300u);
  EXPECT_EQ(window->cache->video_rating("v0"), std::nullopt);
  EXPECT_EQ(window->cache->video_rating("v1"), "like");
  EXPECT_EQ(window->cache->video_rating("new"), "like");
}

}  // namespace
