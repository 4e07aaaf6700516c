// SPDX-License-Identifier: MIT
#include "app/settings/account_controller.h"

#include <fstream>
#include <thread>

#include "platform/private_folder.h"
#include "platform/registry_store.h"
#include "services/auth_test_support.h"
#include "services/sign_in/oauth_client_source.h"
#include "support/fake_youtube_account.h"
#include "ui/settings/sections.h"

using vt::app::AccountController;
using Behaviour = vt::test::FakeConsentBrowser::Behaviour;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

/// The main window as the controller sees it: every call recorded in order.
class FakeAccountWindow final : public vt::app::AccountWindow {
 public:
  [[nodiscard]] bool is_alive() const override { return alive; }
  [[nodiscard]] vt::services::YouTubeAuthManager* auth_manager() override { return manager; }
  void speak(const std::string& text) override { calls.push_back("speak " + text); }
  void set_auth_status_message(const std::string& text) override { calls.push_back("login field " + text); }
  void update_status_bar(const std::optional<std::string>& first_field) override {
    // The two forms stay apart in the record: a plain refresh is "status bar", while a message put
    // in the first field is "status bar " plus its text.
    calls.push_back(first_field ? "status bar " + *first_field : "status bar");
  }
  void update_login_buttons(bool logged_in) override {
    calls.push_back(logged_in ? "buttons signed in" : "buttons signed out");
  }
  void set_searcher_service(vt::services::ServicePtr service) override {
    // Just whether a service was handed over is recorded. The pointer itself is not kept, so the
    // fake never prolongs the service's life.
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
  [[nodiscard]] std::optional<std::vector<vt::Record>> favorites_media_items() override { return favorites; }
  [[nodiscard]] bool has_favorite_controller() const override { return favorite_controller; }
  void repair_missing_channel_ids(const std::vector<vt::Record>& items) override {
    // In the expected lists this is the last call of a refresh with favourites, so "repair 2"
    // serves the tests as the sign that the whole chain has run.
    calls.push_back("repair " + std::to_string(items.size()));
  }
  void clear_search_list() override { calls.push_back("clear list"); }
  void reload_favorites_page() override { calls.push_back("reload favorites"); }
  void reload_history_page() override { calls.push_back("reload history"); }

  // Tests flip this to play a window that is closing, either before work starts or between a
  // worker's result and its delivery.
  bool alive = true;
  // Not owned: the fixture's manager_ keeps the object. It is null until a manager is wired, and
  // it must be set again whenever the manager is rebuilt.
  vt::services::YouTubeAuthManager* manager = nullptr;
  std::optional<std::vector<vt::Record>> favorites =
      std::vector<vt::Record>{{{"video_id", "a"}}, {{"video_id", "b"}}};
  // With false no repair is expected even though favorites still holds two items.
  bool favorite_controller = true;
  // One list for every kind of call, so comparing it checks the order across speech, status,
  // buttons and refreshes, and also that nothing extra happened.
  Calls calls;
};

class AccountControllerTest : public vt::test::AuthTest {
 public:
  /// The manager wired as the main window wires it: speech to the window, status to the controller.
  void make_wired_manager() {
    // The status callback comes from controller_, so the controller must exist at this point.
    // Tests that need a new manager shut the old one down and call reset_instance_for_testing
    // before they come here again.
    manager_ = vt::services::YouTubeAuthManager::get_instance(
        [this](const std::string& text) { window_.speak(text); }, controller_->status_update_callback(),
        options());
    window_.manager = manager_.get();
  }
  // Leaves an empty list behind, so the next comparison or wait sees only what happens from here
  // on.
  Calls take_calls() { return std::exchange(window_.calls, {}); }
  /// What update_login_ui does, signed in or not.
  static Calls login_ui(bool signed_in) {
    // This is the form without a channel name. A sign-in that knows the name shows
    // status_logged_in_as instead, so the success test writes its list out by hand.
    return {signed_in ? "buttons signed in" : "buttons signed out",
            "login field " + vt::_(signed_in ? "status_logged_in" : "status_not_logged_in"),
            signed_in ? "searcher service" : "searcher no service", "status bar"};
  }
  static Calls plus(Calls a, const Calls& b) {
    // The first list is taken by value and extended as a copy, so a caller's list changes only
    // when it assigns the result back.
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  /// A manager message as it reaches the window: speech, then the login field.
  static Calls manager_message(const std::string& key) {
    return {"speak " + vt::_(key), "login field " + vt::_(key), "status bar"};
  }
  bool run_until_calls_contain(const std::string& call) {
    // Searches the whole record, not just new entries: a call left over from an earlier step ends
    // the wait at once. A test that waits twice for the same text must empty the record with
    // take_calls in between.
    return run_gui_until(
        [&] { return std::find(window_.calls.begin(), window_.calls.end(), call) != window_.calls.end(); });
  }

  // Declared before controller_, so it is built first and destroyed last. The controller is
  // constructed over this object and must not outlive it.
  FakeAccountWindow window_;
  // Held by shared pointer so that a test can drop it with reset() while a start-up result is
  // still on its way.
  std::shared_ptr<AccountController> controller_ = std::make_shared<AccountController>(window_);
};

TEST_F(AccountControllerTest, SignInSuccessShowsTheAccountAndRefreshesSubscriptionsAndFavorites) {
  serve_config_body(good_config());
  make_wired_manager();
  controller_->login();
  // "repair 2" is the last entry of the expected list, so once it is there the full comparison
  // below can be made.
  ASSERT_TRUE(run_until_calls_contain("repair 2"));
  Calls expected = {"speak " + vt::_("login_starting")};
  expected = plus(expected, manager_message("auth_connecting"));
  expected = plus(expected, manager_message("auth_browser_prompt"));
  // The account's channel name is said and shown once the sign-in is complete.
  const std::string name = vt::test::FakeYoutubeAccount::CHANNEL_TITLE;
  // Written out because speech and login field use different texts here, auth_logged_in and
  // logged_in; manager_message fits only messages that use one key for both.
  expected = plus(expected, {"speak " + vt::_("auth_logged_in"), "login field " + vt::_("logged_in"),
                             "status bar", "speak " + vt::_("login_success_as", {{"channel", name}})});
  expected =
      plus(expected, {"buttons signed in", "login field " + vt::_("status_logged_in_as", {{"channel", name}}),
                      "searcher service", "status bar"});
  // Signing in resets the subscriptions without clearing their storage, unlike signing out. The
  // sync is forced, and the 2 is the number of items in the window's default favourites.
  expected = plus(expected, {"reset subscriptions", "sync forced", "repair 2"});
  EXPECT_EQ(take_calls(), expected);
}

TEST_F(AccountControllerTest, FailedSignInSaysSoAndTouchesNoSubscriptions) {
  serve_config_body(good_config());
  browser_.set_behaviour(Behaviour::Refuse);
  make_wired_manager();
  controller_->login();
  // The awaited line is not the last one expected: the signed-out display comes after it. Running
  // the pending events next lets those calls, and any unexpected ones, into the record before the
  // comparison.
  ASSERT_TRUE(run_until_calls_contain("speak " + vt::_("login_failed")));
  gui_->run_pending();
  Calls expected = {"speak " + vt::_("login_starting")};
  expected = plus(expected, manager_message("auth_connecting"));
  expected = plus(expected, manager_message("auth_browser_prompt"));
  expected = plus(expected, manager_message("auth_login_error"));
  expected = plus(expected, {"speak " + vt::_("login_failed")});
  // The list ends here. As the whole record is compared, a reset, sync or repair after the failure
  // would break the test.
  expected = plus(expected, login_ui(false));
  EXPECT_EQ(take_calls(), expected);
}

TEST_F(AccountControllerTest, SignOutResetsEveryViewInOrderThenTheManagersMessageFollows) {
  serve_config_body(good_config());
  make_wired_manager();
  controller_->login();
  ASSERT_TRUE(run_until_calls_contain("repair 2"));
  // Drops the calls of the sign-in, so that the lists below hold the sign-out alone.
  take_calls();
  controller_->logout();
  Calls expected = {"reset subscriptions and storage"};
  expected = plus(expected, login_ui(false));
  expected =
      plus(expected, {"clear list", "reload favorites", "reload history",
                      "title " + vt::_("search_results_label"), "status bar " + vt::_("logout_complete")});
  // Compared before any event is run: the controller makes these calls inside logout() itself. The
  // manager's own message is queued and shows up only after run_pending below.
  EXPECT_EQ(take_calls(), expected);
  gui_->run_pending();
  // Again two texts: the speech says auth_logout_success while the login field gets
  // logout_complete.
  EXPECT_EQ(take_calls(), Calls({"speak " + vt::_("auth_logout_success"),
                                 "login field " + vt::_("logout_complete"), "status bar"}));
  EXPECT_FALSE(manager_->is_logged_in());
  EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(AccountControllerTest, SignOutWhileSignedOutStillResetsTheViews) {
  make_wired_manager();
  controller_->logout();
  // The events are run before the one comparison, so the controller's direct calls and the
  // manager's queued message land in a single list, the message last.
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
  // The access token has an hour left, so the saved sign-in can be used as it is.
  save_token(3600s);
  make_wired_manager();
  controller_->prepare_after_startup();
  ASSERT_TRUE(run_until_calls_contain("repair 2"));
  // A start with a saved sign-in forces a sync but resets no subscriptions, unlike login(). The
  // login field shows the text without a name, which is what login_ui(true) gives.
  EXPECT_EQ(take_calls(), plus(login_ui(true), {"sync forced", "repair 2"}));
}

TEST_F(AccountControllerTest, FailedStartUpPreparationStillRefreshesTheSignedOutState) {
  make_wired_manager();
  // No token was saved either, so this start has neither an account nor favourites to repair.
  // "sync forced" is therefore the last call to wait for.
  window_.favorite_controller = false;
  controller_->prepare_after_startup();
  ASSERT_TRUE(run_until_calls_contain("sync forced"));
  EXPECT_EQ(take_calls(), plus(login_ui(false), {"sync forced"}));
}

TEST_F(AccountControllerTest, ClosingWindowStartsAndShowsNothing) {
  save_token(3600s);
  make_wired_manager();
  // First half: the window is already closing when the preparation is asked for, so no work may
  // start.
  window_.alive = false;
  controller_->prepare_after_startup();
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  // The saved token is good for an hour, so a preparation that had run would have left the manager
  // signed in.
  EXPECT_FALSE(manager_->is_logged_in());  // nothing was prepared
  window_.alive = true;
  controller_->prepare_after_startup();
  // Second half: the worker runs to its end while the window is alive, but no GUI event has been
  // run yet, so its result still waits for delivery. Closing the window now checks the test for
  // life made at delivery, not the one made at the start.
  ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
  window_.alive = false;  // the window began to close before the result arrived
  gui_->run_pending();
  // The record was never emptied, so this covers both halves of the test.
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(AccountControllerTest, ResultForADestroyedControllerIsDropped) {
  save_token(3600s);
  make_wired_manager();
  controller_->prepare_after_startup();
  // Drops the fixture's reference while the work just started may still be running. The result
  // reaches the GUI thread later and must find out there that its controller is gone.
  controller_.reset();
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(AccountControllerTest, WithoutAManagerNothingIsPrepared) {
  // make_wired_manager was not called, so the window hands out a null manager. The preparation
  // then does nothing, while update_login_ui still draws the signed-out state.
  controller_->prepare_after_startup();
  EXPECT_TRUE(window_.calls.empty());
  controller_->update_login_ui();
  EXPECT_EQ(take_calls(), login_ui(false));
}

// A sign-in with another account's code is noticed: the account's channel name (read once, and
// cleaned as comment text is) is said as the sign-in completes and shown in the login field. It
// is kept with the token, so a restart names the account without asking again.
TEST_F(AccountControllerTest, SignInSaysAndShowsTheAccountsChannelNameInEveryRun) {
  struct Case {
    const char* what;
    std::string given;                ///< the channel title YouTube answers
    std::optional<std::string> name;  ///< what is said and shown; none: no name at all
  };
  // Worked through the second case: the escape sequence, the override, the bell and the trailing
  // mark go and the one blank stays, which gives "Otter Den". In the last case only a blank is
  // left, and that counts as no name rather than an empty one. The huge title has 1048576
  // characters before the cut.
  const std::vector<Case> cases = {
      {"references decoded", "Maple &amp; River", "Maple & River"},
      {"controls, an escape sequence and a direction override left out", "Otter\x1b[31m \u202E\aDen\u200F",
       "Otter Den"},
      {"white space as single blanks", "Line\none\ttwo", "Line one two"},
      {"a huge name cut", std::string(1 << 20, 'x'),
       std::string(vt::services::ACCOUNT_NAME_MAX_CHARACTERS, 'x')},
      {"nothing left to show", "\u202E \u200E", std::nullopt},
  };
  serve_config_body(good_config());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    api_.route_where("GET", "channels", "mine", "true", {vt::test::own_channel(c.given)});
    // In the first round there is no manager yet. Later rounds must end the old one before the
    // instance is reset, so that each case starts with a new manager.
    if (manager_) manager_->shutdown();
    vt::services::YouTubeAuthManager::reset_instance_for_testing();
    make_wired_manager();
    // Without this the "repair 2" of the previous round would satisfy the wait below before the
    // new sign-in has finished.
    take_calls();
    // The fake service's request log keeps growing over the rounds, so reads are counted relative
    // to this point.
    const std::size_t reads = api_.requests_to("GET", "channels").size();
    controller_->login();
    ASSERT_TRUE(run_until_calls_contain("repair 2"));
    const Calls calls = take_calls();
    const std::string said =
        c.name ? vt::_("login_success_as", {{"channel", *c.name}}) : vt::_("login_success");
    const std::string shown =
        c.name ? vt::_("status_logged_in_as", {{"channel", *c.name}}) : vt::_("status_logged_in");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "speak " + said), calls.end())
        << ::testing::PrintToString(calls);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "login field " + shown), calls.end());
    EXPECT_EQ(manager_->account_name(), c.name);
    // Exactly one read for each sign-in. It is an ASSERT because back() on the next line needs a
    // request to be there.
    ASSERT_EQ(api_.requests_to("GET", "channels").size(), reads + 1);
    EXPECT_EQ(api_.requests_to("GET", "channels").back().param("mine"), "true");

