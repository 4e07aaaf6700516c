// SPDX-License-Identifier: MIT
// Subscribing and unsubscribing from rows over the loopback Data API fake and the real searcher:
// what is spoken, what the fake receives, and what the cache and the stored snapshot keep.
#include "app/library/subscription_controller.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <algorithm>
#include <mutex>

#include "app/main_frame.h"
#include "app/wiring/application_ports.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/library_test_support.h"
#include "services/youtube/search.h"
#include "services/youtube/subscriptions.h"
#include "support/fake_youtube_account.h"
#include "support/gui_support.h"
#include "support/refused_threads.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/menus/media_context_menu.h"

namespace vt::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* SUBSCRIPTION_OWNER = "UCvideoOwner00000000000a";

/// The stored snapshot in memory, recording the row writes.
class ControllerMemoryStore final : public SubscriptionSnapshotStore {
 public:
  // The empty object gives the cache no stored subscriptions to start from, so a test decides by
  // itself what is known.
  Record get_channel_subscriptions() override { return Record::object(); }
  bool replace_channel_subscriptions(const Record&, bool complete) override {
    // Only the completeness is recorded, not the subscriptions that were handed over.
    calls.push_back(complete ? "replace complete" : "replace incomplete");
    return true;
  }
  bool mark_channel_subscriptions_incomplete() override {
    calls.push_back("mark incomplete");
    return true;
  }
  bool upsert_channel_subscription(const Record& channel, const Record& subscription, const Record& title,
                                   const Record&) override {
    calls.push_back("upsert " + channel.get<std::string>() + " " + subscription.get<std::string>() + " " +
                    title.get<std::string>());
    return true;
  }
  bool remove_channel_subscription(const Record& channel) override {
    calls.push_back("remove " + channel.get<std::string>());
    return true;
  }
  bool update_video_channel_id(const Record& video, const Record& channel) override {
    calls.push_back("video " + video.get<std::string>() + " " + channel.get<std::string>());
    return true;
  }
  // Kept in call order: tests look at the first entry, the last one or the whole list, so a new
  // kind of entry can change what they find.
  std::vector<std::string> calls;
};

class TestWindow final : public SubscriptionWindow {
 public:
  // The store is borrowed and has to outlive the window. The callback gives the cache the same
  // value at each call, so results do not depend on when a test runs.
  explicit TestWindow(SubscriptionSnapshotStore* store) : cache(store, [] { return 1.0; }) {}
  bool is_alive() const override { return alive; }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_status(const std::string& text) override { shown.push_back(text); }
  ChannelSubscriptionCache* subscription_cache() override { return &cache; }
  void reload_library_subscriptions() override { ++reloads; }

  ChannelSubscriptionCache cache;
  // A test sets this to false to play a window that was closed while work was still under way.
  bool alive = true;
  std::vector<std::string> spoken;
  std::vector<std::string> shown;
  int reloads = 0;
};

/// The account's real requests with the test's service; the details through the real searcher.
class AccountRequests final : public SubscriptionRequests {
 public:
  // Being signed in is derived from the service, so a test signs out by setting service_ to null.
  bool signed_in() override { return service_ != nullptr; }
  Service service() override { return service_; }
  Record list(const Service& service) override { return services::list_channel_subscriptions(service); }
  Record subscribe(const Service& service, const std::string& channel_id) override {
    return services::subscribe_to_channel(service, channel_id);
  }
  Record unsubscribe(const Service& service, const std::string& subscription_id) override {
    return services::unsubscribe_from_channel(service, subscription_id);
  }
  std::optional<Record> item_details(const std::string& reference, const std::string& type) override {
    // Needs the searcher to be set first, which SetUp does before the controller is attached.
    return searcher->get_item_details(reference, type, true, 1);
  }
  Service service_;
  std::shared_ptr<services::YoutubeSearcher> searcher;
};

