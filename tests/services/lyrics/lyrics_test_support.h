// SPDX-License-Identifier: MIT
// What the lyrics tests share: a monotonic clock that moves only when told, and providers whose
// answers a test hands over when it chooses (a latch per lookup).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/clock.h"
#include "services/lyrics/providers.h"

namespace vt::test {

class ManualClock : public Clock {
 public:
  [[nodiscard]] double monotonic_seconds() const override { return seconds_.load(); }
  void set(double seconds) { seconds_ = seconds; }
  void advance(double seconds) { seconds_ = seconds_.load() + seconds; }

 private:
  std::atomic<double> seconds_{1000.0};
};

/// A provider whose lookups wait until the test answers (or answer at once when `answer_now`
/// was set). Answers are results, or a throw.
class LatchProvider final : public services::lyrics::LyricsProvider {
 public:
  using ProviderResult = services::lyrics::ProviderResult;
  using LookupStatus = services::lyrics::LookupStatus;

  explicit LatchProvider(std::string name) : name_(std::move(name)) {}

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] ProviderResult lookup(const services::lyrics::LyricsQuery&) const override {
    std::unique_lock lock(mutex_);
    ++calls_;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(20), [this] { return answer_.has_value() || throws_; });
    if (throws_) throw std::runtime_error("provider broke");
    return answer_.value_or(ProviderResult{LookupStatus::TemporaryFailure, name_});
  }

  /// Lets every lookup (waiting or to come) end with this result.
  void answer(LookupStatus status, std::string lyrics = {}) {
    std::lock_guard lock(mutex_);
    answer_ = ProviderResult{status, name_, std::move(lyrics), 1.0};
    cv_.notify_all();
  }
  void fail_by_throwing() {
    std::lock_guard lock(mutex_);
    throws_ = true;
    cv_.notify_all();
  }
  [[nodiscard]] int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  /// Waits until `count` lookups have started.
  bool wait_for_calls(int count) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= count; });
  }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable int calls_ = 0;
  std::optional<ProviderResult> answer_;
  bool throws_ = false;
};

}  // namespace vt::test
