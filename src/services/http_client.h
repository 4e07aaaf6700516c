// SPDX-License-Identifier: MIT
// The program's one HTTP client, on libcurl. A client keeps its easy handles between requests,
// so a service's requests reuse one connection; a handle serves one request at a time (requests
// on several threads take handles of their own), gets the client's options once, when it is
// made, and `close` lets every handle and connection go. Every new TLS connection of a client
// verifies against one trust store, built at its first connection. TLS is always verified against the
// system's certificates; redirects are followed only to https and only a few times; every request has a
// connect and a total time limit, and every answer a limit on its decoded size. Error texts name the method
// and the address without its query, and never a request header or body (they carry tokens, secrets and
// verifiers).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace vt::services {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// The decoded size an answer kept in memory may have (a Data API page is far smaller).
inline constexpr std::size_t HTTP_MAX_BODY_BYTES = 8u * 1024 * 1024;
/// The decoded size a streamed download may have (a tool component is far smaller).
inline constexpr std::size_t HTTP_MAX_STREAMED_BYTES = 256u * 1024 * 1024;
/// The size all header lines of one answer may have together.
inline constexpr std::size_t HTTP_MAX_HEADER_BYTES = 256u * 1024;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  /// When set, the response body is handed over piece by piece instead of being kept;
  /// returning false stops the transfer (an error of kind Runtime).
  std::function<bool(std::string_view)> body_sink;
  /// Called once, before the first piece of the body, with the status and headers of the
  /// response that carries it. Returning false keeps that body in `HttpResponse::body` instead
  /// of handing it to `body_sink` (an error page or a redirect's own body). An exception thrown
  /// here or by `body_sink` stops the transfer and reaches the caller of `send`.
  std::function<bool(long status, const HttpHeaders& headers)> on_response;
  /// Keep the certificate the server presented (DER) in `HttpResponse::peer_certificate_der`:
  /// a certificate pin is checked on it. Only a fresh connection carries one.
  bool want_peer_certificate = false;
};

struct HttpResponse {
  long status = 0;
  std::string reason;   ///< the status line's phrase, or the standard one when the server sent none
  HttpHeaders headers;  ///< of the final response, names as the server wrote them
  std::string body;
  std::string url;  ///< where the final response came from (after redirects)
  /// Where a redirect answer points, made absolute, when redirects are not followed.
  std::string redirect_url;
  /// The server's certificate in DER form, when the request asked for it and the connection
  /// was made for this request.
  std::optional<std::string> peer_certificate_der;

  /// The first header of that name (compared without regard to ASCII case).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(15)};
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  bool follow_redirects = true;
  int max_redirects = 5;
  /// A certificate file trusted in addition to the system's. Empty: the test setting
  /// (config::TEST_CA_FILE(), always empty in the installed program).
  std::string extra_ca_file;
  /// When set, the only certificates trusted: this PEM file replaces the system's store and
  /// `extra_ca_file` (a self-contained CA bundle).
  std::string ca_bundle_only;
  /// When above zero, a transfer that receives nothing for this long fails as a time-out; the
  /// total limit `timeout` then still applies.
  std::chrono::milliseconds stall_timeout{0};
  /// The most bytes of an answer's body kept in memory, counted after decoding (a small
  /// compressed answer can unpack to gigabytes). More fails as TransportFailure::TooLarge.
  std::size_t max_body_bytes = HTTP_MAX_BODY_BYTES;
  /// The most decoded bytes handed to a request's `body_sink` (a download streamed to disk).
  std::size_t max_streamed_bytes = HTTP_MAX_STREAMED_BYTES;
};

/// How a request failed before an HTTP answer came.
enum class TransportFailure {
  Timeout,
  Tls,
  Connection,
  NameResolution,
  InsecureRedirect,
  TooManyRedirects,
  TooLarge,   ///< the answer's headers or decoded body passed their limit
  Cancelled,  ///< the work the request was made for was called off (base/cancellation.h)
  Other
};

class HttpTransportError : public Error {
 public:
  HttpTransportError(TransportFailure failure, const std::string& message)
      : Error(failure == TransportFailure::Timeout ? ErrorKind::Timeout : ErrorKind::Network, message),
        failure_(failure) {}
  [[nodiscard]] TransportFailure failure() const { return failure_; }

 private:
  TransportFailure failure_;
};

/// An error answer (status 400 or above), carrying its status, reason and body.
class HttpError : public Error {
 public:
  HttpError(std::string method, std::string url, long status, std::string reason, std::string body);
  [[nodiscard]] const std::string& method() const { return method_; }
  [[nodiscard]] const std::string& url() const { return url_; }  ///< without its query
  [[nodiscard]] long status() const { return status_; }
  [[nodiscard]] const std::string& reason() const { return reason_; }
  [[nodiscard]] const std::string& body() const { return body_; }

 private:
  std::string method_;
  std::string url_;
  long status_;
  std::string reason_;
  std::string body_;
};

/// `url` without its query and fragment: the form error texts and logs name it in.
[[nodiscard]] std::string url_without_query(std::string_view url);
/// `text` with every occurrence of each non-empty secret replaced by "[redacted]": as it
/// stands, and in percent-encoded form (either letter case, "+" for a blank, encoded twice)
/// as a form body or an address carries it.
[[nodiscard]] std::string redact(std::string text, const std::vector<std::string>& secrets);
/// The standard reason phrase of a status ("Not Found"), or "" for an unknown one.
[[nodiscard]] std::string_view standard_reason(long status);

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});

  /// Sends the request and returns the answer whatever its status. Throws HttpTransportError
  /// when no answer came (time-out, TLS, connection, name, redirect rules, size limits, or the
  /// calling thread's work called off: the transfer then stops within about a second).
  /// Safe to call from several threads at once.
  [[nodiscard]] HttpResponse send(const HttpRequest& request) const;
  /// Lets the kept handles and their connections go (a sign-out); requests under way finish
  /// and drop theirs. The client stays usable and starts afresh. Copies of a client share
  /// its handles, so closing one closes them all.
  void close() const;

  [[nodiscard]] const HttpClientOptions& options() const { return options_; }
  /// How many easy handles this client (and its copies) has made: tests and benchmarks see
  /// reuse through it.
  [[nodiscard]] int handles_made() const;
  /// How many trust stores this client (and its copies) has built: one, whatever the number of
  /// connections (tests see it).
  [[nodiscard]] int trust_stores_made() const;

  struct HandlePool;

 private:
  HttpClientOptions options_;
  std::shared_ptr<HandlePool> pool_;
};

}  // namespace vt::services