    // The next run: the name comes with the kept sign-in, without another read.
    manager_->shutdown();
    vt::services::YouTubeAuthManager::reset_instance_for_testing();
    make_wired_manager();
    controller_->prepare_after_startup();
    // The record was emptied after the sign-in, so this "repair 2" can come only from the second
    // run.
    ASSERT_TRUE(run_until_calls_contain("repair 2"));
    EXPECT_EQ(manager_->account_name(), c.name);
    const Calls restarted = take_calls();
    EXPECT_NE(std::find(restarted.begin(), restarted.end(), "login field " + shown), restarted.end())
        << ::testing::PrintToString(restarted);
    // The count is the same as after the sign-in. This holds for the account without a usable name
    // too: finding none is not a reason to ask again.
    EXPECT_EQ(api_.requests_to("GET", "channels").size(), reads + 1);
  }

  // Signed out: the name goes with the sign-in.
  controller_->logout();
  EXPECT_EQ(manager_->account_name(), std::nullopt);
}

// The access token ran out (an hour without a request) while the refresh token is good, or the
// start could not reach the service: the window still shows the kept sign-in. A start without
// the service says so, without calling anyone signed out.
TEST_F(AccountControllerTest, AKeptSignInShowsAsSignedInWhateverTheAccessTokensClock) {
  // The access token expired a minute ago, but the sign-in is still on disk.
  save_token(-60s);
  make_wired_manager();
  // The precondition of the test: is_logged_in() is false here although has_sign_in() holds. The
  // buttons and the login field must follow the kept sign-in, while the searcher gets no service
  // because none has been set up.
  ASSERT_FALSE(manager_->is_logged_in());
  controller_->update_login_ui();
  EXPECT_EQ(take_calls(), (Calls{"buttons signed in", "login field " + vt::_("status_logged_in"),
                                 "searcher no service", "status bar"}));

  // The token endpoint cannot be reached at start: no refresh, the sign-in stays.
  tokens_.http().stop();
  controller_->prepare_after_startup();
  ASSERT_TRUE(run_until_calls_contain("sync forced"));
  const std::string unreachable = vt::_("auth_start_unreachable");
  // The display is refreshed first, then the reason is spoken and put in the status bar. Sync and
  // repair still follow, so an unreachable service does not cut the start-up chain short.
  EXPECT_EQ(take_calls(), (Calls{"buttons signed in", "login field " + vt::_("status_logged_in"),
                                 "searcher no service", "status bar", "speak " + unreachable,
                                 "status bar " + unreachable, "sync forced", "repair 2"}));
  EXPECT_TRUE(manager_->has_sign_in());
  EXPECT_TRUE(std::filesystem::exists(token_file()));
}