class SubscriptionControllerTest : public test::LibraryApiTest {
 protected:
  void SetUp() override {
    // Has to come first: the fake account and service() used below belong to the base fixture.
    LibraryApiTest::SetUp();
    account_.add_channel(test::FakeChannel(SUBSCRIPTION_OWNER, "Video Owner"));
    account_.add_video(test::FakeVideo("ownedVideo1", "Otters"));
    requests_->service_ = service();
    services::SearcherOptions options;
    // The searcher shares the fixture's dispatcher, so settle() also runs what it posts there.
    options.dispatcher = dispatcher_;
    requests_->searcher = services::YoutubeSearcher::create([](const std::string&) {}, service(), options);
    controller_->attach(window_);
  }
  /// Runs workers and posted calls until nothing is left.
  void settle() {
    // One round is not enough, because a posted call can start another worker: the channel's
    // look-up ends in a posted call, and that one starts the request. Threads are waited for
    // before the queue is looked at, since a running worker may still post. Ten rounds keep an
    // endless chain from hanging the test.
    for (int round = 0; round < 10; ++round) {
      // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
      ASSERT_TRUE(wait_for_spawned_threads(30s));
      if (dispatcher_->pending() == 0) return;
      dispatcher_->run_pending();
    }
  }
  void load_complete_list(const Record& subscriptions = Record::object()) {
    // Goes through the cache's own sync steps, with the value begin_sync returns handed back to
    // apply_sync_result. Afterwards a channel missing from the list reads as "not_subscribed"
    // instead of "unknown".
    ASSERT_TRUE(cache().apply_sync_result(cache().begin_sync(), true, subscriptions, true));
    // Drops the writes made by loading the list, so that tests see only those of the action they
    // check.
    store_.calls.clear();
  }
  ChannelSubscriptionCache& cache() { return window_->cache; }
  std::size_t subscribes() const { return count("POST", "subscriptions"); }
  std::size_t details_lookups() const { return count("GET", "videos"); }
  std::size_t said(const std::string& text) const {
    return static_cast<std::size_t>(std::count(window_->spoken.begin(), window_->spoken.end(), text));
  }

  // Declared before the window, whose cache holds a plain pointer to it: members are destroyed in
  // reverse order, so the store goes last.
  ControllerMemoryStore store_;
  std::shared_ptr<TestWindow> window_ = std::make_shared<TestWindow>(&store_);
  std::shared_ptr<QueueDispatcher> dispatcher_ = std::make_shared<QueueDispatcher>();
  std::shared_ptr<AccountRequests> requests_ = std::make_shared<AccountRequests>();
  std::shared_ptr<SubscriptionController> controller_ =
      std::make_shared<SubscriptionController>(requests_, dispatcher_);
};

TEST_F(SubscriptionControllerTest, ARowNamingItsChannelIsSubscribedWithOneRequestAndKept) {
  load_complete_list();
  const Record row{{"type", "video"},
                   {"id", "ownedVideo1"},
                   {"channel_id", SUBSCRIPTION_OWNER},
                   {"channel", "Video Owner"}};
  // The list is complete and lacks the channel, so the state is known and the toggle needs no
  // sync.
  ASSERT_EQ(cache().status_state(row), "not_subscribed");
  controller_->handle_menu(row);
  // Checked before settle(): "Working" is said at once, while the outcome waits for the workers
  // and the dispatcher.
  EXPECT_EQ(window_->spoken, (std::vector<std::string>{_("subscription_working")}));
  settle();
  const std::string done = _("subscription_subscribed", {{"channel", "Video Owner"}});
  EXPECT_EQ(window_->spoken.back(), done);
  EXPECT_EQ(window_->shown.back(), done);
  EXPECT_EQ(subscribes(), 1u);
  EXPECT_EQ(details_lookups(), 0u) << "the row named its channel";
  EXPECT_EQ(account_.subscribed_channels(), (std::vector<std::string>{SUBSCRIPTION_OWNER}));
  // The id comes from the answer to the subscribe request. The unsubscribe further down depends on
  // it, as it is sent by subscription id and not by channel.
  ASSERT_TRUE(cache().subscription_id_for(SUBSCRIPTION_OWNER));
  EXPECT_EQ(cache().status_state(row), "subscribed");
  EXPECT_EQ(window_->reloads, 1);
  // The expected text is built from the id in the cache, so this also checks that the store was
  // given the same one.
  EXPECT_NE(std::find(store_.calls.begin(), store_.calls.end(),
                      "upsert " + std::string(SUBSCRIPTION_OWNER) + " " +
                          *cache().subscription_id_for(SUBSCRIPTION_OWNER) + " Video Owner"),
            store_.calls.end());

  // The same row again unsubscribes by the id the subscribe gave.
  controller_->handle_menu(row);
  settle();
  EXPECT_EQ(window_->spoken.back(), _("subscription_unsubscribed", {{"channel", "Video Owner"}}));
  EXPECT_TRUE(account_.subscribed_channels().empty());
  EXPECT_EQ(cache().status_state(row), "not_subscribed");
  EXPECT_EQ(store_.calls.back(), "remove " + std::string(SUBSCRIPTION_OWNER));
}

