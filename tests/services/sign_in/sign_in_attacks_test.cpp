// SPDX-License-Identifier: MIT
// The sign-in under attack: another local user against its loopback redirect server, a token
// endpoint that echoes the secrets it was sent, and a configuration server that redirects off
// its host.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "services/sign_in/authorized_transport.h"
#include "services/sign_in/oauth_installed_flow.h"
#include "services/sign_in/oauth_token_client.h"
#include "support/fake_google.h"
#include "support/hostile_peers.h"
#include "support/http_fake.h"
#include "support/recording_shell.h"
#include "support/test_ca.h"
#include "utils/url_codec.h"

using namespace std::chrono_literals;
using vt::services::InstalledAppFlow;
using vt::services::InstalledAppFlowOptions;
using vt::services::OAuthClientConfig;
using vt::services::OAuthFlowCancel;
using vt::test::FakeConsentBrowser;
using vt::test::FakeTokenEndpoint;
using vt::test::RawClient;
using vt::test::TricklingClients;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* CLIENT_SECRET = "GOCSPX-SECRET-c";

/// The port of the loopback server that an authorization address sends the browser back to.
int redirect_port(const std::string& auth_url) {
  const auto split = vt::url::split_url(auth_url);
  const std::string redirect =
      vt::url::first_query_value(vt::url::parse_query(split->query), "redirect_uri").value_or("");
  return std::stoi(redirect.substr(redirect.rfind(':') + 1));
}

/// A sign-in run on a thread of its own, with the fake token endpoint and browser; the test
/// plays the other local user against its loopback port.
class SignInLoopback : public ::testing::Test {
 protected:
  SignInLoopback() {
    shell_.set_uri_handler([this](const std::string& uri) {
      {
        std::lock_guard lock(mutex_);
        port_ = redirect_port(uri);
        auth_url_ = uri;
      }
      changed_.notify_all();
    });
  }
  ~SignInLoopback() override {
    cancel_->cancel();
    if (thread_.joinable()) thread_.join();
  }

  /// Starts the sign-in and waits until its loopback server listens and the browser was sent.
  int start(InstalledAppFlowOptions options = {}) {
    if (options.wait_limit == vt::services::OAUTH_BROWSER_WAIT_LIMIT) options.wait_limit = 60s;
    const std::string base = tokens_.http().base_url();
    const OAuthClientConfig config{"client-id.apps.googleusercontent.com", CLIENT_SECRET,
                                   base + "/o/oauth2/auth", tokens_.token_url()};
    started_ = Clock::now();
    thread_ = std::thread([this, config, options] {
      try {
        signed_in_ = InstalledAppFlow(config, options).run(cancel_) != nullptr;
      } catch (const vt::Error& error) {
        std::lock_guard lock(mutex_);
        failure_ = error.what();
      }
      std::lock_guard lock(mutex_);
      ended_ = Clock::now();
      done_ = true;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 30s, [this] { return port_ != 0; });
    return port_;
  }
  /// The browser comes back now, consenting.
  void browser_consents() {
    std::string uri;
    {
      std::lock_guard lock(mutex_);
      uri = auth_url_;
    }
    browser_.open(uri);
  }
  /// Waits (bounded) for the sign-in to end; how long it ran.
  Clock::duration wait_for_end() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, 120s, [this] { return done_; })) << "the sign-in never ended";
    return ended_ - started_;
  }

  FakeTokenEndpoint tokens_;
  FakeConsentBrowser browser_{tokens_};
  vt::test::RecordingShell shell_;
  std::shared_ptr<OAuthFlowCancel> cancel_ = std::make_shared<OAuthFlowCancel>();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int port_ = 0;
  std::string auth_url_;
  bool done_ = false;
  bool signed_in_ = false;
  std::string failure_;
  Clock::time_point started_;
  Clock::time_point ended_;
};

TEST_F(SignInLoopback, AHugeBodyIsRefusedBeforeItIsRead) {
  const int port = start();
  RawClient client(port);
  ASSERT_TRUE(client.connected());
  // Another local user's 3,000 MiB POST: answered at once, and the server stops taking bytes.
  ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3145728000\r\n\r\n"));
  const std::size_t taken = client.send_filler(256u * 1024 * 1024);
  EXPECT_LT(taken, 32u * 1024 * 1024) << "the server kept reading a body it never needs";
  const std::string answer = client.read_until_closed(10s);
  if (!answer.empty()) {
    EXPECT_EQ(RawClient::status_of(answer), 405) << answer;
  }
}