// Without a usable OAuth client the sign-in stops before the browser; what is said then is the
// Settings page's Sign-in client line, which says what to do.
TEST_F(AccountControllerTest, ASignInWithoutAUsableClientSaysWhy) {
  struct Case {
    const char* what;
    bool local_file;
    bool server_answers_not_found;
  };
  // The order matters: the file written for the last case is not removed in the loop, so a case
  // placed after it would find that file too.
  const Case cases[] = {{"the maker's server out of reach", false, false},
                        {"the maker's server answering 404", false, true},
                        {"an unusable client_secret.json", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a configuration server nothing answers at its address; with one that serves
    // nothing, the server answers 404.
    if (manager_) manager_->shutdown();
    vt::services::YouTubeAuthManager::reset_instance_for_testing();
    manager_.reset();
    config_server_.reset();
    if (c.server_answers_not_found) serve_config([](vt::test::HttpFake&) {});
    const std::filesystem::path file =
        vt::platform::RegistryStore::default_folder() / vt::services::CLIENT_SECRET_FILE_NAME;
    if (c.local_file) {
      vt::platform::ensure_private_folder(file.parent_path());
      // The JSON breaks off after its key, so it cannot be parsed. The unnamed stream closes at
      // the end of this statement, so the text is written out before the permissions are set and
      // the sign-in reads the file.
      std::ofstream(file, std::ios::binary) << "{\"installed\": ";
      std::filesystem::permissions(file,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    if (!manager_) make_wired_manager();
    take_calls();
    controller_->login();
    ASSERT_TRUE(run_until_calls_contain("buttons signed out")) << ::testing::PrintToString(window_.calls);
    const vt::services::ClientConfigStatus status = manager_->client_config_status();
    // The expected reason is built from the manager's present status with the function named
    // above, so speech and Settings page cannot drift apart unnoticed.
    const std::string said =
        "speak " + vt::_("login_failed_with_reason", {{"reason", vt::ui::sign_in_client_text(status)}});
    EXPECT_NE(std::find(window_.calls.begin(), window_.calls.end(), said), window_.calls.end())
        << ::testing::PrintToString(window_.calls);
    EXPECT_FALSE(status.usable);
    // A local file that cannot be used is still reported as the source; the status does not fall
    // back to the server.
    EXPECT_EQ(status.source == vt::services::ClientConfigSource::LocalFile, c.local_file);
    // A server that answered is not said to be out of reach: only the true reason is heard.
    const bool out_of_reach_said = std::find(window_.calls.begin(), window_.calls.end(),
                                             "speak " + vt::_("auth_connect_failed")) != window_.calls.end();
    // True for the first case alone: no local file and no server that answered.
    EXPECT_EQ(out_of_reach_said, !c.local_file && !c.server_answers_not_found)
        << ::testing::PrintToString(window_.calls);
    // None of the cases may get as far as the consent page.
    EXPECT_TRUE(browser_.opened().empty());
  }
}

// The account refused the sign-in for good on some request: the auth manager said so and ended
// it; the login buttons, the login field and the searcher follow.
TEST_F(AccountControllerTest, AWithdrawnSignInShowsTheSignedOutState) {
  save_token(3600s);
  auto o = options();
  // make_wired_manager passes the plain options, so this test wires the manager itself to add the
  // callback. The lambda looks controller_ up when it is called, so the controller must still be
  // there then.
  o.sign_in_withdrawn = [this] { controller_->on_sign_in_withdrawn(); };
  manager_ =
      vt::services::YouTubeAuthManager::get_instance([this](const std::string& text) { window_.speak(text); },
                                                     controller_->status_update_callback(), std::move(o));
  window_.manager = manager_.get();
  // Joined at once, so the service is set up before youtube_service() is asked for it.
  std::thread worker([this] { (void)manager_->get_authenticated_service(); });
  worker.join();
  const vt::services::ServicePtr service = manager_->youtube_service();
  ASSERT_NE(service, nullptr);
  // Both refusals are needed: the request is answered with an authorisation error, and the token
  // endpoint then turns the renewal down for good.
  api_.route("GET", "videos", {vt::test::auth_error()});
  tokens_.refuse("invalid_client", "The OAuth client was deleted.", 401);
  (void)service->execute_read_request({"videos", {{"part", "snippet"}, {"id", "dQw4w9WgXcQ"}}});
  gui_->run_pending();
  // The manager's message comes first and the signed-out display after it.
  EXPECT_EQ(take_calls(), plus(manager_message("auth_sign_in_expired"), login_ui(false)));
}

TEST_F(AccountControllerTest, ClearingTheSearchCacheSpeaksAndShowsTheSameText) {
  // The cache is cleared before anything is said, so the message reports something already done.
  controller_->clear_search_cache();
  const std::string text = vt::_("search_cache_cleared");
  EXPECT_EQ(take_calls(), Calls({"clear cache", "speak " + text, "status bar " + text}));
}

}  // namespace
