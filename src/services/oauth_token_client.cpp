// SPDX-License-Identifier: MIT
#include "services/oauth_token_client.h"

#include "base/json.h"
#include "utils/url_codec.h"

namespace vt::services {
namespace {

// Trades a refresh token for a new access token with one form-encoded POST to the address the
// credentials name. Missing fields, a status other than 200 and a reply without a token each throw
// a RefreshError with its own kind: State, Network or Parse. The credentials are only read;
// expiry, refresh token and scopes are set in the result only when the reply carries them in the
// expected type. make_token_refresher() binds this to an HTTP client.
security::RefreshedToken exchange(const HttpClient& http, const security::CredentialsFields& fields) {
  if (!fields.refresh_token || fields.refresh_token->empty() || !fields.token_uri || !fields.client_id ||
      !fields.client_secret) {
    throw security::RefreshError(
        "The credentials do not contain the fields needed to refresh the access token.", ErrorKind::State);
  }
  HttpRequest request;
  request.method = "POST";
  request.url = *fields.token_uri;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = url::encode_query({{"grant_type", "refresh_token"},
                                    {"client_id", *fields.client_id},
                                    {"client_secret", *fields.client_secret},
                                    {"refresh_token", *fields.refresh_token}});
  const HttpResponse response = http.send(request);
  const std::optional<Record> body = parse_record(response.body);
  const std::string where = "Token refresh at " + url_without_query(request.url);
  if (response.status != 200) {
    // Only the endpoint's error code and description: the rest of an error body is not ours
    // to show, and the request is never quoted.
    std::string detail = std::to_string(response.status) + " " + response.reason;
    std::string code;
    if (body && body->is_object()) {
      code = get_string(*body, "error");
      const std::string description = get_string(*body, "error_description");
      // The code "invalid_grant" with the description "Expired" reads "invalid_grant: Expired".
      // Without a code the HTTP status and reason stay, even if there is a description.
      if (!code.empty()) detail = code + (description.empty() ? "" : ": " + description);
    }
    // An endpoint may echo what it was sent, so both the message and the code pass through
    // redact() with these values.
    const std::vector<std::string> secrets = {*fields.refresh_token, *fields.client_secret,
                                              fields.token.value_or("")};
    throw security::RefreshError(redact(where + " failed: " + detail, secrets), ErrorKind::Network,
                                 redact(code, secrets));
  }
  if (!body || !body->is_object() || !(*body)["access_token"].is_string() ||
      (*body)["access_token"].get<std::string>().empty()) {
    throw security::RefreshError(where + " failed: no access token in the response.", ErrorKind::Parse);
  }
  security::RefreshedToken fresh;
  fresh.access_token = (*body)["access_token"].get<std::string>();
  if (const Record* expires = find_value(*body, "expires_in"); expires && expires->is_number()) {
    // The reply gives a lifetime, not a time: 3600 received at 12:00 means an expiry at 13:00,
    // counted from the local clock after the reply.
    fresh.expiry = security::utc_now() + std::chrono::seconds(expires->get<long long>());
  }
  if (const Record* refresh = find_value(*body, "refresh_token"); refresh && refresh->is_string()) {
    fresh.refresh_token = refresh->get<std::string>();
  }
  if (const Record* scope = find_value(*body, "scope"); scope && scope->is_string()) {
    std::vector<std::string> scopes;
    std::string_view rest = scope->get_ref<const std::string&>();
    while (!rest.empty()) {
      const auto blank = rest.find(' ');
      if (blank != 0) scopes.emplace_back(rest.substr(0, blank));
      // Needed for the last scope: npos + 1 wraps to 0, so nothing would be removed and the loop
      // would not end. "read  write" with two blanks still gives two scopes, since a blank at
      // position 0 adds none.
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    fresh.scopes = std::move(scopes);
  }
  return fresh;
}

}  // namespace

// The returned callable owns the client, so it can be kept and called after this function has
// returned.
security::TokenRefresher make_token_refresher(HttpClient http) {
  return
      [http = std::move(http)](const security::CredentialsFields& fields) { return exchange(http, fields); };
}

}  // namespace vt::services