TEST_F(SignInLoopback, EndlessHeadersAreRefusedAtTheHeadLimit) {
  const int port = start();
  RawClient client(port);
  ASSERT_TRUE(client.send("GET /?state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  std::size_t taken = 0;
  const std::string header = "X-Filler: " + std::string(1000, 'h') + "\r\n";
  for (std::size_t i = 0; i < 200u * 1024 && client.send(header, 2s); ++i) taken += header.size();
  EXPECT_LT(taken, 32u * 1024 * 1024) << "200 MiB of headers were taken in";
  const std::string answer = client.read_until_closed(10s);
  if (!answer.empty()) {
    EXPECT_EQ(RawClient::status_of(answer), 431) << answer.substr(0, 200);
  }
}

TEST_F(SignInLoopback, OnlyAGetOfTheRedirectPathIsAnswered) {
  const int port = start();
  const struct {
    const char* request;
    int status;
  } cases[] = {
      {"HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
      {"PUT /?state=x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405},
      {"GET /other?code=c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
      {"GET /?state=x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 400},
      {"GET /?state=x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"GET /?state=someone-else&code=c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400},
      {"nonsense\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    RawClient client(port);
    ASSERT_TRUE(client.send(c.request));
    EXPECT_EQ(RawClient::status_of(client.read_until_closed(10s)), c.status);
  }
  // None of them ended the wait: the real answer still signs in.
  browser_consents();
  wait_for_end();
  EXPECT_TRUE(signed_in_) << failure_;
}

TEST_F(SignInLoopback, TricklingConnectionsNeitherShutOutTheBrowserNorHoldTheServer) {
  InstalledAppFlowOptions options;
  options.loopback.read_time = 1s;
  const int port = start(options);
  // 30 connections that each send a request head one byte at a time: the browser's answer
  // still gets through at once.
  TricklingClients slow(port, 30, 100ms);
  std::this_thread::sleep_for(300ms);
  browser_consents();
  const auto took = wait_for_end();
  EXPECT_TRUE(signed_in_) << failure_;
  EXPECT_LT(took, 20s);
}

TEST_F(SignInLoopback, TheOverallLimitHoldsWhateverTheConnectionsDo) {
  InstalledAppFlowOptions options;
  options.wait_limit = 2s;
  const int port = start(options);
  TricklingClients slow(port, 30, 100ms);
  const auto took = wait_for_end();  // the browser never comes back
  EXPECT_NE(failure_.find("did not come back"), std::string::npos) << failure_;
  // The limit and the time it takes to close the server, not what the connections want.
  EXPECT_LT(took, options.wait_limit + 5s);
}

TEST_F(SignInLoopback, EachConnectionHasATimeToSendItsRequest) {
  InstalledAppFlowOptions options;
  options.loopback.read_time = 300ms;
  options.loopback.max_connections = 4;
  const int port = start(options);
  // An idle connection is closed after its time; one past the cap closes the oldest.
  RawClient idle(port);
  const auto opened = Clock::now();
  EXPECT_EQ(idle.read_until_closed(20s), "");
  EXPECT_LT(Clock::now() - opened, 10s);
  std::vector<std::unique_ptr<RawClient>> crowd;
  for (int i = 0; i < 20; ++i) crowd.push_back(std::make_unique<RawClient>(port));
  browser_consents();
  wait_for_end();
  EXPECT_TRUE(signed_in_) << failure_;
}

/// What a token endpoint that echoes its request makes of the secrets in it.
class EchoingTokenEndpoint : public ::testing::TestWithParam<bool> {
 protected:
  static void expect_no_secret(const std::string& text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
      const std::string encoded = vt::url::quote_plus(secret);
      EXPECT_EQ(text.find(encoded), std::string::npos) << encoded << " in: " << text;
    }
  }
  FakeTokenEndpoint tokens_;
};

TEST_P(EchoingTokenEndpoint, ARefreshFailureNamesNoSecretInAnyForm) {
  tokens_.refuse_echoing_the_request(GetParam());
  vt::security::CredentialsFields fields;
  fields.token = "ya29.old-SECRET-t";
  fields.refresh_token = "1//0gRefresh-SECRET-r";
  fields.token_uri = tokens_.token_url();
  fields.client_id = "client-id.apps.googleusercontent.com";
  fields.client_secret = CLIENT_SECRET;
  const auto refresher = vt::services::make_token_refresher(vt::services::HttpClient());
  try {
    (void)refresher(fields);
    ADD_FAILURE() << "refreshed";
  } catch (const vt::security::RefreshError& error) {
    const std::string text = error.what();
    expect_no_secret(text, {*fields.refresh_token, CLIENT_SECRET, *fields.token});
    EXPECT_EQ(text.find("grant_type"), std::string::npos) << "the request body is never quoted: " << text;
    EXPECT_NE(text.find(GetParam() ? "400" : "invalid_request"), std::string::npos) << text;
  }
}

TEST_P(EchoingTokenEndpoint, ACodeExchangeFailureNamesNoSecretInAnyForm) {
  tokens_.refuse_echoing_the_request(GetParam());
  vt::test::RecordingShell shell;
  FakeConsentBrowser browser(tokens_);
  shell.set_uri_handler([&](const std::string& uri) { browser.open(uri); });
  const std::string base = tokens_.http().base_url();
  InstalledAppFlow flow(
      {"client-id.apps.googleusercontent.com", CLIENT_SECRET, base + "/o/oauth2/auth", tokens_.token_url()},
      {});
  try {
    (void)flow.run(std::make_shared<OAuthFlowCancel>());
    ADD_FAILURE() << "signed in";
  } catch (const vt::Error& error) {
    const std::string text = error.what();
    expect_no_secret(text, {"4/fake-code-1", CLIENT_SECRET});
    EXPECT_EQ(text.find("code_verifier"), std::string::npos) << text;
  }
  EXPECT_EQ(tokens_.code_exchanges(), 1);
}

INSTANTIATE_TEST_SUITE_P(InDescriptionOrCode, EchoingTokenEndpoint, ::testing::Bool());

TEST(ClientConfigDownload, AHopOffTheTrustedHostIsNeverAsked) {
  const vt::test::TestCa& ca = vt::test::TestCa::shared();
  auto other = vt::test::HttpFake::https(ca);
  other->server().Get("/client_secret.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  other->start();
  auto maker = vt::test::HttpFake::https(ca);
  maker->server().Get("/config", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(maker->base_url() + "/moved");
  });
  maker->server().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other->base_url() + "/client_secret.json");
  });
  maker->start();
  vt::services::HttpClientOptions options;
  options.extra_ca_file = ca.ca_file().string();
  EXPECT_THROW((void)vt::services::download_client_config(maker->base_url() + "/config", options),
               vt::services::ClientConfigFetchError);
  EXPECT_EQ(maker->request_count(), 2u) << "the hop on the same host was followed";
  EXPECT_EQ(other->request_count(), 0u) << "the other host was asked before the hop was checked";
}

}  // namespace
