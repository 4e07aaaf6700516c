// SPDX-License-Identifier: MIT
// Shared pieces of the database tests: a settable clock, one that can hold the writer thread,
// and a data manager in a private application-data folder.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "persistence/data_manager.h"
#include "persistence/sqlite_connection.h"
#include "support/temp_env.h"

namespace vt::test {

/// A clock that only moves when told to; `hold()` makes the next reader wait until `release()`,
/// which is how a test keeps the writer thread busy at a known point.
class TestClock : public Clock {
 public:
  TestClock() : micros_(1700000000LL * 1000000) {}
  std::chrono::system_clock::time_point now() const override {
    {
      std::unique_lock lock(mutex_);
      if (held_ && !(first_reader_only_ && waiting_)) {
        waiting_ = true;
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
        waiting_ = false;
      }
    }
    return std::chrono::system_clock::time_point(
        std::chrono::microseconds(micros_.fetch_add(1000000) + 1000000));
  }
  void set_seconds(long long seconds) { micros_ = seconds * 1000000; }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
    first_reader_only_ = false;
  }
  /// Parks only the next reader; others read on while it waits.
  void hold_first_reader() {
    std::lock_guard lock(mutex_);
    held_ = true;
    first_reader_only_ = true;
  }
  /// Waits (bounded) until a reader is parked in `now()`.
  bool wait_until_parked() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    cv_.notify_all();
  }

 private:
  mutable std::atomic<long long> micros_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool held_ = false;
  bool first_reader_only_ = false;
  mutable bool waiting_ = false;
};

/// A data manager over a fresh database in a private application-data folder.
struct DatabaseFixture {
  TempAppData app_data;
  std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
  std::unique_ptr<persistence::DataManager> data = std::make_unique<persistence::DataManager>(clock);

  [[nodiscard]] persistence::Connection open() const {
    return persistence::Connection::open(data->db_path());
  }
  /// Rows "v0".."v<n-1>" (or "q0"..), each newer than the last, written in one transaction.
  void seed_playback(int n, const std::string& title = "T") const {
    auto conn = open();
    auto insert = conn.prepare(
        "INSERT INTO playback_history (video_id, title, channel, played_at, last_position_seconds) "
        "VALUES (?, ?, 'C', ?, 0)");
    for (int i = 0; i < n; ++i) insert.run({"v" + std::to_string(i), title, clock->timestamp()});
    conn.commit();
  }
  void seed_searches(int n) const {
    auto conn = open();
    auto insert =
        conn.prepare("INSERT INTO search_history (query, search_type, timestamp) VALUES (?, 'videos', ?)");
    for (int i = 0; i < n; ++i) insert.run({"q" + std::to_string(i), clock->timestamp()});
    conn.commit();
  }
  /// Overwrites the start of the database file, as a damaged disk would: every later use of
  /// the database fails with "file is not a database".
  void damage_file() const {
    std::fstream file(data->db_path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(0);
    file << std::string(100, '\x42');
  }
  [[nodiscard]] std::int64_t count(const std::string& table) const {
    auto conn = open();
    return std::get<std::int64_t>(conn.execute("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
  }
};

}  // namespace vt::test