// The subscribe meets a withdrawn sign-in (401, then a refresh refused for good): the auth
// manager ends the sign-in and says so, and the controller says nothing more of it.
TEST_F(SubscriptionControllerTest, ASubscribeThatMeetsAWithdrawnSignInSaysNothingMore) {
  load_complete_list();
  const Record row{{"type", "video"},
                   {"id", "ownedVideo1"},
                   {"channel_id", SUBSCRIPTION_OWNER},
                   {"channel", "Video Owner"}};
  // The sign-in is withdrawn at the subscribe request itself, so the toggle has already started
  // and said "Working" by then.
  withdraw_sign_in_at("POST", "subscriptions");
  controller_->handle_menu(row);
  settle();
  EXPECT_EQ(sign_in_refusals_.load(), 1);
  // Neither a success nor a failure text follows "Working"; the ended sign-in is announced
  // elsewhere, and a second message would repeat it.
  EXPECT_EQ(window_->spoken, (std::vector<std::string>{_("subscription_working")}));
  EXPECT_TRUE(account_.subscribed_channels().empty());
  EXPECT_EQ(cache().status_state(row), "not_subscribed");
}

// No thread left for either start of the toggle, the channel's look-up or the request: each ends
// as a failed toggle, said and shown after "Working", with nothing sent; asked again, it runs.
TEST_F(SubscriptionControllerTest, ARefusedStartOfTheLookupOrTheRequestSaysItsFailure) {
  load_complete_list();
  const Record row{{"type", "video"},
                   {"id", "ownedVideo1"},
                   {"channel_id", SUBSCRIPTION_OWNER},
                   {"channel", "Video Owner"}};
  // Serves for both spoken and shown texts, because this controller puts "Working" in the status
  // line too.
  const std::vector<std::string> failed{_("subscription_working"), _("subscription_failed")};
  {
    test::RefusedThreadStarts refused;
    controller_->handle_menu(row);
  }
  EXPECT_EQ(window_->spoken, failed) << "the look-up";
  EXPECT_EQ(window_->shown, failed) << "the look-up";
  // The failure was said within handle_menu, so nothing may be left waiting in the queue.
  EXPECT_EQ(dispatcher_->pending(), 0u);

  window_->spoken.clear();
  window_->shown.clear();
  controller_->handle_menu(row);
  // Only the threads are waited for, not settle(): the look-up's result must stay queued so that
  // it runs under the refusal below. That makes the start of the request the one that is refused.
  ASSERT_TRUE(wait_for_spawned_threads(30s));  // the channel is found
  {
    test::RefusedThreadStarts refused;
    dispatcher_->run_pending();
  }
  EXPECT_EQ(window_->spoken, failed) << "the request";
  EXPECT_EQ(window_->shown, failed) << "the request";
  EXPECT_EQ(subscribes(), 0u);
  EXPECT_EQ(cache().status_state(row), "not_subscribed");

  // Also shows that neither failed attempt left the row marked as busy, which would block this
  // one.
  controller_->handle_menu(row);
  settle();
  EXPECT_EQ(window_->spoken.back(), _("subscription_subscribed", {{"channel", "Video Owner"}}));
  EXPECT_EQ(subscribes(), 1u);
}

TEST_F(SubscriptionControllerTest, ALibraryRowIsUnsubscribedByItsOwnSubscriptionIdBeforeAnySync) {
  // Added to the account only. The cache knows nothing of it, so the id in the row is the one
  // source for the request.
  const std::string subscription = account_.add_subscription(SUBSCRIPTION_OWNER, "Video Owner");
  const Record row{{"type", "channel"},
                   {"id", SUBSCRIPTION_OWNER},
                   {"title", "Video Owner"},
                   {"subscription_id", subscription}};
  ASSERT_FALSE(cache().loaded());
  controller_->handle_menu(row);
  settle();
  const auto deletes = api_.requests_to("DELETE", "subscriptions");
  ASSERT_EQ(deletes.size(), 1u);
  // The request carries the subscription's id; the channel id would not do here.
  EXPECT_EQ(deletes[0].param("id"), subscription);
  EXPECT_EQ(count("GET", "subscriptions"), 0u) << "no sync was needed";
  EXPECT_EQ(window_->spoken.back(), _("subscription_unsubscribed", {{"channel", "Video Owner"}}));
}

