// SPDX-License-Identifier: MIT
// Loopback fakes of the YouTube Data API and of Google's OAuth token endpoint, answering with
// the real services' shapes (canned bodies under tests/data/youtube_api/). Both record every
// request with its headers (see HttpFake), so tests can check where a token travelled.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/http_fake.h"
#include "support/temp_env.h"

namespace vt::test {

/// One canned answer.
struct FakeResponse {
  FakeResponse(int status_code = 200, std::string text = {}) : status(status_code), body(std::move(text)) {}
  int status;
  std::string body;
  std::string content_type = "application/json; charset=UTF-8";
  httplib::Headers headers;
};

/// The text of tests/data/youtube_api/<name> (for example "videos_list.json").
[[nodiscard]] std::string canned_api_body(const std::string& name);

/// The Data API's error body: {"error": {"code", "message", "errors": [{"message", "domain",
/// "reason"}]}}, with the domain the API uses for that reason (or `domain` when given).
[[nodiscard]] std::string api_error_body(int code, const std::string& reason, const std::string& message,
                                         const std::string& domain = {});
/// The API's common failures with their status: 403 quotaExceeded, 404 videoNotFound, 401
/// authError (as "Invalid Credentials").
[[nodiscard]] FakeResponse quota_exceeded();
[[nodiscard]] FakeResponse video_not_found();
[[nodiscard]] FakeResponse auth_error();
/// 403 insufficientPermissions: a write with a token of the read-only scope.
[[nodiscard]] FakeResponse insufficient_permissions();
/// 403 commentsDisabled: the comments of a video that takes none.
[[nodiscard]] FakeResponse comments_disabled();
/// 404 playlistNotFound, for a playlist id given as `parameter` ("playlistId" or "id").
[[nodiscard]] FakeResponse playlist_not_found(const std::string& parameter = "playlistId");
/// 409 with the status "ABORTED": a playlist changed by two requests at once.
[[nodiscard]] FakeResponse conflict();
/// The signed-in account's own channel named `title`, as channels.list with "mine" answers
/// (route it with FakeYoutubeApi::route_where).
[[nodiscard]] FakeResponse own_channel(const std::string& title);

class FakeYoutubeAccount;

/// The Data API below "/youtube/v3". Routes answer from a list: each request takes the next
/// answer and the last one repeats. Once `serve_account()` was called, a request without a
/// route goes to the signed-in account (see fake_youtube_account.h) when it serves that
/// resource; anything else answers 404 notFound.
class FakeYoutubeApi {
 public:
  /// Plain HTTP, or HTTPS with `ca`'s server certificate.
  explicit FakeYoutubeApi(const TestCa* ca = nullptr);
  /// Answers whatever is still held, then stops.
  ~FakeYoutubeApi();

  /// Answers `method` on `resource` ("videos", "videos/rate") with `responses` in turn.
  void route(const std::string& method, const std::string& resource, std::vector<FakeResponse> responses);
  /// The same with one canned body file answered with 200.
  void route_canned(const std::string& method, const std::string& resource, const std::string& file);
  /// Answers only the requests whose query has `parameter` = `value` ("mine" "true": the
  /// account's own channel), before any route of the resource as a whole; the last answer
  /// repeats. Replaces an earlier such route of the same requests.
  void route_where(const std::string& method, const std::string& resource, const std::string& parameter,
                   const std::string& value, std::vector<FakeResponse> responses);
  /// Keeps every later answer to `resource` back until `release()`: a slow service.
  void hold(const std::string& resource);
  void release();
  /// Requests for `resource` that arrived so far.
  [[nodiscard]] std::size_t requests_for(const std::string& resource) const;

