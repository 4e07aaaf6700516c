// SPDX-License-Identifier: MIT
// Where the database layer reads the time: one seam, so tests can set and move it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace vt::persistence {

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual std::chrono::system_clock::time_point now() const;
  /// The current local time as stored in every `_at` and `timestamp` column.
  [[nodiscard]] std::string timestamp() const;
};

/// The wall clock.
[[nodiscard]] std::shared_ptr<const Clock> system_clock();

/// Local time without a zone: date, "T", time to the second, then a point and six digits of
/// microseconds only when the microseconds are not zero ("2024-05-01T13:02:03.000250").
[[nodiscard]] std::string format_local_timestamp(std::chrono::system_clock::time_point time);

}  // namespace vt::persistence
