// SPDX-License-Identifier: MIT
#include "services/sign_in/oauth_token_client.h"

#include <algorithm>

#include "base/json.h"
#include "utils/url_codec.h"

namespace vt::services {
namespace {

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
    const std::vector<std::string> secrets = {*fields.refresh_token, *fields.client_secret,
                                              fields.token.value_or("")};
    // The endpoint's error code tells a refused grant (the sign-in is gone) from a passing fault.
    const std::string code = body && body->is_object() ? get_string(*body, "error") : std::string();
    throw security::RefreshError(redact(where + " failed: " + oauth_failure_detail(response, body), secrets),
                                 ErrorKind::Network, redact(code, secrets));
  }
  const std::string access_token = body ? get_string(*body, "access_token") : std::string();
  if (access_token.empty()) {
    throw security::RefreshError(where + " failed: no access token in the response.", ErrorKind::Parse);
  }
  security::RefreshedToken fresh;
  fresh.access_token = access_token;
  if (const auto lifetime = oauth_expires_in(*body)) fresh.expiry = security::utc_now() + *lifetime;
  if (const Record* refresh = find_value(*body, "refresh_token"); refresh && refresh->is_string()) {
    fresh.refresh_token = refresh->get<std::string>();
  }
  if (const Record* scope = find_value(*body, "scope"); scope && scope->is_string()) {
    std::vector<std::string> scopes;
    std::string_view rest = scope->get_ref<const std::string&>();
    while (!rest.empty()) {
      const auto blank = rest.find(' ');
      if (blank != 0) scopes.emplace_back(rest.substr(0, blank));
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    fresh.scopes = std::move(scopes);
  }
  return fresh;
}

}  // namespace

std::string oauth_failure_detail(const HttpResponse& response, const std::optional<Record>& body) {
  // Only the endpoint's error code, and only when it looks like one: the rest of the body is
  // not ours to log (an endpoint that echoes the request would put the form body with its
  // secrets there).
  const std::string code = body ? get_string(*body, "error") : std::string();
  const bool plain_code =
      !code.empty() && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-';
      });
  if (plain_code) return code;
  return std::to_string(response.status) + (response.reason.empty() ? "" : " " + response.reason);
}

std::optional<std::chrono::seconds> oauth_expires_in(const Record& body) {
  const Record* value = find_value(body, "expires_in");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double seconds = value->get<double>();
  // A lifetime of over ten years (or none at all) is not one a server means.
  if (!(seconds >= 0) || seconds > 10.0 * 365 * 24 * 3600) return std::nullopt;
  return std::chrono::seconds(static_cast<long long>(seconds));
}

security::TokenRefresher make_token_refresher(HttpClient http) {
  return
      [http = std::move(http)](const security::CredentialsFields& fields) { return exchange(http, fields); };
}

}  // namespace vt::services
