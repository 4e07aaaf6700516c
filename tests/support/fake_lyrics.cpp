// SPDX-License-Identifier: MIT
#include "support/fake_lyrics.h"

#include <thread>

namespace vt::test {

// Runs a loopback HTTPS server for each lyrics fake and keeps one gate in front of both. A request
// handler calls before_answer first, which parks it while the site is held, sleeps out the delay,
// and hands back the forced answer if there is one; only then does the handler look up its own
// data. The test thread and the server's threads meet at mutex_, which guards the gate, the forced
// answer and the derived classes' data. Each derived constructor registers its route before
// calling start().
FakeLyricsSite::FakeLyricsSite(const TestCa& ca) : http_(HttpFake::https(ca)) {}

FakeLyricsSite::~FakeLyricsSite() {
  {
    // closing_ opens the gate even while held_ is still true, so parked handlers can return before
    // the server is stopped. Without it they would wait for a release() that no longer comes.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  gate_cv_.notify_all();
  http_->stop();
}

void FakeLyricsSite::force(Answer answer) {
  std::lock_guard lock(mutex_);
  forced_ = std::move(answer);
}

void FakeLyricsSite::clear_forced() {
  std::lock_guard lock(mutex_);
  forced_.reset();
}

void FakeLyricsSite::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeLyricsSite::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  gate_cv_.notify_all();
}

bool FakeLyricsSite::wait_for_held(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A request that finds the gate open raises and lowers waiting_ under one lock, so only parked
  // requests are seen here. The result is false when the timeout passes first.
  return gate_cv_.wait_for(lock, timeout, [&] { return waiting_ >= count; });
}

void FakeLyricsSite::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

// Must be called without mutex_ held, because it locks that mutex itself; the handlers take their
// own lock only afterwards.
std::optional<FakeLyricsSite::Answer> FakeLyricsSite::before_answer() {
  std::chrono::milliseconds delay{0};
  std::optional<Answer> forced;
  {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Wakes wait_for_held, which shares this condition variable with the gate.
    gate_cv_.notify_all();
    gate_cv_.wait(lock, [this] { return !held_ || closing_; });
    --waiting_;
    // Read after the gate, so a delay or forced answer set while the request was parked still
    // applies to it. The sleep then happens outside the lock.
    delay = delay_;
    forced = forced_;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  return forced;
}

void FakeLyricsSite::send(httplib::Response& response, const Answer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, answer.content_type);
}

FakeLrclib::FakeLrclib(const TestCa& ca) : FakeLyricsSite(ca) {
  http().server().Get("/api/search", [this](const httplib::Request&, httplib::Response& response) {
    if (const auto forced = before_answer()) return send(response, *forced);
    std::lock_guard lock(mutex_);
    send(response, {200, records_.dump()});
  });
  start();
}

void FakeLrclib::set_records(Record records) {
  std::lock_guard lock(mutex_);
  records_ = std::move(records);
}

Record FakeLrclib::record(const std::string& artist, const std::string& title, double duration,
                          const std::string& plain, const std::string& synced) {
  static int next_id = 1000;
  // Empty lyrics become JSON null, not an empty string. Ids count up from 1000 across all callers.
  return Record{{"id", next_id++},
                {"name", title},
                {"trackName", title},
                {"artistName", artist},
                {"albumName", "Album"},
                {"duration", duration},
                {"instrumental", false},
                {"plainLyrics", plain.empty() ? Record() : Record(plain)},
                {"syncedLyrics", synced.empty() ? Record() : Record(synced)}};
}

FakeLyricsOvh::FakeLyricsOvh(const TestCa& ca) : FakeLyricsSite(ca) {
  http().server().Get(R"(/v1/.+)", [this](const httplib::Request& request, httplib::Response& response) {
    if (const auto forced = before_answer()) return send(response, *forced);
    // httplib hands the path decoded: "%2F" inside a part has already become "/" in
    // request.path, so the parts are read from the raw target.
    const std::string target = request.target.substr(0, request.target.find('?'));
    // For "/v1/A/B%2FC" the artist starts at 4 and the slash is at 5, giving "A" and "B/C". A
    // target with no second slash gets the 404.
    const std::size_t artist_start = std::string("/v1/").size();
    const std::size_t slash = target.find('/', artist_start);
    if (slash == std::string::npos) return send(response, {404, R"({"error":"No lyrics found"})"});
    const std::string artist =
        httplib::detail::decode_url(target.substr(artist_start, slash - artist_start), false);
    const std::string title = httplib::detail::decode_url(target.substr(slash + 1), false);
    std::lock_guard lock(mutex_);
    const auto it = lyrics_.find({artist, title});
    if (it == lyrics_.end()) return send(response, {404, R"({"error":"No lyrics found"})"});
    send(response, {200, Record{{"lyrics", it->second}}.dump()});
  });
  start();
}

void FakeLyricsOvh::add(const std::string& artist, const std::string& title, const std::string& lyrics) {
  std::lock_guard lock(mutex_);
  lyrics_[{artist, title}] = lyrics;
}

}  // namespace vt::test