TEST_F(SubscriptionControllerTest, WithTheListCompleteAnUnknownChannelIsFoundOverTheNetwork) {
  load_complete_list();
  // The row names no channel, so its state is "unknown" even with a complete list: the missing
  // part is the channel, and another sync could not supply it.
  const Record row{{"type", "video"}, {"id", "ownedVideo1"}, {"title", "Otters"}};
  ASSERT_EQ(cache().status_state(row), "unknown");
  controller_->handle_menu(row);
  settle();
  EXPECT_EQ(details_lookups(), 1u);
  EXPECT_EQ(account_.subscribed_channels(), (std::vector<std::string>{SUBSCRIPTION_OWNER}));
  // Found channels are kept under the row's type and id joined by a colon, here
  // "video:ownedVideo1".
  EXPECT_EQ(cache().item_channel("video:ownedVideo1"), SUBSCRIPTION_OWNER);
  // The video's channel is stored as soon as it is found, ahead of the write for the new
  // subscription.
  EXPECT_EQ(store_.calls.front(), "video ownedVideo1 " + std::string(SUBSCRIPTION_OWNER));
  EXPECT_EQ(cache().status_state(row), "subscribed");
}

TEST_F(SubscriptionControllerTest, AChannelThatCannotBeFoundEndsOnceWithoutHandingTheRowBackAndForth) {
  load_complete_list();
  // SetUp adds no video with this id, so the look-up comes back without a channel.
  const Record row{{"type", "video"}, {"id", "unknownVideo1"}, {"title", "Lost"}};
  controller_->handle_menu(row);  // would never return if toggle and the snapshot path called each other
  controller_->run_after_snapshot(row);
  settle();
  // Two entries into the controller, the menu and the path after a snapshot, give two "Working"
  // texts and two endings, one pair for each.
  EXPECT_EQ(said(_("subscription_working")), 2u);
  EXPECT_EQ(said(_("subscription_not_allowed")), 2u) << "the text of a publisher that was not found";
  EXPECT_EQ(subscribes(), 0u);
  EXPECT_EQ(count("GET", "subscriptions"), 0u) << "the complete list is not synced again";
  EXPECT_TRUE(store_.calls.empty());
}

TEST_F(SubscriptionControllerTest, AnUnknownStateSyncsFirstThenToggles) {
  // Subscribed at the account but not yet known to the cache. Toggling without a sync could send a
  // second subscribe; after it, the right request is an unsubscribe.
  account_.add_subscription(SUBSCRIPTION_OWNER, "Video Owner");
  const Record row{{"type", "video"},
                   {"id", "ownedVideo1"},
                   {"channel_id", SUBSCRIPTION_OWNER},
                   {"channel", "Video Owner"}};
  ASSERT_EQ(cache().status_state(row), "unknown");
  controller_->handle_menu(row);
  EXPECT_EQ(window_->shown, (std::vector<std::string>{_("subscription_working")}));
  settle();
  EXPECT_EQ(count("GET", "subscriptions"), 1u);
  EXPECT_TRUE(cache().loaded());
  EXPECT_EQ(api_.requests_to("DELETE", "subscriptions").size(), 1u)
      << "the sync showed the channel subscribed";
  // A single menu choice runs both the sync and the toggle that waited for it; the user does not
  // have to ask twice.
  EXPECT_EQ(window_->spoken.back(), _("subscription_unsubscribed", {{"channel", "Video Owner"}}));
}

TEST_F(SubscriptionControllerTest, AFailedSyncOrNoSignInEndsWithItsMessageAndNoToggle) {
  const Record row{{"type", "video"}, {"id", "ownedVideo1"}, {"channel_id", SUBSCRIPTION_OWNER}};
  // The listing fails, so the state stays unknown. The waiting toggle must end here, since it
  // could not tell whether to subscribe or unsubscribe.
  account_.fail("GET", "subscriptions", 1, test::quota_exceeded());
  controller_->handle_menu(row);
  settle();
  EXPECT_EQ(window_->spoken.back(), _("subscription_failed"));
  EXPECT_EQ(window_->shown.back(), _("subscription_failed"));
  EXPECT_EQ(subscribes(), 0u);

  requests_->service_ = nullptr;
  window_->spoken.clear();
  controller_->handle_menu(row);
  settle();
  // Without a sign-in the refusal is the only text; "Working" is not said first.
  EXPECT_EQ(window_->spoken, (std::vector<std::string>{_("interaction_login_required")}));

  // Goes to toggle directly with a type that has no channel to subscribe to. The answer comes at
  // once, without settle().
  controller_->toggle(Record{{"type", "comment"}, {"id", "x"}});
  EXPECT_EQ(window_->spoken.back(), _("details_not_available"));
}

