// SPDX-License-Identifier: MIT
#include "persistence/clock.h"

#include <cstdio>
#include <ctime>

namespace vt::persistence {

// Turns the system clock into the local-time text that the database stores. timestamp() reads the
// virtual now(), so a derived clock that overrides now() changes the stored text as well.
std::chrono::system_clock::time_point Clock::now() const { return std::chrono::system_clock::now(); }

std::string Clock::timestamp() const { return format_local_timestamp(now()); }

std::shared_ptr<const Clock> system_clock() {
  static const auto clock = std::make_shared<const Clock>();
  return clock;
}

std::string format_local_timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto micros_total = duration_cast<microseconds>(time.time_since_epoch()).count();
  auto seconds_total = micros_total / 1000000;
  auto micros = micros_total % 1000000;
  // Integer division truncates toward zero, so a time before 1970 leaves a negative remainder: -1
  // microsecond splits into 0 and -1, which this turns into -1 seconds and 999999 microseconds.
  if (micros < 0) {
    micros += 1000000;
    seconds_total -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds_total);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (micros != 0)
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%06lld",
                  static_cast<long long>(micros));
  return buf;
}

}  // namespace vt::persistence
