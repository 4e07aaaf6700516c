// SPDX-License-Identifier: MIT
// Where the program reads the time: one seam for the database, the error log and speech, so
// tests can set and move it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/time_text.h"

namespace vt {

class Clock {
 public:
  virtual ~Clock() = default;
  /// The wall clock.
  [[nodiscard]] virtual std::chrono::system_clock::time_point now() const;
  /// The wall clock in the local time zone.
  [[nodiscard]] virtual LocalTime local_now() const;
  /// Seconds on a clock that never goes back, for intervals.
  [[nodiscard]] virtual double monotonic_seconds() const;
  /// The current local time as stored in every `_at` and `timestamp` column.
  [[nodiscard]] std::string timestamp() const;
};

/// The system's clocks.
[[nodiscard]] std::shared_ptr<const Clock> system_clock();

}  // namespace vt
