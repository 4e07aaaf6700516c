// SPDX-License-Identifier: MIT
// Loopback fakes of the YouTube Data API and of Google's OAuth token endpoint, answering with
// the real services' shapes (canned bodies under tests/data/youtube_api/). Both record every
// request with its headers (see HttpFake), so tests can check where a token travelled.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/http_fake.h"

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
/// "reason"}]}}, with the domain the API uses for that reason.
[[nodiscard]] std::string api_error_body(int code, const std::string& reason, const std::string& message);
/// The API's common failures with their status: 403 quotaExceeded, 404 videoNotFound, 401
/// authError (as "Invalid Credentials").
[[nodiscard]] FakeResponse quota_exceeded();
[[nodiscard]] FakeResponse video_not_found();
[[nodiscard]] FakeResponse auth_error();

/// The Data API below "/youtube/v3". Routes answer from a list: each request takes the next
/// answer and the last one repeats. Unknown routes answer 404 notFound.
class FakeYoutubeApi {
 public:
  /// Plain HTTP, or HTTPS with `ca`'s server certificate.
  explicit FakeYoutubeApi(const TestCa* ca = nullptr);

  /// Answers `method` on `resource` ("videos", "videos/rate") with `responses` in turn.
  void route(const std::string& method, const std::string& resource, std::vector<FakeResponse> responses);
  /// The same with one canned body file answered with 200.
  void route_canned(const std::string& method, const std::string& resource, const std::string& file);

  /// "http://127.0.0.1:<port>/youtube/v3": the value of VELLUMTIDE_YOUTUBE_API_URL.
  [[nodiscard]] std::string base_url() const { return fake_->base_url() + "/youtube/v3"; }
  [[nodiscard]] HttpFake& http() { return *fake_; }
  [[nodiscard]] std::vector<RecordedRequest> requests() const { return fake_->requests(); }

 private:
  std::unique_ptr<HttpFake> fake_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::pair<std::vector<FakeResponse>, std::size_t>> routes_;
};

/// Google's token endpoint at "/token". By default it grants every refresh a new access token
/// "fake-access-<n>" valid for 3599 seconds.
class FakeTokenEndpoint {
 public:
  explicit FakeTokenEndpoint(const TestCa* ca = nullptr);
  ~FakeTokenEndpoint();

  /// "http://127.0.0.1:<port>/token": the value of VELLUMTIDE_OAUTH_TOKEN_URL.
  [[nodiscard]] std::string token_url() const { return fake_->base_url() + "/token"; }
  [[nodiscard]] HttpFake& http() { return *fake_; }
  [[nodiscard]] std::vector<RecordedRequest> requests() const { return fake_->requests(); }
  [[nodiscard]] std::size_t request_count() const { return fake_->request_count(); }

  /// Refuses every later refresh with this OAuth error ("invalid_grant") and status.
  void refuse(const std::string& error, const std::string& description, int status = 400);
  /// Keeps every later answer back until `release()`; `wait_for_requests` sees them arrive.
  void hold();
  void release();
  /// Waits (bounded, generously) until `count` requests have arrived; false when they did not.
  bool wait_for_requests(std::size_t count);
  /// The access token the n-th grant (from 1) gives.
  [[nodiscard]] static std::string access_token(int n) { return "fake-access-" + std::to_string(n); }

 private:
  std::unique_ptr<HttpFake> fake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  int granted_ = 0;
  std::optional<FakeResponse> refusal_;
};

}  // namespace vt::test