  /// "http://127.0.0.1:<port>/youtube/v3": the value of VELLUMTIDE_YOUTUBE_API_URL.
  [[nodiscard]] std::string base_url() const { return fake_->base_url() + "/youtube/v3"; }
  [[nodiscard]] HttpFake& http() { return *fake_; }
  [[nodiscard]] std::vector<RecordedRequest> requests() const { return fake_->requests(); }
  /// The requests that reached `path` below "/youtube/v3/" ("playlists", "videos/rate").
  [[nodiscard]] std::vector<RecordedRequest> requests_to(const std::string& method,
                                                         const std::string& path) const;
  /// From now on the account answers the requests without a route; returns it.
  FakeYoutubeAccount& serve_account();
  [[nodiscard]] FakeYoutubeAccount& account() { return *account_; }

 private:
  std::unique_ptr<FakeYoutubeAccount> account_;
  std::atomic<bool> serving_account_{false};
  std::unique_ptr<HttpFake> fake_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::string held_;  ///< the resource whose answers wait; empty: none
  std::map<std::pair<std::string, std::string>, std::pair<std::vector<FakeResponse>, std::size_t>> routes_;
  struct ParameterRoute {
    std::string method;
    std::string resource;
    std::string parameter;
    std::string value;
    std::vector<FakeResponse> responses;
    std::size_t next = 0;
  };
  std::vector<ParameterRoute> parameter_routes_;
};

/// Google's token endpoint at "/token". By default it grants every refresh a new access token
/// "fake-access-<n>" valid for 3599 seconds. It also exchanges the authorization codes that
/// `consent` issued, checking the redirect address and the PKCE (S256) verifier, and grants
/// "fake-access-<n>" with the refresh token "1//fake-refresh-<n>".
class FakeTokenEndpoint {
 public:
  explicit FakeTokenEndpoint(const TestCa* ca = nullptr);
  ~FakeTokenEndpoint();

  /// "http://127.0.0.1:<port>/token": the value of VELLUMTIDE_OAUTH_TOKEN_URL.
  [[nodiscard]] std::string token_url() const { return fake_->base_url() + "/token"; }
  /// The server's own address, below which the consent page and the revoke endpoint sit.
  [[nodiscard]] std::string base_url() const { return fake_->base_url(); }
  [[nodiscard]] HttpFake& http() { return *fake_; }
  [[nodiscard]] std::vector<RecordedRequest> requests() const { return fake_->requests(); }
  [[nodiscard]] std::size_t request_count() const { return fake_->request_count(); }

  /// Refuses every later refresh with this OAuth error ("invalid_grant") and status.
  void refuse(const std::string& error, const std::string& description, int status = 400);
  /// Grants again what it grants by default, as before `refuse`.
  void stop_refusing();
  /// Every later grant (a code exchange or a refresh) gives an access token valid this long
  /// ("expires_in"); 3599 seconds until set. The program counts a token as expired 225 seconds
  /// before its end, so 228 seconds make one that expires 3 seconds after it is granted.
  void set_token_lifetime(std::chrono::seconds lifetime);
  /// A careless endpoint: refuses every later request (refresh or code exchange) with status
  /// 400 and echoes the request's form body, as received (percent-encoded), in
  /// "error_description" and in "error" as well when `in_error_code`.
  void refuse_echoing_the_request(bool in_error_code = false);
  /// Keeps every later answer back until `release()`; `wait_for_requests` sees them arrive.
  void hold();
  void release();
  /// Waits (bounded, generously) until `count` requests have arrived; false when they did not.
  bool wait_for_requests(std::size_t count);
  /// Google's consent page answering `auth_url` (an authorization-code request) with consent:
  /// issues a one-time code bound to the request's redirect address, client id and PKCE
  /// challenge, and returns the redirect address the browser goes to next (with "code" and
  /// "state"). Throws when the request lacks a redirect address, state or S256 challenge.
  [[nodiscard]] std::string consent(const std::string& auth_url);
  /// Every later consent grants an access token only, as Google answers a repeat
  /// authorization that did not ask for the consent page: no refresh token.
  void withhold_refresh_tokens();
  /// Code exchanges that arrived, granted or refused.
  [[nodiscard]] int code_exchanges() const;
  /// The access token the n-th grant (from 1) gives.
  [[nodiscard]] static std::string access_token(int n) { return "fake-access-" + std::to_string(n); }

