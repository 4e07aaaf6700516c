// SPDX-License-Identifier: MIT
// The auth manager's test bench: a private token folder, the fake token endpoint and Data API
// over HTTPS with the test CA, the maker's server with the client configuration, a fake
// browser behind the platform shell, and a queued GUI thread that records what reaches speech
// and the status field.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/sign_in/youtube_auth.h"
#include "support/fake_google.h"
#include "support/fake_youtube_account.h"
#include "support/recording_shell.h"
#include "support/temp_env.h"
#include "support/test_ca.h"
#include "utils/error_logger.h"

namespace vt::test {

inline constexpr const char* AUTH_REFRESH_TOKEN = "1//refresh-SECRET-r";
inline constexpr const char* AUTH_CLIENT_SECRET = "GOCSPX-SECRET-c";
inline constexpr const char* AUTH_OLD_TOKEN = "ya29.old-SECRET-t";
inline constexpr const char* CLIENT_CONFIG_PATH = "/vellumtide/private/client_secret.json";

class AuthTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A sign-in reads the account's channel name once.
    api_.route_where("GET", "channels", "mine", "true", {own_channel(FakeYoutubeAccount::CHANNEL_TITLE)});
    ErrorLogger::reset_for_testing();
    services::YouTubeAuthManager::reset_instance_for_testing();
    shell_.set_uri_handler([this](const std::string& uri) { browser_.open(uri); });
  }
  void TearDown() override {
    if (manager_) manager_->shutdown();
    manager_.reset();
    // Workers of this test end before its fakes go.
    EXPECT_TRUE(wait_for_spawned_threads(std::chrono::seconds(30)));
    services::YouTubeAuthManager::reset_instance_for_testing();
    ErrorLogger::reset_for_testing();
  }

  /// The maker's server: `routes` registered on it before it starts.
  void serve_config(const std::function<void(HttpFake&)>& routes) {
    config_server_ = HttpFake::https(ca_);
    routes(*config_server_);
    config_server_->start();
  }
  /// The maker's server answering the client configuration `body`.
  void serve_config_body(const std::string& body) {
    serve_config([body](HttpFake& fake) {
      fake.server().Get(CLIENT_CONFIG_PATH, [body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json");
      });
    });
  }
  [[nodiscard]] std::string good_config() {
    const std::string base = tokens_.http().base_url();
    return client_config_json(base + "/o/oauth2/auth", tokens_.token_url());
  }

  [[nodiscard]] services::AuthManagerOptions options() {
    services::AuthManagerOptions o;
    o.dispatcher = gui_;
    o.token_file = token_file().string();
    o.legacy_token_file = legacy_file().string();
    o.store.sealer = sealer_;
    o.store.token_uri = tokens_.token_url();
    o.store.fault_hook = [this](platform::WriteStep) { return !fail_writes_; };
    o.api.base_url = api_.base_url();
    o.api.http.extra_ca_file = ca_.ca_file().string();
    o.api.retry.sleep = [](std::chrono::duration<double>) {};
    o.http.extra_ca_file = ca_.ca_file().string();
    o.client_secret_url = (config_server_ ? config_server_->base_url() : std::string("https://127.0.0.1:1")) +
                          CLIENT_CONFIG_PATH;
    o.trusted_oauth_hosts = {"127.0.0.1"};
    if (fail_service_build_) {
      o.service_factory = [](std::shared_ptr<security::OAuthCredentials>) -> services::ServicePtr {
        throw Error("the Data API client could not be set up");
      };
    }
    return o;
  }

  services::YouTubeAuthManager& make_manager(std::optional<services::AuthManagerOptions> o = std::nullopt) {
    manager_ = services::YouTubeAuthManager::get_instance(
        [this](const std::string& text) { messages_.emplace_back("speak", text); },
        [this](const std::string& text) { messages_.emplace_back("status", text); },
        o ? std::move(*o) : options());
    return *manager_;
  }

  /// A store over the test's token files (to put a token in place or look at one).
  [[nodiscard]] security::EncryptedCredentialStore store() const {
    security::EncryptedCredentialStore::Options o;
    o.sealer = sealer_;
    o.token_uri = tokens_.token_url();
    return security::EncryptedCredentialStore(token_file().string(), legacy_file().string(),
                                              {"https://www.googleapis.com/auth/youtube.readonly",
                                               "https://www.googleapis.com/auth/youtube.force-ssl"},
                                              o);
  }
  /// Saves a token expiring `valid_for` from now (negative: expired) as the signed-in account.
  void save_token(std::chrono::seconds valid_for, const char* token = AUTH_OLD_TOKEN) const {
    security::CredentialsFields f;
    f.token = token;
    f.refresh_token = AUTH_REFRESH_TOKEN;
    f.token_uri = tokens_.token_url();
    f.client_id = "client-id.apps.googleusercontent.com";
    f.client_secret = AUTH_CLIENT_SECRET;
    f.expiry = security::utc_now() + valid_for;
    ASSERT_TRUE(store().save(std::make_shared<security::OAuthCredentials>(f)));
  }

  [[nodiscard]] std::filesystem::path folder() const { return app_.root() / "tokens"; }
  [[nodiscard]] std::filesystem::path token_file() const { return folder() / "youtube_token.dat"; }
  [[nodiscard]] std::filesystem::path backup_file() const { return folder() / "youtube_token.dat.bak"; }
  [[nodiscard]] std::filesystem::path legacy_file() const { return folder() / "youtube_token.json"; }
  [[nodiscard]] std::string log() const { return read_file(app_.app_data_dir() / "errors.log"); }

  /// Runs the GUI thread's queue until `done` holds (bounded); false when it never did.
  template <typename Done>
  bool run_gui_until(Done done) {
    for (int i = 0; i < 3000; ++i) {
      gui_->run_pending();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  /// Starts a sign-in and runs the GUI thread until its result arrives.
  std::optional<bool> login_and_wait() {
    std::optional<bool> result;
    auto holder = std::make_shared<std::optional<bool>>();
    manager_->login(services::AuthCallback([holder](bool ok) { *holder = ok; }));
    if (run_gui_until([&] { return holder->has_value(); })) result = *holder;
    return result;
  }
  /// The message keys' English texts on both channels, in order.
  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> both(
      const std::vector<std::string>& keys) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& key : keys) {
      out.emplace_back("speak", vt::_(key));
      out.emplace_back("status", vt::_(key));
    }
    return out;
  }
  void expect_no_secret_in_log() const {
    const std::string text = log();
    for (const char* secret : {AUTH_REFRESH_TOKEN, AUTH_CLIENT_SECRET, AUTH_OLD_TOKEN, "fake-access-",
                               "fake-refresh-", "fake-code-", "code_verifier", "ya29.", "1//"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in the log:\n" << text;
    }
  }

  TempAppData app_;
  const TestCa& ca_ = TestCa::shared();
  FakeTokenEndpoint tokens_{&ca_};
  FakeYoutubeApi api_{&ca_};
  std::unique_ptr<HttpFake> config_server_;
  FakeConsentBrowser browser_{tokens_};
  RecordingShell shell_;
  std::shared_ptr<QueueDispatcher> gui_ = std::make_shared<QueueDispatcher>();
  std::shared_ptr<security::TokenSealer> sealer_ = std::make_shared<security::TokenSealer>(
      platform::DataProtection(app_.root() / "key" / "data_protection.key"), [] {
        return security::MachineFacts{"machine", "", "x86_64", "1"};
      });
  std::atomic<bool> fail_writes_{false};
  bool fail_service_build_ = false;
  std::vector<std::pair<std::string, std::string>> messages_;
  std::shared_ptr<services::YouTubeAuthManager> manager_;
};

}  // namespace vt::test
