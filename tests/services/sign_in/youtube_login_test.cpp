// SPDX-License-Identifier: MIT
#include <functional>

#include "services/auth_test_support.h"
#include "services/sign_in/youtube_auth.h"
#include "support/refused_threads.h"

using vt::services::AuthCallback;
using vt::test::AuthTest;
using vt::test::FakeConsentBrowser;
using Behaviour = vt::test::FakeConsentBrowser::Behaviour;
using Messages = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The messages a completed sign-in gives, in order. both() takes one key for the two channels, so
// the last message, spoken with one key and shown with another, is added by hand. The tests
// compare the whole list, so an extra or misplaced message fails as well.
Messages signed_in_messages() {
  Messages m = AuthTest::both({"auth_connecting", "auth_browser_prompt"});
  m.emplace_back("speak", vt::_("auth_logged_in"));
  m.emplace_back("status", vt::_("logged_in"));
  return m;
}

// One way a sign-in can go. result is used for more than the callback's answer: the test also
// expects the logged-in state and the presence of the token file to equal it.
struct LoginCase {
  const char* name;
  // Takes the base class because LoginTest is declared further down and itself needs this struct
  // as its parameter type; the cases cast back to LoginTest.
  std::function<void(AuthTest&)> arrange;  ///< serves the configuration, sets the browser up
  Messages messages;
  bool result;
  const char* logged;                ///< a text the log holds, or "" for an empty log
  std::vector<int> browser_answers;  ///< statuses the loopback server gave the browser
};

// Runs one sign-in per case. The arrange functions stand outside the class and use the small
// setters here to spoil one part of the set-up. They must run before the manager is built, since
// the test reads the settings when it fills in the options.
class LoginTest : public AuthTest, public ::testing::WithParamInterface<LoginCase> {
 public:
  void serve(const std::string& body) { serve_config_body(body); }
  void behave(Behaviour behaviour) { browser_.set_behaviour(behaviour); }
  std::string config() { return good_config(); }
  // Lets a case change the authorization address or the secret while the token address and the
  // section name stay good, so the failure can be put down to the changed part.
  std::string config_with(const std::string& auth_uri, const std::string& secret) {
    return vt::test::client_config_json(auth_uri, tokens_.token_url(), "installed", secret);
  }
  void fail_service_build() { fail_service_build_ = true; }
  void plain_http_config() { http_config_ = true; }
  void withhold_refresh_tokens() { tokens_.withhold_refresh_tokens(); }
  void short_wait() { wait_limit_ = 300ms; }
  // Sends the configuration request on to another host name on the same port, where a good
  // configuration is waiting. Following the redirect would lead to usable content, so the case
  // turns on the change of host and not on a missing page.
  void redirect_config_to(const std::string& host) {
    serve_config([this, host](vt::test::HttpFake& fake) {
      // The port is asked for when a request comes in, not while the routes are being set up.
      fake.server().Get(
          vt::test::CLIENT_CONFIG_PATH, [&fake, host](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://" + host + ":" + std::to_string(fake.port()) + "/elsewhere.json");
          });
      fake.server().Get("/elsewhere.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(good_config(), "application/json");
      });
    });
  }

  bool http_config_ = false;
  // Starts at the program's own limit. Only BrowserNeverCameBack shortens it, to 300 ms, so that
  // the case can run into the limit quickly.
  std::chrono::milliseconds wait_limit_ = vt::services::OAUTH_BROWSER_WAIT_LIMIT;
};