 private:
  std::unique_ptr<HttpFake> fake_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  int granted_ = 0;
  long long lifetime_seconds_ = 3599;
  int issued_codes_ = 0;
  int code_exchanges_ = 0;
  struct IssuedCode {
    std::string redirect_uri;
    std::string client_id;
    std::string challenge;
    bool lasting = true;  ///< the exchange brings a refresh token
  };
  std::map<std::string, IssuedCode> codes_;
  std::set<std::string> consented_clients_;
  bool withhold_refresh_tokens_ = false;
  std::optional<FakeResponse> refusal_;
  std::optional<bool> echo_in_error_code_;  ///< set: refusals echo the request
};

/// The program's outside addresses pointed at loopback fakes for the life of the object: the
/// Data API and OAuth endpoints at `api` and `tokens`, the maker's server (client configuration,
/// release manifest, statistics, site) at `maker_url`, with `ca` trusted for them.
class LoopbackEndpoints {
 public:
  LoopbackEndpoints(const TestCa& ca, const FakeYoutubeApi& api, const FakeTokenEndpoint& tokens,
                    const std::string& maker_url);
  ~LoopbackEndpoints();
  LoopbackEndpoints(const LoopbackEndpoints&) = delete;
  LoopbackEndpoints& operator=(const LoopbackEndpoints&) = delete;

 private:
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

/// The user's web browser during a sign-in. The test's RecordingShell hands it every address
/// the program opens; it then plays the user on a thread of its own: consents on the fake
/// consent page and follows the redirect to the program's loopback server, as told.
class FakeConsentBrowser {
 public:
  enum class Behaviour {
    Consent,      ///< consents and follows the redirect
    Refuse,       ///< the user refuses: the redirect carries "error=access_denied"
    Abandon,      ///< the user never comes back; `complete` can finish it later
    WrongState,   ///< a foreign answer (another state) first, then the real one
    MissingCode,  ///< an answer without a code first, then the real one
    OtherPath,    ///< a request for another path first, then the real one
  };

  explicit FakeConsentBrowser(FakeTokenEndpoint& endpoint) : endpoint_(endpoint) {}
  ~FakeConsentBrowser();
  FakeConsentBrowser(const FakeConsentBrowser&) = delete;
  FakeConsentBrowser& operator=(const FakeConsentBrowser&) = delete;

  void set_behaviour(Behaviour behaviour);
  /// The browser opens `uri` (the RecordingShell's handler calls it).
  void open(const std::string& uri);
  /// Every address opened so far.
  [[nodiscard]] std::vector<std::string> opened() const;
  /// Every answer of the loopback server as (status, body), in order.
  [[nodiscard]] std::vector<std::pair<int, std::string>> answers() const;
  /// Waits (bounded) until `count` answers came; false when they did not.
  bool wait_for_answers(std::size_t count);
  /// Consents to the `index`-th opened address now and follows its redirect; the answer's
  /// status, or -1 when the loopback server was gone.
  int complete(std::size_t index);

 private:
  int visit(const std::string& address);

  FakeTokenEndpoint& endpoint_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Behaviour behaviour_ = Behaviour::Consent;
  std::vector<std::string> opened_;
  std::vector<std::pair<int, std::string>> answers_;
  std::vector<std::thread> threads_;
};

/// A client configuration in Google's layout with one section ("installed" or "web").
[[nodiscard]] std::string client_config_json(const std::string& auth_uri, const std::string& token_uri,
                                             const std::string& section = "installed",
                                             const std::string& client_secret = "GOCSPX-SECRET-c");

}  // namespace vt::test
