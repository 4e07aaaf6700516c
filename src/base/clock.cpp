// SPDX-License-Identifier: MIT
#include "base/clock.h"

namespace vt {

// Reads the system's clocks; local_now and timestamp both start from the virtual now, so
// overriding now alone moves them too.
std::chrono::system_clock::time_point Clock::now() const { return std::chrono::system_clock::now(); }

LocalTime Clock::local_now() const { return to_local_time(now()); }

double Clock::monotonic_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Clock::timestamp() const { return format_local_timestamp(now()); }

std::shared_ptr<const Clock> system_clock() {
  // Built on the first call; initialisation is thread-safe.
  static const auto clock = std::make_shared<const Clock>();
  return clock;
}

}  // namespace vt