TEST_P(LoginTest, MessagesResultAndState) {
  const LoginCase& c = GetParam();
  // Has to come first: it starts the configuration server and sets the fields that the options
  // below are filled from.
  c.arrange(*this);
  auto o = options();
  // The address leads to the running configuration server, so what is wrong with it is the scheme.
  if (http_config_)
    o.client_secret_url = "http://127.0.0.1:" + std::to_string(config_server_->port()) + "/x.json";
  o.browser_wait_limit = wait_limit_;
  make_manager(std::move(o));
  EXPECT_EQ(login_and_wait(), c.result);
  // The callback may be heard while threads are still finishing. Waiting for them and running the
  // queue once more brings in late messages, which the comparison of the whole list would then
  // catch.
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  EXPECT_EQ(messages_, c.messages);
  EXPECT_EQ(manager_->is_logged_in(), c.result);
  // A failed sign-in must leave no token file behind, even when it failed after the browser step.
  EXPECT_EQ(fs::exists(token_file()), c.result);
  if (c.result) {
    EXPECT_EQ(manager_->credentials()->access_token(), vt::test::FakeTokenEndpoint::access_token(1));
    EXPECT_EQ(manager_->credentials()->refresh_token(), "1//fake-refresh-1");
    EXPECT_EQ(store().load_encrypted().first->access_token(), vt::test::FakeTokenEndpoint::access_token(1));
  } else {
    EXPECT_EQ(manager_->credentials(), nullptr);
  }
  // An empty text is a strict demand and not a skipped check: nothing at all may have been logged.
  if (*c.logged) {
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
  } else {
    EXPECT_EQ(log(), "");
  }
  // The browser reads its answers on a thread of its own, after the program has settled.
  EXPECT_TRUE(browser_.wait_for_answers(c.browser_answers.size()));
  std::vector<int> answers;
  for (const auto& [status, body] : browser_.answers()) answers.push_back(status);
  EXPECT_EQ(answers, c.browser_answers);
  // Only a closing 200 has to carry the success page; the 400 and 404 answers before it are not
  // compared by content. The check also covers sign-ins that fail later, because the browser's
  // part went well in those too.
  if (!answers.empty() && answers.back() == 200) {
    EXPECT_EQ(browser_.answers().back().second, vt::services::OAUTH_SUCCESS_PAGE);
  }
  expect_no_secret_in_log();
}

// Serves a good configuration and chooses what the browser does with the consent page. The cast
// down holds because the test passes its own LoginTest object to arrange.
void consent(AuthTest& t, Behaviour behaviour) {
  auto& test = static_cast<LoginTest&>(t);
  test.serve(test.config());
  test.behave(behaviour);
}

