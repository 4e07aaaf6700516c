// SPDX-License-Identifier: MIT
#include "services/lyrics/http_client.h"

#include <chrono>
#include <cmath>
#include <optional>

#include "base/errors.h"
#include "services/http_client.h"
#include "utils/url_codec.h"

namespace vt::services::lyrics {

namespace {

std::chrono::milliseconds to_millis(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

}  // namespace

LookupStatus status_of_http_code(long code) {
  if (code == 404) return LookupStatus::NotFound;
  if (code == 408 || code == 425 || code == 429 || code >= 500) return LookupStatus::TemporaryFailure;
  if (code >= 400) return LookupStatus::InvalidResponse;
  return LookupStatus::Found;
}

LyricsHttpClient::LyricsHttpClient(std::string user_agent, double timeout_seconds)
    : user_agent_(std::move(user_agent)), timeout_seconds_(timeout_seconds) {}

JsonResponse LyricsHttpClient::get_json(const std::string& url) const {
  // libcurl would read an address without a scheme as http and send it: refuse it here.
  const auto parts = url::split_url(url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->netloc.empty()) {
    return {LookupStatus::InvalidResponse, nullptr};
  }

  HttpClientOptions options;
  options.connect_timeout = to_millis(CONNECT_TIMEOUT_SECONDS);
  options.timeout = std::chrono::milliseconds(0);  // each silence is bounded, not the whole call
  options.stall_timeout = to_millis(timeout_seconds_);
  const HttpClient client(options);

  HttpRequest request;
  request.url = url;
  request.headers = {{"User-Agent", user_agent_}, {"Accept", "application/json"}};
  std::string body;
  std::size_t body_bytes = 0;
  // The status of the answer once its headers are in: an error answer is classified by it
  // alone, whatever its body does after.
  std::optional<LookupStatus> answered;
  request.on_response = [&answered](long status, const HttpHeaders&) {
    answered = status_of_http_code(status);
    return true;
  };
  // At most the bound is read, of any answer; past it the transfer stops (an error of its
  // own). Only a successful answer's body is kept: an error's is never looked at.
  request.body_sink = [&](std::string_view piece) {
    body_bytes += piece.size();
    if (body_bytes > MAX_BODY_BYTES) return false;
    if (answered == LookupStatus::Found) body.append(piece);
    return true;
  };

  HttpResponse response;
  try {
    response = client.send(request);
  } catch (const HttpTransportError& error) {
    if (answered && *answered != LookupStatus::Found) return {*answered, nullptr};
    switch (error.failure()) {
      case TransportFailure::Timeout:
      case TransportFailure::Tls:
      case TransportFailure::NameResolution:
        return {LookupStatus::TemporaryFailure, nullptr};
      case TransportFailure::Connection:
        // Refused or reset before the answer began: the service is away for now. A body cut
        // off after its headers is a broken answer.
        return {answered ? LookupStatus::InvalidResponse : LookupStatus::TemporaryFailure, nullptr};
      default:
        return {LookupStatus::InvalidResponse, nullptr};
    }
  } catch (const std::exception&) {
    // The body grew past the bound, or the transfer failed in a way of its own.
    if (answered && *answered != LookupStatus::Found) return {*answered, nullptr};
    return {LookupStatus::InvalidResponse, nullptr};
  }

  const LookupStatus status = status_of_http_code(response.status);
  if (status != LookupStatus::Found) return {status, nullptr};
  try {
    return {LookupStatus::Found, parse_json_document<Record>(body)};
  } catch (const std::exception&) {
    // Empty, HTML, cut short, or nested deeper than any answer of a lyrics service.
    return {LookupStatus::InvalidResponse, nullptr};
  }
}

}  // namespace vt::services::lyrics