TEST_F(SubscriptionControllerTest, ASyncStartedBeforeAnAccountChangeIsDroppedWithItsWaitingToggle) {
  account_.add_subscriptions(3);
  const Record row{{"type", "video"}, {"id", "ownedVideo1"}, {"channel_id", SUBSCRIPTION_OWNER}};
  controller_->handle_menu(row);
  // Comes after the sync has started and before its result is applied. The result then belongs to
  // the former account and must not fill the new one's cache.
  cache().reset();  // signed in as someone else while the listing ran
  settle();
  EXPECT_FALSE(cache().loaded());
  // The account has three subscriptions, so a count of zero shows that the late listing was thrown
  // away and not merely left incomplete.
  EXPECT_EQ(cache().subscription_count(), 0u);
  EXPECT_EQ(subscribes(), 0u);
  EXPECT_EQ(window_->spoken, (std::vector<std::string>{_("subscription_working")}))
      << "the toggle was dropped";
  // No "replace" entry follows, so the former account's list did not reach the stored snapshot
  // either.
  EXPECT_EQ(store_.calls, (std::vector<std::string>{"mark incomplete"}));
}

TEST_F(SubscriptionControllerTest, AResultForAClosedWindowChangesNothing) {
  load_complete_list();
  controller_->handle_menu(Record{{"id", "ownedVideo1"}, {"channel_id", SUBSCRIPTION_OWNER}});
  // Closed after the toggle started and before its results are delivered by settle().
  window_->alive = false;
  settle();
  // The one text is the "Working" from before the window closed. The checks concern the window and
  // its cache; whether the request reached the account is left open.
  EXPECT_EQ(window_->spoken.size(), 1u);
  EXPECT_EQ(cache().subscription_count(), 0u);
  EXPECT_EQ(window_->reloads, 0);
}

TEST_F(SubscriptionControllerTest, OneBackgroundLookupPerRowTeachesTheNextMenuItsChannel) {
  // The channel is already known as subscribed. What the cache lacks is that the video belongs to
  // it, so only the look-up can change the row's state.
  load_complete_list(Record{{SUBSCRIPTION_OWNER, "sub-9"}});
  const Record row{{"type", "video"}, {"id", "ownedVideo1"}};
  EXPECT_TRUE(controller_->resolve_item_channel_async(row));
  // No posted call has run since the first look-up started, so that one still counts as running.
  EXPECT_FALSE(controller_->resolve_item_channel_async(row)) << "one lookup per row at a time";
  settle();
  EXPECT_EQ(details_lookups(), 1u);
  EXPECT_EQ(cache().status_state(row), "subscribed");
  // The guard covers running look-ups only: a row whose channel is already known may be looked up
  // again.
  EXPECT_TRUE(controller_->resolve_item_channel_async(row)) << "a finished lookup lets a new one start";
  settle();

  window_->alive = false;
  // This row has no id, so its url takes the id's place in the key checked below.
  const Record other{{"type", "channel"}, {"url", "https://www.youtube.com/@videoOwner"}};
  EXPECT_TRUE(controller_->resolve_item_channel_async(other));
  settle();
  // The running mark has to be cleared even when the window is gone and the result is dropped, or
  // the row could not be looked up again.
  EXPECT_FALSE(cache().item_channel_lookup_running("channel:https://www.youtube.com/@videoOwner"));
  // The one entry is the video learned earlier in this test.
  EXPECT_EQ(cache().item_channel_count(), 1u) << "a closed window keeps nothing";
}

