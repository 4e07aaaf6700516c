// SPDX-License-Identifier: MIT
// The exchange with the OAuth token endpoint that renews an access token: one POST of the
// refresh token, client id and secret as a form to the record's token address.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/json.h"
#include "security/oauth_credentials.h"
#include "services/http_client.h"

namespace vt::services {

/// Refreshes through `http`. A refusal (an error answer or an answer without an access token)
/// throws security::RefreshError naming the endpoint's error code, never the request, the
/// rest of the answer or a token; a failed connection throws HttpTransportError.
[[nodiscard]] security::TokenRefresher make_token_refresher(HttpClient http);

/// What an OAuth endpoint's error answer may say in a message: its "error" code when that is
/// a plain code ("invalid_grant"), else the status and reason. Never a description or any
/// other part of the body.
[[nodiscard]] std::string oauth_failure_detail(const HttpResponse& response,
                                               const std::optional<Record>& body);
/// The lifetime an OAuth answer gives its access token ("expires_in", a number of seconds);
/// none when it is missing, not a number or out of all reason.
[[nodiscard]] std::optional<std::chrono::seconds> oauth_expires_in(const Record& body);

}  // namespace vt::services
