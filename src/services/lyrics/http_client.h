// SPDX-License-Identifier: MIT
// One JSON GET for a lyrics provider, on the program's HTTP client, with every outcome (status,
// time-out, refused connection, a body that is not JSON or is too large) reduced to a lookup
// status. Nothing is thrown and nothing is kept from one call to the next.
#pragma once

#include <cstddef>
#include <string>

#include "base/json.h"
#include "services/lyrics/models.h"

namespace vt::services::lyrics {

struct JsonResponse {
  LookupStatus status = LookupStatus::InvalidResponse;
  /// The parsed body with Found; null with every other status (and for a body of null).
  Record payload;
};

class LyricsHttpClient {
 public:
  static constexpr double CONNECT_TIMEOUT_SECONDS = 3.0;
  /// A larger body is an invalid response: lyrics are a few kilobytes, and a provider that
  /// streams without end must not fill the memory.
  static constexpr std::size_t MAX_BODY_BYTES = 2 * 1024 * 1024;

  explicit LyricsHttpClient(std::string user_agent, double timeout_seconds = 3.0);

  /// Sends one GET for `url` (query included) and classifies the outcome. Blocks its thread.
  [[nodiscard]] JsonResponse get_json(const std::string& url) const;

  [[nodiscard]] const std::string& user_agent() const { return user_agent_; }
  /// How long the server may stay silent once connected.
  [[nodiscard]] double timeout_seconds() const { return timeout_seconds_; }

 private:
  std::string user_agent_;
  double timeout_seconds_;
};

/// The status of an HTTP answer's code: 404 not found; 408, 425, 429 and 500 up a temporary
/// failure; any other from 400 up an invalid response; below 400 found (the body decides).
[[nodiscard]] LookupStatus status_of_http_code(long code);

}  // namespace vt::services::lyrics
