// SPDX-License-Identifier: MIT
#include "services/sign_in/authorized_transport.h"

#include "core/config.h"
#include "services/sign_in/oauth_token_client.h"

namespace vt::services {

// Sends requests with the access token of a shared credentials record and renews that token when
// it is not valid or is answered 401. send() passes refresh() the token it saw, so the record can
// tell whether another request has renewed it meanwhile. The factory gives the transport and its
// refresher the same client settings.
AuthorizedTransport::AuthorizedTransport(std::shared_ptr<security::OAuthCredentials> credentials,
                                         HttpClient http, security::TokenRefresher refresher,
                                         SignInRefusedHook on_sign_in_refused)
    : credentials_(std::move(credentials)),
      http_(std::move(http)),
      refresher_(std::move(refresher)),
      on_sign_in_refused_(std::move(on_sign_in_refused)) {}

void AuthorizedTransport::refresh(const std::optional<std::string>& seen_token) const {
  try {
    credentials_->refresh_unless_renewed(refresher_, seen_token);
  } catch (const security::RefreshError& error) {
    // Only a refusal for good reaches the hook; other refresh failures are just rethrown. An empty
    // hook is skipped, because calling an empty std::function throws.
    if (error.sign_in_refused() && on_sign_in_refused_) on_sign_in_refused_();
    throw;
  }
}

HttpResponse AuthorizedTransport::send(HttpRequest request) const {
  if (!credentials_->valid()) refresh(credentials_->access_token());
  // The header's index is kept so that a resend overwrites this one value instead of adding a
  // second Authorization header.
  const std::size_t auth_header = request.headers.size();
  request.headers.emplace_back("Authorization", "");
  for (int attempt = 0;; ++attempt) {
    const std::optional<std::string> token = credentials_->access_token();
    request.headers[auth_header].second = "Bearer " + token.value_or("");
    HttpResponse response = http_.send(request);
    // Attempts 0 and 1 may refresh and attempt 2 returns its 401 as it is, so one call sends at
    // most three times.
    if (response.status != 401 || attempt >= MAX_REFRESH_ATTEMPTS) return response;
    // Refused: renew unless another request already replaced the token that was refused.
    refresh(token);
  }
}

HttpClientOptions api_client_options() {
  HttpClientOptions options;
  options.timeout = std::chrono::seconds(config::YOUTUBE_API_REQUEST_TIMEOUT_SECONDS);
  return options;
}

std::shared_ptr<AuthorizedTransport> create_authorized_http(
    std::shared_ptr<security::OAuthCredentials> credentials, const HttpClientOptions& options,
    SignInRefusedHook on_sign_in_refused) {
  HttpClient http(options);
  return std::make_shared<AuthorizedTransport>(std::move(credentials), http, make_token_refresher(http),
                                               std::move(on_sign_in_refused));
}

}  // namespace vt::services
