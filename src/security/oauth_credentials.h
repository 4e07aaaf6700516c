// SPDX-License-Identifier: MIT
// The OAuth credentials record: access token, refresh token, expiry, client id and secret,
// scopes and account data, with its token JSON form (the text the token file seals) and a
// refresh that concurrent callers share. The exchange with the token endpoint is handed in by
// the services layer, which owns HTTP.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"

namespace vt::security {

using UtcTime = std::chrono::sys_time<std::chrono::microseconds>;

/// A token counts as expired this long before its expiry time.
inline constexpr std::chrono::microseconds TOKEN_EXPIRY_SKEW =
    std::chrono::minutes(3) + std::chrono::seconds(45);
inline constexpr std::string_view DEFAULT_UNIVERSE_DOMAIN = "googleapis.com";

[[nodiscard]] UtcTime utc_now();

/// "YYYY-MM-DDTHH:MM:SS", ".ffffff" when the microseconds are not zero, then "Z".
[[nodiscard]] std::string format_expiry(UtcTime time);
/// Trailing "Z"s stripped, everything from the first point dropped, the rest read as
/// "%Y-%m-%dT%H:%M:%S" in UTC; nullopt when it does not fit.
[[nodiscard]] std::optional<UtcTime> parse_expiry(std::string_view text);

/// The record's fields. Optional ones are left out of the token JSON when empty.
struct CredentialsFields {
  std::optional<std::string> token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> token_uri;
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
  std::optional<std::vector<std::string>> scopes;
  std::optional<std::string> rapt_token;
  std::string universe_domain{DEFAULT_UNIVERSE_DOMAIN};
  std::string account;
  std::optional<UtcTime> expiry;
  /// The account's channel name as the sign-in read it, kept with the token so that every run
  /// names the account; none when it could not be read.
  std::optional<std::string> account_name;
  /// Taken over from a token JSON when present; never written back.
  std::optional<Record> quota_project_id;
  std::optional<Record> trust_boundary;
};

/// What a refresh brings back from the token endpoint.
struct RefreshedToken {
  std::string access_token;
  std::optional<UtcTime> expiry;
  std::optional<std::string> refresh_token;  ///< when the endpoint issued a new one
  std::optional<std::vector<std::string>> scopes;
};

/// Performs one exchange with the token endpoint for these fields; throws on failure.
using TokenRefresher = std::function<RefreshedToken(const CredentialsFields&)>;

/// A refresh the token endpoint refused, or whose answer could not be used. The message
/// never holds a token or secret.
class RefreshError : public Error {
 public:
  explicit RefreshError(const std::string& message, ErrorKind kind = ErrorKind::Network,
                        std::string oauth_error = {})
      : Error(kind, message), oauth_error_(std::move(oauth_error)) {}
  /// The endpoint's OAuth error code ("invalid_grant"); empty when it sent none.
  [[nodiscard]] const std::string& oauth_error() const { return oauth_error_; }
  /// The endpoint refused the grant itself: the refresh token was revoked or has expired, and
  /// no later refresh will work.
  [[nodiscard]] bool grant_refused() const { return oauth_error_ == "invalid_grant"; }
  /// The endpoint no longer knows the OAuth client (deleted, or its secret replaced): no
  /// refresh through it will work either.
  [[nodiscard]] bool client_refused() const { return oauth_error_ == "invalid_client"; }
  /// Either: the sign-in is gone for good.
  [[nodiscard]] bool sign_in_refused() const { return grant_refused() || client_refused(); }

 private:
  std::string oauth_error_;
};

/// The record. Shared (not copied) by every transport that uses it, so one refresh serves all.
class OAuthCredentials {
 public:
  explicit OAuthCredentials(CredentialsFields fields);

  /// A copy of the fields as they stand.
  [[nodiscard]] CredentialsFields fields() const;
  [[nodiscard]] std::optional<std::string> access_token() const;
  [[nodiscard]] std::optional<std::string> refresh_token() const;
  /// True once `now` reaches the expiry time less TOKEN_EXPIRY_SKEW; never without expiry.
  [[nodiscard]] bool expired(UtcTime now = utc_now()) const;
  /// Holds an access token that has not expired.
  [[nodiscard]] bool valid(UtcTime now = utc_now()) const;
  /// Holds a refresh token that is not empty: the sign-in lasts past its access token.
  [[nodiscard]] bool can_refresh() const;
  [[nodiscard]] std::optional<std::string> account_name() const;
  void set_account_name(std::optional<std::string> name);

  /// The token JSON: members in their fixed order ("account_name" last), nulls left out, ", " and ": "
  /// separators, every non-ASCII character as a \u escape.
  [[nodiscard]] std::string to_json() const;
  /// Rebuilds a record from a parsed token JSON with the store's scopes and token address.
  /// Throws vt::Error (InvalidValue) when "refresh_token", "client_id" or "client_secret" is
  /// not a member, a member has the wrong type, or "expiry" does not fit its pattern. An
  /// "account_name" that is no text is left out: the sign-in holds without the name.
  [[nodiscard]] static std::shared_ptr<OAuthCredentials> from_json(const Record& info,
                                                                   const std::vector<std::string>& scopes,
                                                                   const std::string& token_uri,
                                                                   UtcTime now = utc_now());

  /// Renews the access token in place through `refresher`, one caller at a time. Throws what
  /// the refresher throws; the record is then unchanged.
  void refresh(const TokenRefresher& refresher);
  /// The same for a caller that found `seen_token` (none included) expired or refused: when,
  /// after waiting its turn, the record holds another token that is valid, another caller has
  /// refreshed already and no exchange is made. Two threads that find the same token stale
  /// cause one refresh.
  void refresh_unless_renewed(const TokenRefresher& refresher, const std::optional<std::string>& seen_token);

  /// Callers inside a refresh, waiting or working (tests wait on it).
  [[nodiscard]] int refreshes_in_progress() const { return in_refresh_.load(); }

 private:
  void run_refresh(const TokenRefresher& refresher, bool unless_renewed,
                   const std::optional<std::string>& seen_token);

  mutable std::mutex mutex_;  // guards fields_
  std::mutex refresh_mutex_;  // one exchange at a time; never held while mutex_ waits on it
  std::atomic<int> in_refresh_{0};
  CredentialsFields fields_;
};

/// `text` as a JSON string the way the token JSON writes it (ASCII only).
[[nodiscard]] std::string ascii_json_string(std::string_view text);

}  // namespace vt::security
