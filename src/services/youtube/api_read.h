// SPDX-License-Identifier: MIT
// What the YouTube services need of the Data API transport: one read request described by its
// resource and parameters, executed with the transport's own bounded retries, giving the parsed
// response or a failure; and, for the account's own library, one write executed once. The
// transport adds the authorisation itself (in a header), so a request description never
// carries a token and can be logged and compared in tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vt::services {

/// One Data API read: "videos", "channels", "playlists", "search", "playlistItems" with its
/// named parameters in the order given; parameters without a value are simply not listed.
struct ApiReadRequest {
  std::string resource;
  std::vector<std::pair<std::string, std::string>> parameters;

  [[nodiscard]] const std::string* parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters) {
      if (key == name) return &value;
    }
    return nullptr;
  }
  friend bool operator==(const ApiReadRequest&, const ApiReadRequest&) = default;
};

/// A failed read. `http` means the API answered with an HTTP error, which carries the
/// response's status and body; `timeout` that no answer came in time; `sign_in_refused` that
/// the token endpoint refused the sign-in for good (the sign-in has ended); `other` is a
/// transport failure or anything else.
struct ApiError {
  enum class Kind { http, other, timeout, sign_in_refused };
  Kind kind = Kind::other;
  std::optional<int> status;        ///< the response's HTTP status, when there was a response
  std::optional<std::string> body;  ///< the response body as received, when there was one
  /// The client's own description: method, address without its query, status; never a header.
  std::string description;
};

/// The parsed response of a read, or its failure.
struct ApiReadResult {
  std::optional<Record> response;
  std::optional<ApiError> error;

  [[nodiscard]] static ApiReadResult success(Record body) { return {std::move(body), std::nullopt}; }
  [[nodiscard]] static ApiReadResult failure(ApiError failure) { return {std::nullopt, std::move(failure)}; }
};

/// One Data API write: "POST" on "playlists" with its body, "DELETE" on "playlistItems",
/// "POST" on "videos/rate" ... with its named parameters in the order given.
struct ApiWriteRequest {
  std::string method;
  std::string resource;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::optional<Record> body;

  [[nodiscard]] const std::string* parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters) {
      if (key == name) return &value;
    }
    return nullptr;
  }
  friend bool operator==(const ApiWriteRequest&, const ApiWriteRequest&) = default;
};

/// The authorised Data API service as the read services use it. The same object stays in use
/// until sign-in builds a new one, so identity tells whether the service changed.
class ApiReadService {
 public:
  virtual ~ApiReadService() = default;
  /// Executes one read with the transport's default retries of transient failures. Blocking;
  /// called on worker threads, possibly on several at once.
  [[nodiscard]] virtual ApiReadResult execute_read_request(const ApiReadRequest& request) const = 0;
};

/// The service with writes, as the operations on the account's own library use it.
class ApiService : public ApiReadService {
 public:
  /// Executes one write exactly once: a repeated insert could add a second entry. Its answer
  /// comes back like a read's (an empty answer, as a deletion gives, is an empty record).
  [[nodiscard]] virtual ApiReadResult execute_write_request(const ApiWriteRequest& request) const = 0;
};

}  // namespace vt::services
