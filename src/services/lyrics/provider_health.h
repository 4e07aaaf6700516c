// SPDX-License-Identifier: MIT
// Rests a lyrics provider that keeps failing: after `failure_limit` temporary failures in a
// row it is not asked for `cooldown_seconds`; any other answer clears its count and ends a
// rest at once. Times are on the monotonic clock. Safe on any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "services/lyrics/models.h"

namespace vt::services::lyrics {

class ProviderHealth {
 public:
  static constexpr int DEFAULT_FAILURE_LIMIT = 3;
  static constexpr double DEFAULT_COOLDOWN_SECONDS = 120.0;

  explicit ProviderHealth(int failure_limit = DEFAULT_FAILURE_LIMIT,
                          double cooldown_seconds = DEFAULT_COOLDOWN_SECONDS,
                          std::shared_ptr<const Clock> clock = system_clock());

  /// Whether the provider may be asked now (a rest ends at its very end time).
  [[nodiscard]] bool available(const std::string& provider_name) const;
  /// Folds one outcome of the provider named in `result.provider` into its state.
  void record(const ProviderResult& result);
  /// The temporary failures counted since the provider's count was last cleared.
  [[nodiscard]] int failures(const std::string& provider_name) const;

  [[nodiscard]] int failure_limit() const { return failure_limit_; }
  [[nodiscard]] double cooldown_seconds() const { return cooldown_seconds_; }

 private:
  int failure_limit_;
  double cooldown_seconds_;
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  std::map<std::string, int> failures_;
  std::map<std::string, double> disabled_until_;
};

}  // namespace vt::services::lyrics