// The expected messages show how far a sign-in came: the cases that fail on the configuration lack
// "auth_browser_prompt" and have no browser answers. In ForeignStateFirst the answer with the
// wrong state gets 400, the flow goes on listening, the right one gets 200, and the sign-in
// succeeds with an empty log.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoginTest,
    ::testing::Values(
        LoginCase{"SignedIn",
                  [](AuthTest& t) { consent(t, Behaviour::Consent); },
                  signed_in_messages(),
                  true,
                  "",
                  {200}},
        // Answers that are not the waiting flow's get an error page; the flow goes on waiting.
        LoginCase{"ForeignStateFirst",
                  [](AuthTest& t) { consent(t, Behaviour::WrongState); },
                  signed_in_messages(),
                  true,
                  "",
                  {400, 200}},
        LoginCase{"MissingCodeFirst",
                  [](AuthTest& t) { consent(t, Behaviour::MissingCode); },
                  signed_in_messages(),
                  true,
                  "",
                  {400, 200}},
        LoginCase{"OtherPathFirst",
                  [](AuthTest& t) { consent(t, Behaviour::OtherPath); },
                  signed_in_messages(),
                  true,
                  "",
                  {404, 200}},
        LoginCase{"ConfigAddressNotHttps",
                  [](AuthTest& t) {
                    // Needed although the browser is never reached: the plain http address is
                    // built from the port of the configuration server that this call starts.
                    consent(t, Behaviour::Consent);
                    static_cast<LoginTest&>(t).plain_http_config();
                  },
                  AuthTest::both({"auth_connecting", "auth_login_error"}),
                  false,
                  "OAuth config URL must use HTTPS.",
                  {}},
        // A server that answered without the configuration is no connection problem: the
        // manager says nothing of it, and the sign-in's outcome says the true reason.
        LoginCase{"ConfigRedirectedOffItsHost",
                  [](AuthTest& t) { static_cast<LoginTest&>(t).redirect_config_to("localhost"); },
                  AuthTest::both({"auth_connecting"}),
                  false,
                  "redirected outside its trusted host",
                  {}},
        LoginCase{"ConfigNotFound",
                  [](AuthTest& t) { static_cast<LoginTest&>(t).serve_config([](vt::test::HttpFake&) {}); },
                  AuthTest::both({"auth_connecting"}),
                  false,
                  "failed with status 404",
                  {}},
        LoginCase{"ConfigServerUnreachable",
                  [](AuthTest&) {},  // no configuration server: nothing answers at its address
                  AuthTest::both({"auth_connecting", "auth_connect_failed"}),
                  false,
                  "could not be had",
                  {}},
        // Google answered the code without lasting access: nothing is kept as a sign-in.
        LoginCase{"GrantWithoutRefreshToken",
                  [](AuthTest& t) {
                    // The user does consent and the browser gets its 200; the lack shows only in
                    // the answer to the code exchange, after the browser's part is over.
                    consent(t, Behaviour::Consent);
                    static_cast<LoginTest&>(t).withhold_refresh_tokens();
                  },
                  AuthTest::both({"auth_connecting", "auth_browser_prompt", "auth_no_refresh_token"}),
                  false,
                  "no refresh token",
                  {200}},
        LoginCase{"ConfigNotJson",
                  [](AuthTest& t) { static_cast<LoginTest&>(t).serve("<html>maintenance</html>"); },
                  AuthTest::both({"auth_connecting", "auth_config_invalid"}),
                  false,
                  "",
                  {}},
        LoginCase{"ConfigWithoutInstalledSection",
                  [](AuthTest& t) { static_cast<LoginTest&>(t).serve(R"({"other": {"client_id": "x"}})"); },
                  AuthTest::both({"auth_connecting", "auth_login_error"}),
                  false,
                  "Unexpected error during OAuth login flow",
                  {}},
        // The configuration decides where the code and the client secret go.
        LoginCase{"AuthAddressOnAForeignHost",
                  [](AuthTest& t) {
                    auto& test = static_cast<LoginTest&>(t);
                    // Only the authorization address is foreign. The flow has to stop before the
                    // browser is opened, so there is no prompt among the messages.
                    test.serve(
                        test.config_with("https://accounts.evil.example/auth", vt::test::AUTH_CLIENT_SECRET));
                  },
                  AuthTest::both({"auth_connecting", "auth_login_error"}),
                  false,
                  "not an https address on a trusted host",
                  {}},
        LoginCase{"ServiceNotBuilt",
                  [](AuthTest& t) {
                    // The consent and the exchange go through, hence the message of a partial
                    // success after the service error. The callback still hears false, and neither
                    // credentials nor a token file may remain.
                    consent(t, Behaviour::Consent);
                    static_cast<LoginTest&>(t).fail_service_build();
                  },
                  AuthTest::both({"auth_connecting", "auth_browser_prompt", "auth_service_error",
                                  "auth_partial_success"}),
                  false,
                  "Failed to build YouTube authenticated service",
                  {200}},
        LoginCase{"UserRefused",
                  [](AuthTest& t) { consent(t, Behaviour::Refuse); },
                  AuthTest::both({"auth_connecting", "auth_browser_prompt", "auth_login_error"}),
                  false,
                  "refused in the browser",
                  {400}},
        LoginCase{"NoClientSecretForTheExchange",
                  [](AuthTest& t) {
                    // The empty secret is noticed only when the code is to be exchanged, so the
                    // browser has already been given its 200 when the sign-in fails.
                    auto& test = static_cast<LoginTest&>(t);
                    test.serve(test.config_with(test.tokens_.http().base_url() + "/auth", ""));
                  },
                  AuthTest::both({"auth_connecting", "auth_browser_prompt", "auth_login_error"}),
                  false,
                  "no \"client_secret\"",
                  {200}},
        LoginCase{"BrowserNeverCameBack",
                  [](AuthTest& t) {
                    // Nobody completes the consent page, so the wait ends by its limit alone and
                    // the loopback server never gives an answer.
                    consent(t, Behaviour::Abandon);
                    static_cast<LoginTest&>(t).short_wait();
                  },
                  AuthTest::both({"auth_connecting", "auth_browser_prompt", "auth_login_error"}),
                  false,
                  "did not come back to the sign-in in time",
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

class SignInFlowTest : public AuthTest {};

TEST_F(SignInFlowTest, ConsentPageGetsLoopbackRedirectStateAndS256Challenge) {
  serve_config_body(good_config());
  make_manager();
  ASSERT_EQ(login_and_wait(), true);
  ASSERT_EQ(browser_.opened().size(), 1u);
  const std::string opened = browser_.opened()[0];
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // test for a prefix.
  EXPECT_EQ(opened.rfind(tokens_.http().base_url() + "/o/oauth2/auth?", 0), 0u) << opened;
  // The text stops at the encoded colon before the port, so the check holds whatever port the
  // loopback server listens on.
  EXPECT_NE(opened.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
  EXPECT_NE(opened.find("code_challenge_method=S256"), std::string::npos);
  // Google gives a refresh token only for offline access; without it the sign-in would end with
  // its first access token.
  EXPECT_NE(opened.find("access_type=offline"), std::string::npos);
  EXPECT_NE(opened.find("prompt=consent"), std::string::npos);
  // The verifier protects the code only as long as it stays in the program: the consent address
  // may carry its S256 hash, but not the verifier itself.
  EXPECT_EQ(opened.find("code_verifier"), std::string::npos);
  EXPECT_EQ(opened.find(vt::test::AUTH_CLIENT_SECRET), std::string::npos);
  EXPECT_EQ(tokens_.code_exchanges(), 1);
  // The code exchange carried the verifier and the secret in its body, never in the address.
  for (const auto& request : tokens_.requests()) EXPECT_EQ(request.target, "/token");
}

// Google gives a refresh token with a client's first consent only, unless the consent page is
// asked for again: a second sign-in of the same client still lasts past its first hour.
TEST_F(SignInFlowTest, ARepeatSignInOfTheSameClientStillBringsLastingAccess) {
  serve_config_body(good_config());
  make_manager();
  ASSERT_EQ(login_and_wait(), true);
  ASSERT_EQ(login_and_wait(), true);
  ASSERT_NE(manager_->credentials(), nullptr);
  // The number at the end tells the grants apart: a 1 here would mean that the refresh token of
  // the first sign-in had been kept.
  EXPECT_EQ(manager_->credentials()->refresh_token(), "1//fake-refresh-2");
  EXPECT_EQ(store().load_encrypted().first->refresh_token(), "1//fake-refresh-2");
}

TEST_F(SignInFlowTest, SignOutDuringTheBrowserStepCancelsItAndClosesItsServer) {
  serve_config_body(good_config());
  browser_.set_behaviour(Behaviour::Abandon);
  make_manager();
  std::optional<bool> result;
  manager_->login(AuthCallback([&](bool ok) { result = ok; }));
  // An opened page shows that the flow has reached the browser step; a sign-out before that would
  // cancel it at some earlier point.
  ASSERT_TRUE(run_gui_until([&] { return browser_.opened().size() == 1; }));
  manager_->logout();
  // Cancelling does not leave the caller without an answer: the callback still comes, with false.
  ASSERT_TRUE(run_gui_until([&] { return result.has_value(); }));
  EXPECT_EQ(result, false);
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  // The user comes back too late: nobody listens any more.
  EXPECT_EQ(browser_.complete(0), -1);
  // No account was held yet, so the sign-out reports that the user is already logged out. The
  // cancelled sign-in adds no error message of its own.
  Messages expected = both({"auth_connecting", "auth_browser_prompt", "auth_already_logged_out"});
  EXPECT_EQ(messages_, expected);
  EXPECT_EQ(log(), "");
  EXPECT_FALSE(fs::exists(token_file()));
  // The flow was cancelled before a code came back, so there was nothing to exchange.
  EXPECT_EQ(tokens_.code_exchanges(), 0);
}

TEST_F(SignInFlowTest, SecondSignInCancelsTheAbandonedFirst) {
  serve_config_body(good_config());
  browser_.set_behaviour(Behaviour::Abandon);
  make_manager();
  std::optional<bool> first;
  manager_->login(AuthCallback([&](bool ok) { first = ok; }));
  ASSERT_TRUE(run_gui_until([&] { return browser_.opened().size() == 1; }));
  // Changed only after the first page was opened, so the first sign-in stays abandoned and the
  // second one gets its consent.
  browser_.set_behaviour(Behaviour::Consent);
  std::optional<bool> second;
  manager_->login(AuthCallback([&](bool ok) { second = ok; }));
  // Both callbacks are awaited: the sign-in that was pushed aside must be answered as well, not
  // just the one that replaced it.
  ASSERT_TRUE(run_gui_until([&] { return first.has_value() && second.has_value(); }));
  EXPECT_EQ(first, false);
  EXPECT_EQ(second, true);
  EXPECT_TRUE(manager_->is_logged_in());
  // The first flow's address no longer answers, so a late consent on the old page cannot disturb
  // the new sign-in.
  EXPECT_EQ(browser_.complete(0), -1);
  // Being replaced by a newer sign-in is not a failure and leaves no trace in the log.
  EXPECT_EQ(log(), "");
}

TEST_F(SignInFlowTest, SigningInAgainReplacesTheAccountAndClosesNothingItStillUses) {
  serve_config_body(good_config());
  make_manager();
  ASSERT_EQ(login_and_wait(), true);
  const auto first = manager_->youtube_service();
  ASSERT_EQ(login_and_wait(), true);
  // The second sign-in must build a service of its own and not hand back the one made for the
  // first token.
  EXPECT_NE(manager_->youtube_service(), first);
  // Memory and disk must both move on to the second grant; if the file kept the first, a restart
  // would bring the earlier account back.
  EXPECT_EQ(manager_->credentials()->access_token(), vt::test::FakeTokenEndpoint::access_token(2));
  EXPECT_EQ(store().load_encrypted().first->access_token(), vt::test::FakeTokenEndpoint::access_token(2));
}

TEST_F(SignInFlowTest, FailedSignInKeepsTheAccountHeldBefore) {
  save_token(3600s);
  serve_config_body(good_config());
  browser_.set_behaviour(Behaviour::Refuse);
  make_manager();
  EXPECT_EQ(login_and_wait(), false);
  ASSERT_NE(manager_->credentials(), nullptr);
  // The new sign-in takes the place of the old account only when it succeeds; until then the token
  // loaded at the start stays.
  EXPECT_EQ(manager_->credentials()->access_token(), vt::test::AUTH_OLD_TOKEN);
  EXPECT_TRUE(fs::exists(token_file()));
}

// A sign-in whose thread cannot start answers false with the sign-in's error, keeps the account
// held before and leaves nothing pending: the next sign-in runs.
TEST_F(SignInFlowTest, ASignInWhoseThreadCannotStartFailsAloudAndTheNextOneRuns) {
  serve_config_body(good_config());
  make_manager();
  std::optional<bool> result;
  {
    // Threads are refused only inside this block, so the sign-in at the end of the test can start
    // its own.
    vt::test::RefusedThreadStarts refused;
    manager_->login(AuthCallback([&](bool ok) { result = ok; }));
  }
  ASSERT_TRUE(run_gui_until([&] { return result.has_value(); }));
  EXPECT_EQ(result, false);
  // The whole list is compared: the error is the only message, and the "auth_connecting" of a
  // started sign-in is absent.
  EXPECT_EQ(messages_, both({"auth_login_error"}));
  EXPECT_TRUE(browser_.opened().empty());
  EXPECT_FALSE(manager_->is_logged_in());
  // Anything the failed start had left pending would show here as a sign-in that never answers or
  // answers false.
  EXPECT_EQ(login_and_wait(), true);
}

struct LogoutCase {
  const char* name;
  bool token_on_disk;
  bool silent;
  Messages messages;
};

class LogoutTest : public AuthTest, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(LogoutTest, ClearsEverythingAndSaysWhatHappened) {
  const LogoutCase& c = GetParam();
  if (c.token_on_disk) save_token(3600s);
  make_manager();
  // Read after the manager is built, so that only the step made by logout is counted.
  const int generation = manager_->auth_generation();
  manager_->logout(c.silent);
  gui_->run_pending();
  EXPECT_EQ(messages_, c.messages);
  EXPECT_EQ(manager_->credentials(), nullptr);
  EXPECT_EQ(manager_->youtube_service(), nullptr);
  EXPECT_FALSE(fs::exists(token_file()));
  // The generation goes up by exactly one in all the cases, even in NothingHeld, where there was
  // no account to drop.
  EXPECT_EQ(manager_->auth_generation(), generation + 1);
}

// Written out by hand because the spoken and the shown message have different keys.
Messages logout_success() {
  return {{"speak", vt::_("auth_logout_success")}, {"status", vt::_("logout_complete")}};
}

// Silent starts with the same stored token as SignedIn but expects an empty list: the flag
// suppresses the messages, while credentials, service and token file are cleared all the same.
INSTANTIATE_TEST_SUITE_P(Outcomes, LogoutTest,
                         ::testing::Values(LogoutCase{"SignedIn", true, false, logout_success()},
                                           LogoutCase{"NothingHeld", false, false,
                                                      AuthTest::both({"auth_already_logged_out"})},
                                           LogoutCase{"Silent", true, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
