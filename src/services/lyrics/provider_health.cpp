// SPDX-License-Identifier: MIT
#include "services/lyrics/provider_health.h"

namespace vt::services::lyrics {

// Keeps two maps keyed by provider name, one with the running count of temporary failures and one
// with the end time of a rest, both guarded by one mutex. record() changes them and available()
// only reads, so an expired rest stays in its map until a later outcome overwrites or erases it.
ProviderHealth::ProviderHealth(int failure_limit, double cooldown_seconds, std::shared_ptr<const Clock> clock)
    : failure_limit_(failure_limit), cooldown_seconds_(cooldown_seconds), clock_(std::move(clock)) {}

bool ProviderHealth::available(const std::string& provider_name) const {
  std::lock_guard lock(mutex_);
  const auto it = disabled_until_.find(provider_name);
  return it == disabled_until_.end() || it->second <= clock_->monotonic_seconds();
}

void ProviderHealth::record(const ProviderResult& result) {
  std::lock_guard lock(mutex_);
  int& count = failures_[result.provider];
  if (result.status != LookupStatus::TemporaryFailure) {
    count = 0;
    disabled_until_.erase(result.provider);
    return;
  }
  ++count;
  if (count >= failure_limit_) {
    disabled_until_[result.provider] = clock_->monotonic_seconds() + cooldown_seconds_;
    // Starting a rest clears the count, so with a limit of 3 a provider back from its rest has
    // three failures to go again.
    count = 0;
  }
}

int ProviderHealth::failures(const std::string& provider_name) const {
  std::lock_guard lock(mutex_);
  const auto it = failures_.find(provider_name);
  return it == failures_.end() ? 0 : it->second;
}

}  // namespace vt::services::lyrics
