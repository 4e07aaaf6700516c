// SPDX-License-Identifier: MIT
// An HTTP client bound to one OAuth credentials record: every request carries the access token
// in its Authorization header (never in the address). A token that is missing or expired is
// refreshed before sending; a 401 answer refreshes and resends, at most twice per request. The
// record is shared, so a refresh made here serves every transport over it. A refresh that the
// token endpoint refuses for good (the grant or the client withdrawn) is told to the owner of
// the sign-in before it is thrown, so the sign-in ends wherever the refusal is met.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "security/oauth_credentials.h"
#include "services/http_client.h"

namespace vt::services {

/// How many times one request may refresh after a 401 answer.
inline constexpr int MAX_REFRESH_ATTEMPTS = 2;

/// Told, on the requesting thread, that the token endpoint refused the sign-in for good.
using SignInRefusedHook = std::function<void()>;

class AuthorizedTransport {
 public:
  AuthorizedTransport(std::shared_ptr<security::OAuthCredentials> credentials, HttpClient http,
                      security::TokenRefresher refresher, SignInRefusedHook on_sign_in_refused = {});

  /// Sends `request` with the token; returns the final answer whatever its status. Throws
  /// what a refresh throws (security::RefreshError) and HttpTransportError.
  [[nodiscard]] HttpResponse send(HttpRequest request) const;
  void close() const { http_.close(); }
  [[nodiscard]] const HttpClient& http() const { return http_; }

  [[nodiscard]] const std::shared_ptr<security::OAuthCredentials>& credentials() const {
    return credentials_;
  }

 private:
  /// Refreshes unless `seen_token` was replaced meanwhile; a refusal for good is told first.
  void refresh(const std::optional<std::string>& seen_token) const;

  std::shared_ptr<security::OAuthCredentials> credentials_;
  HttpClient http_;
  security::TokenRefresher refresher_;
  SignInRefusedHook on_sign_in_refused_;
};

/// A new transport over `credentials` on a new plain client with `options` (whose time-out is
/// the Data API's 30 seconds by default); refreshes go through the same client.
[[nodiscard]] std::shared_ptr<AuthorizedTransport> create_authorized_http(
    std::shared_ptr<security::OAuthCredentials> credentials, const HttpClientOptions& options,
    SignInRefusedHook on_sign_in_refused = {});

/// The plain-client options of every Data API transport.
[[nodiscard]] HttpClientOptions api_client_options();

}  // namespace vt::services
