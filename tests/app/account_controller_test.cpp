// SPDX-License-Identifier: MIT
#include "app/account_controller.h"

#include "services/auth_test_support.h"

using vt::app::AccountController;
using Behaviour = vt::test::FakeConsentBrowser::Behaviour;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

/// The main window as the controller sees it: every call recorded in order.
class FakeAccountWindow final : public vt::app::AccountWindow {
 public:
  // Read from a plain field at the moment of the call, so a test can flip `alive` between starting
  // work and running its result and see the controller react at that point.
  [[nodiscard]] bool is_alive() const override { return alive; }
  [[nodiscard]] vt::services::YouTubeAuthManager* auth_manager() override { return manager; }
  void speak(const std::string& text) override { calls.push_back("speak " + text); }
  void set_auth_status_message(const std::string& text) override { calls.push_back("login field " + text); }
  // An absent first field is recorded as a bare "status bar", and a text is appended to it, so the
  // expected lists can tell a plain refresh from one that shows a message.
  void update_status_bar(const std::optional<std::string>& first_field) override {
    calls.push_back(first_field ? "status bar " + *first_field : "status bar");
  }
  void update_login_buttons(bool logged_in) override {
    calls.push_back(logged_in ? "buttons signed in" : "buttons signed out");
  }
  // Only null or not null is recorded: a service on sign-in, none when signed out. Which service
  // it is plays no part in these tests.
  void set_searcher_service(vt::services::ServicePtr service) override {
    calls.push_back(service ? "searcher service" : "searcher no service");
  }
  void clear_search_cache() override { calls.push_back("clear cache"); }
  void set_current_display_title(const std::string& title) override { calls.push_back("title " + title); }
  void sync_channel_subscriptions_async(bool force) override {
    calls.push_back(force ? "sync forced" : "sync");
  }
  void reset_channel_subscription_cache(bool clear_storage) override {
    calls.push_back(clear_storage ? "reset subscriptions and storage" : "reset subscriptions");
  }
  // What this returns decides the number in the "repair" entry. The two default records give
  // "repair 2", the call that ends a successful sign-in or start-up here.
  [[nodiscard]] std::optional<std::vector<vt::Record>> favorites_media_items() override { return favorites; }
  [[nodiscard]] bool has_favorite_controller() const override { return favorite_controller; }
  void repair_missing_channel_ids(const std::vector<vt::Record>& items) override {
    calls.push_back("repair " + std::to_string(items.size()));
  }
  void clear_search_list() override { calls.push_back("clear list"); }
  void reload_favorites_page() override { calls.push_back("reload favorites"); }
  void reload_history_page() override { calls.push_back("reload history"); }

  bool alive = true;
  vt::services::YouTubeAuthManager* manager = nullptr;
  std::optional<std::vector<vt::Record>> favorites =
      std::vector<vt::Record>{{{"video_id", "a"}}, {{"video_id", "b"}}};
  // With this false no "repair" entry follows the sync, even though `favorites` still holds its
  // two records.
  bool favorite_controller = true;
  Calls calls;
};

