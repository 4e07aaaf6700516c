// SPDX-License-Identifier: MIT
// Shared pieces of the tests of the account's library operations: the signed-in account's
// Data API service over the loopback fake (which serves the account's library), and the
// diagnostic lines the operations print.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api_test_support.h"
#include "support/fake_youtube_account.h"
#include "support/printed_lines.h"

namespace vt::test {

class LibraryApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    capture_printed_lines();
  }
  void TearDown() override {
    (void)take_printed_lines();
    ApiTest::TearDown();
  }

  /// The signed-in account's service over the loopback fake.
  [[nodiscard]] std::shared_ptr<const services::YoutubeApiService> service() {
    return std::make_shared<services::YoutubeApiService>(credentials(std::chrono::hours(1)), settings());
  }
  /// A service whose requests reach nothing (a port no one listens on).
  [[nodiscard]] std::shared_ptr<const services::YoutubeApiService> unreachable_service() {
    services::ApiSettings unreachable = settings();
    unreachable.base_url = "http://127.0.0.1:9/youtube/v3";
    return std::make_shared<services::YoutubeApiService>(credentials(std::chrono::hours(1)), unreachable);
  }

  /// The lines printed since the last call.
  [[nodiscard]] std::vector<std::string> printed() {
    const std::string text = take_printed_lines();
    capture_printed_lines();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  [[nodiscard]] std::size_t count(const std::string& method, const std::string& path) const {
    return api_.requests_to(method, path).size();
  }

  FakeYoutubeAccount& account_ = api_.serve_account();
};

/// The Data API's error body as the fake sends it, for explicit routes.
[[nodiscard]] inline Record parsed(const FakeResponse& response) { return Record::parse(response.body); }

}  // namespace vt::test
