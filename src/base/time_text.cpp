// SPDX-License-Identifier: MIT
#include "base/time_text.h"

#include <cstdio>
#include <ctime>

namespace vt {

LocalTime to_local_time(std::chrono::system_clock::time_point point) {
  using namespace std::chrono;
  const auto micros = floor<microseconds>(point);
  const auto whole = floor<seconds>(micros);
  const std::time_t t = system_clock::to_time_t(whole);
  std::tm local{};
  localtime_r(&t, &local);
  const local_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
  return LocalTime{day.time_since_epoch()} + hours{local.tm_hour} + minutes{local.tm_min} +
         seconds{local.tm_sec} + (micros - whole);
}

std::string format_time_text(LocalTime when, std::string_view pattern) {
  using namespace std::chrono;
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{when - day};
  const auto micros = static_cast<long long>(time.subseconds().count());
  std::string out;
  char field[16];
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char code = pattern[++i];
    switch (code) {
      case 'Y':
        std::snprintf(field, sizeof field, "%04d", int(date.year()));
        break;
      case 'm':
        std::snprintf(field, sizeof field, "%02u", unsigned(date.month()));
        break;
      case 'd':
        std::snprintf(field, sizeof field, "%02u", unsigned(date.day()));
        break;
      case 'H':
        std::snprintf(field, sizeof field, "%02d", int(time.hours().count()));
        break;
      case 'M':
        std::snprintf(field, sizeof field, "%02d", int(time.minutes().count()));
        break;
      case 'S':
        std::snprintf(field, sizeof field, "%02d", int(time.seconds().count()));
        break;
      case 'L':
        std::snprintf(field, sizeof field, "%03lld", micros / 1000);
        break;
      case 'f':
        std::snprintf(field, sizeof field, "%06lld", micros);
        break;
      case '%':
        std::snprintf(field, sizeof field, "%%");
        break;
      default:
        std::snprintf(field, sizeof field, "%%%c", code);
        break;
    }
    out += field;
  }
  return out;
}

std::string format_local_timestamp(std::chrono::system_clock::time_point point) {
  const LocalTime when = to_local_time(point);
  const bool whole_second = when == std::chrono::floor<std::chrono::seconds>(when);
  return format_time_text(when, whole_second ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%dT%H:%M:%S.%f");
}

}  // namespace vt
