// SPDX-License-Identifier: MIT
// The exchange with the OAuth token endpoint that renews an access token: one POST of the
// refresh token, client id and secret as a form to the record's token address.
#pragma once

#include "security/oauth_credentials.h"
#include "services/http_client.h"

namespace vt::services {

/// Refreshes through `http`. A refusal (an error answer or an answer without an access token)
/// throws security::RefreshError naming the endpoint's error code and description, never the
/// request or a token; a failed connection throws HttpTransportError.
[[nodiscard]] security::TokenRefresher make_token_refresher(HttpClient http);

}  // namespace vt::services
