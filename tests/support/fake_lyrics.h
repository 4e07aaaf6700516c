// SPDX-License-Identifier: MIT
// Loopback fakes of the two lyrics services over HTTPS (test CA): the LRCLIB search
// ("/api/search", a JSON array of records) and the second service's direct lookup
// ("/v1/<artist>/<title>", {"lyrics": ...} or a 404 with {"error": "No lyrics found"}). A test
// fills in what they know, forces one answer for every request (a status and body), or holds
// requests until it releases them, to stand for a slow service.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "support/http_fake.h"
#include "support/test_ca.h"

namespace vt::test {

/// What the two fakes share: the server, a forced answer and the gate.
class FakeLyricsSite {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
  };

  virtual ~FakeLyricsSite();
  FakeLyricsSite(const FakeLyricsSite&) = delete;
  FakeLyricsSite& operator=(const FakeLyricsSite&) = delete;

  /// "https://127.0.0.1:<port>".
  [[nodiscard]] std::string base_url() const { return http_->base_url(); }
  [[nodiscard]] HttpFake& http() { return *http_; }
  [[nodiscard]] std::vector<RecordedRequest> requests() const { return http_->requests(); }
  [[nodiscard]] std::size_t request_count() const { return http_->request_count(); }

  /// Every request gets `answer` until `clear_forced()`.
  void force(Answer answer);
  void clear_forced();
  /// Requests wait (unanswered) until `release()`; `wait_for_held` waits until `count` wait.
  void hold();
  void release();
  [[nodiscard]] bool wait_for_held(std::size_t count, std::chrono::milliseconds timeout);
  /// Each answer goes out only after this long.
  void set_delay(std::chrono::milliseconds delay);

 protected:
  explicit FakeLyricsSite(const TestCa& ca);
  /// Waits at the gate, then returns the forced answer when there is one.
  [[nodiscard]] std::optional<Answer> before_answer();
  static void send(httplib::Response& response, const Answer& answer);
  void start() { http_->start(); }

  mutable std::mutex mutex_;

 private:
  std::unique_ptr<HttpFake> http_;
  std::condition_variable gate_cv_;
  bool held_ = false;
  bool closing_ = false;
  std::size_t waiting_ = 0;
  std::chrono::milliseconds delay_{0};
  std::optional<Answer> forced_;
};

class FakeLrclib : public FakeLyricsSite {
 public:
  explicit FakeLrclib(const TestCa& ca = TestCa::shared());
  /// The records every search answers with (a JSON array; an empty one at first).
  void set_records(Record records);
  /// One record as the service writes it; `synced` in LRC form, none when empty.
  [[nodiscard]] static Record record(const std::string& artist, const std::string& title, double duration,
                                     const std::string& plain, const std::string& synced = {});

 private:
  Record records_ = Record::array();
};

class FakeLyricsOvh : public FakeLyricsSite {
 public:
  explicit FakeLyricsOvh(const TestCa& ca = TestCa::shared());
  /// The lyrics of one artist and title (matched exactly, as decoded from the path).
  void add(const std::string& artist, const std::string& title, const std::string& lyrics);

 private:
  std::map<std::pair<std::string, std::string>, std::string> lyrics_;
};

}  // namespace vt::test
