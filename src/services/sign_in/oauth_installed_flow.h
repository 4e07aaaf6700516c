// SPDX-License-Identifier: MIT
// The two outside exchanges of an interactive sign-in: downloading the OAuth client
// configuration from the maker's server, and the installed-application flow (the browser's
// consent page, a loopback redirect server, PKCE and the code exchange).
//
// The redirect server listens on 127.0.0.1 on a port the system chooses and answers only a
// GET of its path, within the limits of LoopbackRedirectServer (another local user can reach
// it); the wait for the browser's answer has a time limit that holds whatever its connections
// do, and can be cancelled from another thread. Only answers with the flow's own state and a
// code end the wait; anything else gets an error page. The
// configuration decides where the code and client secret go, so its addresses are accepted only
// as https on trusted hosts. No text made here ever holds the code, the verifier or a secret.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "security/oauth_credentials.h"
#include "services/http_client.h"
#include "services/sign_in/loopback_redirect_server.h"

namespace vt::services {

/// How long the flow waits for the browser to come back.
inline constexpr std::chrono::minutes OAUTH_BROWSER_WAIT_LIMIT{5};
/// The answer page of a completed flow.
inline constexpr const char* OAUTH_SUCCESS_PAGE =
    "The authentication flow has completed. You may close this window.";

/// The configuration could not be fetched (no connection, TLS, time-out, redirect rules, a
/// redirect off the trusted host, an error status).
class ClientConfigFetchError : public Error {
 public:
  explicit ClientConfigFetchError(const std::string& message, bool answered = false)
      : Error(ErrorKind::Network, message), answered_(answered) {}
  /// The server was reached and answered without the configuration (an error status, a
  /// redirect it may not make): no connection problem.
  [[nodiscard]] bool answered() const { return answered_; }

 private:
  bool answered_;
};
/// The configuration's body is not JSON.
class ClientConfigInvalidError : public Error {
 public:
  explicit ClientConfigInvalidError(const std::string& message) : Error(ErrorKind::Parse, message) {}
};

/// One GET of `url`. An address that is not https throws vt::Error "OAuth config URL must use
/// HTTPS." before any request; the final address must be https on the same host.
[[nodiscard]] Record download_client_config(const std::string& url, const HttpClientOptions& options);

/// The usable section of a client configuration ("web" before "installed").
struct OAuthClientConfig {
  std::string client_id;
  std::string client_secret;  ///< may be empty: the code exchange then fails
  std::string auth_uri;
  std::string token_uri;
};

/// Google's published OAuth hosts.
[[nodiscard]] std::vector<std::string> default_trusted_oauth_hosts();

/// Reads the section; throws vt::Error (InvalidValue) when there is none, a member is missing
/// or not text, or `auth_uri` or `token_uri` is not https on one of `trusted_hosts`.
[[nodiscard]] OAuthClientConfig parse_client_config(const Record& config,
                                                    const std::vector<std::string>& trusted_hosts);

/// Cancels a waiting flow from another thread (a newer sign-in, a sign-out, shutdown).
class OAuthFlowCancel {
 public:
  void cancel();
  [[nodiscard]] bool cancelled() const;

 private:
  friend class InstalledAppFlow;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  std::function<void()> on_cancel_;  ///< stops the loopback server
};

struct InstalledAppFlowOptions {
  std::vector<std::string> scopes;
  HttpClientOptions http;
  std::chrono::milliseconds wait_limit = OAUTH_BROWSER_WAIT_LIMIT;
  LoopbackServerLimits loopback;
};

class InstalledAppFlow {
 public:
  InstalledAppFlow(OAuthClientConfig config, InstalledAppFlowOptions options);

  /// Opens the loopback server, sends the browser (through the platform shell) to the consent
  /// page, waits for the redirect, exchanges the code and returns the new credentials. Throws
  /// vt::Error on every failure: no port, the browser did not start, the user refused, the
  /// time limit, cancellation, the endpoint refused the code.
  [[nodiscard]] std::shared_ptr<security::OAuthCredentials> run(
      const std::shared_ptr<OAuthFlowCancel>& cancel);

 private:
  [[nodiscard]] std::shared_ptr<security::OAuthCredentials> exchange_code(const std::string& code,
                                                                          const std::string& redirect_uri,
                                                                          const std::string& verifier) const;

  OAuthClientConfig config_;
  InstalledAppFlowOptions options_;
};

/// Random URL-safe text of `bytes` random bytes (base64url without padding).
[[nodiscard]] std::string random_url_token(std::size_t bytes);
/// The PKCE S256 challenge of `verifier`: base64url(SHA-256(verifier)) without padding.
[[nodiscard]] std::string pkce_s256_challenge(const std::string& verifier);

}  // namespace vt::services
