// SPDX-License-Identifier: MIT
// The YouTube Data API client the rest of the program talks to YouTube through.
//
// A service holds one authorised transport, and every request it makes travels over it: its
// client keeps its handles between requests, so a search and its details requests reuse one
// connection and one loaded CA store (requests on several threads take handles of their own).
// Closing the service (a sign-out) lets the handles and their connections go. Reads are
// executed with at most two repeats after transient failures (execute_read_request); writes
// once. Work called off on the requesting thread (base/cancellation.h) ends the request under
// way and sends no repeat.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "security/oauth_credentials.h"
#include "services/sign_in/authorized_transport.h"
#include "services/youtube/api_read.h"
#include "utils/url_codec.h"

namespace vt::services {

/// How the client pauses before a repeat and where its random numbers come from; tests run
/// without sleeping through these.
struct ApiRetryPolicy {
  std::function<void(std::chrono::duration<double>)> sleep;  ///< none: the thread sleeps
  std::function<double()> random;                            ///< in [0, 1); none: a real source
};

struct ApiSettings {
  std::string base_url;  ///< none: config::YOUTUBE_API_BASE_URL()
  HttpClientOptions http = api_client_options();
  ApiRetryPolicy retry;
  /// Told when the token endpoint refuses the service's sign-in for good (the auth manager
  /// ends the sign-in then); none: nobody is.
  SignInRefusedHook on_sign_in_refused;
};

/// The API's error reason ("quotaExceeded", "videoNotFound" ...) from an error body, or "".
[[nodiscard]] std::string api_error_reason(std::string_view body);

/// Whether a failure is worth a repeat: status 500 or above, 429, 403 whose reason is
/// "userRateLimitExceeded" or "rateLimitExceeded"; a time-out, TLS, connection or name failure.
[[nodiscard]] bool is_transient_failure(const std::exception_ptr& error);

class ApiRequest {
 public:
  ApiRequest(std::shared_ptr<AuthorizedTransport> http, std::string method, std::string url,
             url::QueryPairs query, std::optional<Record> body, ApiRetryPolicy retry);

  /// Sends the request and returns the parsed answer ({} for an empty one). After a transient
  /// failure it repeats at most `num_retries` times, pausing a random time between 0 and 2^n
  /// seconds before the n-th repeat. An error answer is raised as HttpError (status, reason,
  /// body); the last transport failure as HttpTransportError; an answer that is not JSON or
  /// nests too deeply as vt::Error (Parse).
  [[nodiscard]] Record execute(int num_retries = 0) const;

  /// The request for the page after `response`, or none when it has no "nextPageToken". The
  /// copy keeps this request's transport.
  [[nodiscard]] std::optional<ApiRequest> next_page(const Record& response) const;

  [[nodiscard]] const std::shared_ptr<AuthorizedTransport>& http() const { return http_; }
  [[nodiscard]] const std::string& method() const { return method_; }
  [[nodiscard]] const std::string& url() const { return url_; }  ///< without the query
  [[nodiscard]] const url::QueryPairs& query() const { return query_; }
  [[nodiscard]] const std::optional<Record>& body() const { return body_; }

 private:
  [[nodiscard]] Record execute_once() const;

  std::shared_ptr<AuthorizedTransport> http_;
  std::string method_;
  std::string url_;
  url::QueryPairs query_;
  std::optional<Record> body_;
  ApiRetryPolicy retry_;
};

/// Executes a read with its repeats; every read of the program goes through here.
[[nodiscard]] Record execute_read_request(const ApiRequest& request, int retries = 2);

class YoutubeApiService final : public ApiService {
 public:
  /// Builds the service for `credentials`; makes no network exchange.
  explicit YoutubeApiService(std::shared_ptr<security::OAuthCredentials> credentials,
                             ApiSettings settings = {});

  /// A request of `method` on `resource` (a path below the API's base, "videos",
  /// "videos/rate"), on the service's transport.
  [[nodiscard]] ApiRequest request(std::string method, std::string_view resource, url::QueryPairs query,
                                   std::optional<Record> body = std::nullopt) const;
  [[nodiscard]] ApiRequest list(std::string_view resource, url::QueryPairs query) const {
    return request("GET", resource, std::move(query));
  }
  [[nodiscard]] ApiRequest insert(std::string_view resource, url::QueryPairs query, Record body) const {
    return request("POST", resource, std::move(query), std::move(body));
  }
  [[nodiscard]] ApiRequest update(std::string_view resource, url::QueryPairs query, Record body) const {
    return request("PUT", resource, std::move(query), std::move(body));
  }
  [[nodiscard]] ApiRequest remove(std::string_view resource, url::QueryPairs query) const {
    return request("DELETE", resource, std::move(query));
  }

  /// A read as the read services describe it ("videos" with its parameters), executed with
  /// its repeats; an error answer or a failed exchange comes back as the result's error (a
  /// sign-in the token endpoint refused for good as ApiError::Kind::sign_in_refused).
  [[nodiscard]] ApiReadResult execute_read_request(const ApiReadRequest& request) const override;
  /// A write ("POST" "playlists" with its body ...), executed once; failures as for reads.
  [[nodiscard]] ApiReadResult execute_write_request(const ApiWriteRequest& request) const override;

  /// Lets the transport's handles and connections go; requests under way finish on their own.
  void close() const { shared_http_->close(); }
  [[nodiscard]] const std::shared_ptr<security::OAuthCredentials>& credentials() const {
    return credentials_;
  }
  [[nodiscard]] const std::shared_ptr<AuthorizedTransport>& shared_http() const { return shared_http_; }

 private:
  std::shared_ptr<security::OAuthCredentials> credentials_;
  ApiSettings settings_;
  std::shared_ptr<AuthorizedTransport> shared_http_;
};

}  // namespace vt::services
