// SPDX-License-Identifier: MIT
// Shared pieces of the Data API tests: credentials aimed at the fake token endpoint, a retry
// policy that records pauses instead of sleeping, and a private error log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "security/oauth_credentials.h"
#include "services/youtube/api.h"
#include "support/fake_google.h"
#include "support/fake_youtube_account.h"
#include "support/temp_env.h"
#include "utils/error_logger.h"

namespace vt::test {

inline constexpr const char* TEST_REFRESH_TOKEN = "1//refresh-SECRET-r";
inline constexpr const char* TEST_CLIENT_SECRET = "GOCSPX-SECRET-c";
inline constexpr const char* TEST_OLD_TOKEN = "ya29.old-SECRET-t";

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override { ErrorLogger::reset_for_testing(); }
  void TearDown() override { ErrorLogger::reset_for_testing(); }

  /// Credentials whose token is `token` and expires `valid_for` from now (negative: expired).
  [[nodiscard]] std::shared_ptr<security::OAuthCredentials> credentials(
      std::chrono::seconds valid_for, const char* token = TEST_OLD_TOKEN) const {
    security::CredentialsFields f;
    f.token = token;
    f.refresh_token = TEST_REFRESH_TOKEN;
    f.token_uri = tokens_.token_url();
    f.client_id = "client-id.apps.googleusercontent.com";
    f.client_secret = TEST_CLIENT_SECRET;
    f.expiry = security::utc_now() + valid_for;
    return std::make_shared<security::OAuthCredentials>(f);
  }

  [[nodiscard]] services::ApiSettings settings() {
    services::ApiSettings s;
    s.base_url = api_.base_url();
    s.retry.sleep = [this](std::chrono::duration<double> pause) {
      std::lock_guard lock(mutex_);
      pauses_.push_back(pause.count());
    };
    s.retry.random = [] { return 0.5; };
    // As the auth manager's hook is told (it then ends the sign-in and says so once): counted.
    s.on_sign_in_refused = [this] { ++sign_in_refusals_; };
    return s;
  }
  /// Withdraws the sign-in as a revoked grant does: the next `method` request of `resource`
  /// answers 401 and the refresh that follows is refused for good. Needs the served account.
  void withdraw_sign_in_at(const std::string& method, const std::string& resource) {
    const auto seen = static_cast<int>(api_.requests_to(method, resource).size());
    api_.account().fail(method, resource, seen + 1, auth_error());
    tokens_.refuse("invalid_grant", "Token has been expired or revoked.");
  }

  [[nodiscard]] std::vector<double> pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  [[nodiscard]] std::string log() const { return read_file(app_.app_data_dir() / "errors.log"); }

  /// No secret of the test's credentials (old or granted tokens included) in `text`.
  static void expect_no_secret(const std::string& text) {
    for (const char* secret : {TEST_REFRESH_TOKEN, TEST_CLIENT_SECRET, TEST_OLD_TOKEN, "fake-access-"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
    }
  }
  /// Tokens travelled only in Authorization headers: never in an address.
  void expect_tokens_only_in_headers() const {
    for (const auto& request : api_.requests()) {
      expect_no_secret(request.target);
      EXPECT_EQ(request.header("Authorization").rfind("Bearer ", 0), 0u) << request.target;
    }
    for (const auto& request : tokens_.requests()) expect_no_secret(request.target);
  }

  TempAppData app_;
  FakeTokenEndpoint tokens_;
  FakeYoutubeApi api_;
  std::mutex mutex_;
  std::vector<double> pauses_;
  /// The refusals for good that requests met (see settings()).
  std::atomic<int> sign_in_refusals_{0};
};

}  // namespace vt::test