// Holds the recorded window and the controller under test. The manager is left out until
// make_wired_manager() is called, so a test can also run the controller with none.
class AccountControllerTest : public vt::test::AuthTest {
 public:
  /// The manager wired as the main window wires it: speech to the window, status to the controller.
  void make_wired_manager() {
    // The status callback comes from the controller, so the controller must exist before the
    // manager is made. Speech goes straight to the window, which is why a manager message shows up
    // as two separate paths in the record.
    manager_ = vt::services::YouTubeAuthManager::get_instance(
        [this](const std::string& text) { window_.speak(text); }, controller_->status_update_callback(),
        options());
    window_.manager = manager_.get();
  }
  // Empties the record as it returns it, so the next comparison sees just the calls made since
  // this one.
  Calls take_calls() { return std::exchange(window_.calls, {}); }
  /// What update_login_ui does, signed in or not.
  static Calls login_ui(bool signed_in) {
    // The lists are compared element by element, so this order is part of what is tested: buttons,
    // login field, searcher service, then a status bar refresh without a text.
    return {signed_in ? "buttons signed in" : "buttons signed out",
            "login field " + vt::_(signed_in ? "status_logged_in" : "status_not_logged_in"),
            signed_in ? "searcher service" : "searcher no service", "status bar"};
  }
  static Calls plus(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  /// A manager message as it reaches the window: speech, then the login field.
  static Calls manager_message(const std::string& key) {
    // One key for both speech and login field. Messages whose spoken and shown texts differ, such
    // as a finished sign-in, are written out in the tests instead.
    return {"speak " + vt::_(key), "login field " + vt::_(key), "status bar"};
  }
  // Runs the GUI loop until the exact text is somewhere in the record. It proves that the call
  // came, not that it was the last, so the callers choose a final call or run the pending events
  // afterwards.
  bool run_until_calls_contain(const std::string& call) {
    return run_gui_until(
        [&] { return std::find(window_.calls.begin(), window_.calls.end(), call) != window_.calls.end(); });
  }

  // Declared before the controller, which is built on it: members are destroyed in reverse order,
  // so the window outlives the fixture's hold on the controller.
  FakeAccountWindow window_;
  std::shared_ptr<AccountController> controller_ = std::make_shared<AccountController>(window_);
};

TEST_F(AccountControllerTest, SignInSuccessShowsTheAccountAndRefreshesSubscriptionsAndFavorites) {
  serve_config_body(good_config());
  make_wired_manager();
  controller_->login();
  // "repair 2" is the last entry expected, so once it is there the whole sequence can be compared.
  ASSERT_TRUE(run_until_calls_contain("repair 2"));
  Calls expected = {"speak " + vt::_("login_starting")};
  expected = plus(expected, manager_message("auth_connecting"));
  expected = plus(expected, manager_message("auth_browser_prompt"));
  // The manager speaks one key and shows another here, and the controller then adds its own spoken
  // "login_success" before it refreshes the login views.
  expected = plus(expected, {"speak " + vt::_("auth_logged_in"), "login field " + vt::_("logged_in"),
                             "status bar", "speak " + vt::_("login_success")});
  expected = plus(expected, login_ui(true));
  // Signing in resets the subscriptions without clearing their storage, before the forced sync;
  // signing out clears the storage too.
  expected = plus(expected, {"reset subscriptions", "sync forced", "repair 2"});
  EXPECT_EQ(take_calls(), expected);
}

TEST_F(AccountControllerTest, FailedSignInSaysSoAndTouchesNoSubscriptions) {
  serve_config_body(good_config());
  browser_.set_behaviour(Behaviour::Refuse);
  make_wired_manager();
  controller_->login();
  ASSERT_TRUE(run_until_calls_contain("speak " + vt::_("login_failed")));
  // The awaited call is not the last one expected. Running what is still pending also gives an
  // unwanted sync or repair the chance to appear in the record and fail the comparison.
  gui_->run_pending();
  Calls expected = {"speak " + vt::_("login_starting")};
  expected = plus(expected, manager_message("auth_connecting"));
  expected = plus(expected, manager_message("auth_browser_prompt"));
  expected = plus(expected, manager_message("auth_login_error"));
  expected = plus(expected, {"speak " + vt::_("login_failed")});
  expected = plus(expected, login_ui(false));
  EXPECT_EQ(take_calls(), expected);
}

TEST_F(AccountControllerTest, SignOutResetsEveryViewInOrderThenTheManagersMessageFollows) {
  serve_config_body(good_config());
  make_wired_manager();
  controller_->login();
  ASSERT_TRUE(run_until_calls_contain("repair 2"));
  // Drops the sign-in's calls so that the lists below hold the sign-out alone.
  take_calls();
  controller_->logout();
  Calls expected = {"reset subscriptions and storage"};
  expected = plus(expected, login_ui(false));
  expected =
      plus(expected, {"clear list", "reload favorites", "reload history",
                      "title " + vt::_("search_results_label"), "status bar " + vt::_("logout_complete")});
  // No GUI events have been run since logout(), so this shows that the views are reset inside the
  // call itself. The manager's message arrives only with the pending events below.
  EXPECT_EQ(take_calls(), expected);
  gui_->run_pending();
  EXPECT_EQ(take_calls(), Calls({"speak " + vt::_("auth_logout_success"),
                                 "login field " + vt::_("logout_complete"), "status bar"}));
  EXPECT_FALSE(manager_->is_logged_in());
  EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(AccountControllerTest, SignOutWhileSignedOutStillResetsTheViews) {
  make_wired_manager();
  controller_->logout();
  // Run before the record is taken, so the views' reset and the manager's later message are
  // compared as one list.
  gui_->run_pending();
  Calls expected = {"reset subscriptions and storage"};
  expected = plus(expected, login_ui(false));
  expected =
      plus(expected, {"clear list", "reload favorites", "reload history",
                      "title " + vt::_("search_results_label"), "status bar " + vt::_("logout_complete")});
  expected = plus(expected, manager_message("auth_already_logged_out"));
  EXPECT_EQ(take_calls(), expected);
}

TEST_F(AccountControllerTest, StartUpPreparationShowsTheSavedSignIn) {
  save_token(3600s);
  make_wired_manager();
  controller_->prepare_after_startup();
  ASSERT_TRUE(run_until_calls_contain("repair 2"));
  // Compared with a fresh sign-in, start-up speaks nothing and resets no subscriptions: it shows
  // the login state, then syncs and repairs.
  EXPECT_EQ(take_calls(), plus(login_ui(true), {"sync forced", "repair 2"}));
}

TEST_F(AccountControllerTest, FailedStartUpPreparationStillRefreshesTheSignedOutState) {
  make_wired_manager();
  // Without a favorites controller the forced sync becomes the last call, so the wait below ends
  // on it. No token was saved, which is why the signed-out views are expected.
  window_.favorite_controller = false;
  controller_->prepare_after_startup();
  ASSERT_TRUE(run_until_calls_contain("sync forced"));
  EXPECT_EQ(take_calls(), plus(login_ui(false), {"sync forced"}));
}

TEST_F(AccountControllerTest, ClosingWindowStartsAndShowsNothing) {
  save_token(3600s);
  make_wired_manager();
  // First half: the window is already closing when preparation is asked for, so the saved token
  // must stay unused.
  window_.alive = false;
  controller_->prepare_after_startup();
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  EXPECT_FALSE(manager_->is_logged_in());  // nothing was prepared
  window_.alive = true;
  controller_->prepare_after_startup();
  // Second half: the worker has to finish while the window is alive. Its result then waits for the
  // GUI events, and closing the window before they run tests the check made on arrival.
  ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
  window_.alive = false;  // the window began to close before the result arrived
  gui_->run_pending();
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(AccountControllerTest, ResultForADestroyedControllerIsDropped) {
  save_token(3600s);
  make_wired_manager();
  controller_->prepare_after_startup();
  // The fixture lets go of the controller while the result is still on its way. Running the GUI
  // events afterwards must neither reach the window nor use the destroyed controller.
  controller_.reset();
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(AccountControllerTest, WithoutAManagerNothingIsPrepared) {
  // make_wired_manager() was not called, so auth_manager() returns null. Preparation stops without
  // a call, while update_login_ui() treats the null manager as signed out.
  controller_->prepare_after_startup();
  EXPECT_TRUE(window_.calls.empty());
  controller_->update_login_ui();
  EXPECT_EQ(take_calls(), login_ui(false));
}

TEST_F(AccountControllerTest, ClearingTheSearchCacheSpeaksAndShowsTheSameText) {
  controller_->clear_search_cache();
  const std::string text = vt::_("search_cache_cleared");
  EXPECT_EQ(take_calls(), Calls({"clear cache", "speak " + text, "status bar " + text}));
}

}  // namespace
