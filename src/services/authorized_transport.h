// SPDX-License-Identifier: MIT
// An HTTP client bound to one OAuth credentials record: every request carries the access token
// in its Authorization header (never in the address). A token that is missing or expired is
// refreshed before sending; a 401 answer refreshes and resends, at most twice per request. The
// record is shared, so a refresh made here serves every transport over it.
#pragma once

#include <memory>

#include "security/oauth_credentials.h"
#include "services/http_client.h"

namespace vt::services {

/// How many times one request may refresh after a 401 answer.
inline constexpr int MAX_REFRESH_ATTEMPTS = 2;

class AuthorizedTransport {
 public:
  AuthorizedTransport(std::shared_ptr<security::OAuthCredentials> credentials, HttpClient http,
                      security::TokenRefresher refresher);

  /// Sends `request` with the token; returns the final answer whatever its status. Throws
  /// what a refresh throws (security::RefreshError) and HttpTransportError.
  [[nodiscard]] HttpResponse send(HttpRequest request) const;
  void close() const { http_.close(); }
  [[nodiscard]] const HttpClient& http() const { return http_; }

  [[nodiscard]] const std::shared_ptr<security::OAuthCredentials>& credentials() const {
    return credentials_;
  }

 private:
  std::shared_ptr<security::OAuthCredentials> credentials_;
  HttpClient http_;
  security::TokenRefresher refresher_;
};

/// A new transport over `credentials` on a new plain client with `options` (whose time-out is
/// the Data API's 30 seconds by default); refreshes go through the same client.
[[nodiscard]] std::shared_ptr<AuthorizedTransport> create_authorized_http(
    std::shared_ptr<security::OAuthCredentials> credentials, const HttpClientOptions& options);

/// The plain-client options of every Data API transport.
[[nodiscard]] HttpClientOptions api_client_options();

}  // namespace vt::services