/// The entry in the real main window's context menu of a result row.
class SubscriptionMenuTest : public SubscriptionControllerTest {
 protected:
  void SetUp() override {
    // The base attaches the controller to the plain test window; the attach at the end of this
    // method replaces that with the real main window.
    SubscriptionControllerTest::SetUp();
    MainServices services;
    services.searcher = requests_->searcher;
    services.dispatcher = dispatcher_;
    services.subscriptions = controller_;
    // Made with new and ended with Destroy, as wxWidgets expects of a top-level window; the raw
    // pointer does not own it.
    frame_ = new MainFrame(services);
    main_window_->attach(frame_);
    controller_->attach(main_window_);
  }
  void TearDown() override {
    // Workers and posted calls may still reach the frame, so they have to finish before it is
    // destroyed.
    settle();
    if (frame_ != nullptr && !frame_->is_closing()) frame_->Destroy();
    // Destroy only schedules the deletion of a top-level window. A short run of the event loop
    // lets wxWidgets carry it out before the base fixture is taken down.
    test::run_event_loop_for(std::chrono::milliseconds(10));
    SubscriptionControllerTest::TearDown();
  }
  /// The subscription entry of the row's menu: its label, whether it is enabled; the menu kept.
  std::pair<std::string, bool> entry(const Record& row) {
    // Takes ownership of the new menu and deletes the previous one. It is kept because choose()
    // sends its event to it.
    menu_.reset(ui::MediaContextMenuController(*frame_).build(row, frame_->results_list()));
    for (wxMenuItem* item : menu_->GetMenuItems()) {
      const std::string label = item->GetItemLabelText().utf8_string();
      for (const char* key :
           {"menu_subscribe_to_channel", "menu_unsubscribe_from_channel", "subscription_options_loading"}) {
        // Compares translated labels but returns the key, so the expectations hold in any
        // language.
        if (label == _(key)) {
          entry_id_ = item->GetId();
          return {key, item->IsEnabled()};
        }
      }
    }
    // When no entry matches, entry_id_ keeps the value of an earlier call, so choose() makes sense
    // only after a call that found one.
    return {"none", false};
  }
  void choose() {
    // Sends the menu command by hand, as no menu is open on screen. It acts on the row last given
    // to entry().
    wxCommandEvent event(wxEVT_MENU, entry_id_);
    event.SetEventObject(menu_.get());
    menu_->ProcessEvent(event);
  }
  // The frame has a cache of its own; cache() from the base fixture still means the plain test
  // window's.
  ChannelSubscriptionCache& frame_cache() { return frame_->subscription_cache(); }

  MainFrame* frame_ = nullptr;
  std::shared_ptr<MainWindowSubscriptions> main_window_ = std::make_shared<MainWindowSubscriptions>();
  std::unique_ptr<wxMenu> menu_;
  int entry_id_ = wxID_NONE;
};

TEST_F(SubscriptionMenuTest, TheEntryReadsTheRowsStateAndIsEnabledOnlyWhenItIsKnown) {
  const Record subscribed{{"type", "video"}, {"id", "ownedVideo1"}, {"channel_id", SUBSCRIPTION_OWNER}};
  const Record other{{"type", "video"}, {"id", "v2"}, {"channel_id", "UCsomeoneElse000"}};
  const Record unknown{{"type", "video"}, {"id", "ownedVideo1"}};

  // Nothing known yet: every entry waits, and the sync and the channel lookup start.
  EXPECT_EQ(entry(other), std::make_pair(std::string("subscription_options_loading"), false));
  EXPECT_EQ(entry(unknown), std::make_pair(std::string("subscription_options_loading"), false));
  EXPECT_TRUE(frame_cache().loading());
  settle();
  // Two menus were built while nothing was known, yet they share one sync.
  EXPECT_EQ(count("GET", "subscriptions"), 1u);
  // Only the row without a channel_id needed a look-up.
  EXPECT_EQ(details_lookups(), 1u);

  // The account's list arrived empty and the lookup found the owner: the next menus know.
  EXPECT_EQ(entry(other), std::make_pair(std::string("menu_subscribe_to_channel"), true));
  EXPECT_EQ(entry(unknown), std::make_pair(std::string("menu_subscribe_to_channel"), true));
  // Put straight into the frame's cache; the fake account knows nothing of this subscription,
  // which is why it is missing from the account's list checked below.
  ASSERT_TRUE(frame_cache().remember_channel_subscription(SUBSCRIPTION_OWNER, "sub-1"));
  EXPECT_EQ(entry(subscribed), std::make_pair(std::string("menu_unsubscribe_from_channel"), true));

  // Choosing "Subscribe" on a row subscribes the account to the row's channel.
  ASSERT_EQ(entry(other).first, "menu_subscribe_to_channel");
  choose();
  settle();
  EXPECT_EQ(account_.subscribed_channels(), (std::vector<std::string>{"UCsomeoneElse000"}));
  // The state changed through the request's own answer, so the next menu already offers the
  // opposite.
  EXPECT_EQ(entry(other), std::make_pair(std::string("menu_unsubscribe_from_channel"), true));
}

}  // namespace
}  // namespace vt::app
