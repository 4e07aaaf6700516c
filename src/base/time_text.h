// SPDX-License-Identifier: MIT
// Local date and time as text: the one place that turns a point in time into the user's local
// calendar and writes it out, for the database, the error log and the diagnostics report.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

/// A local wall-clock date and time (no time zone attached), to the microsecond.
using LocalTime = std::chrono::local_time<std::chrono::microseconds>;

/// A point on the system clock in the local time zone, truncated to the microsecond.
[[nodiscard]] LocalTime to_local_time(std::chrono::system_clock::time_point point);

/// `pattern` with its fields filled from `when`: %Y (four digits), %m, %d, %H, %M, %S (two
/// digits), %L (milliseconds, three digits), %f (microseconds, six digits) and %%; any other
/// character stands as it is.
[[nodiscard]] std::string format_time_text(LocalTime when, std::string_view pattern);

/// Local time without a zone: date, "T", time to the second, then a point and six digits of
/// microseconds only when the microseconds are not zero ("2024-05-01T13:02:03.000250").
[[nodiscard]] std::string format_local_timestamp(std::chrono::system_clock::time_point point);

/// Reads a stored ISO 8601 date ("2025-01-31") or date and time ("2025-01-31T08:05", with
/// seconds, a fraction of one to six digits and a zone "Z" or "+02:00" if given; a space may
/// stand for the "T") as the wall-clock time it carries: a zone is read but not applied. None for
/// any other text, or a date or time that does not exist.
[[nodiscard]] std::optional<LocalTime> parse_iso_local_time(std::string_view text);

}  // namespace vt
