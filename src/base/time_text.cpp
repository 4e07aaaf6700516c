// SPDX-License-Identifier: MIT
#include "base/time_text.h"

#include <cstdio>
#include <ctime>

namespace vt {

// Turns clock instants into local wall-clock values and text, and reads such text back. For
// output, format_local_timestamp sends the instant through to_local_time and picks the pattern
// that format_time_text fills in. For input, parse_iso_local_time moves one cursor, pos, through
// the text; read_digits and read_clock advance it by reference, and the first mismatch ends the
// parse. A LocalTime carries no zone, so text written in one zone and read in another keeps its
// wall-clock digits but may mean another instant.
LocalTime to_local_time(std::chrono::system_clock::time_point point) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, where a cast would round towards zero; so
  // micros - whole below stays within 0 to 999999.
  const auto micros = floor<microseconds>(point);
  const auto whole = floor<seconds>(micros);
  const std::time_t t = system_clock::to_time_t(whole);
  std::tm local{};
  // localtime_r fills the caller's struct, so threads converting at the same time share no result
  // buffer.
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 4 give May 2024.
  const local_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
  return LocalTime{day.time_since_epoch()} + hours{local.tm_hour} + minutes{local.tm_min} +
         seconds{local.tm_sec} + (micros - whole);
}

std::string format_time_text(LocalTime when, std::string_view pattern) {
  using namespace std::chrono;
  // Flooring to the day gives local midnight, so when - day is never negative, even for dates
  // before 1970.
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{when - day};
  const auto micros = static_cast<long long>(time.subseconds().count());
  std::string out;
  char field[16];
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign at the very end has no code after it and is copied as it stands.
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
        // The division cuts and does not round: 999999 microseconds give 999, so the field never
        // grows to four digits.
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

namespace {

/// Reads exactly `count` ASCII digits at `pos`, moving past them.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // The cursor moves only once all the digits are accepted; a failed read leaves it where it was.
  pos += count;
  return value;
}

/// Reads "HH:MM" with optional ":SS"; false when the text is not that.
bool read_clock(std::string_view text, std::size_t& pos, int& hour, int& minute, int& second) {
  const auto h = read_digits(text, pos, 2);
  // The separator is stepped over inside the test, after the bounds check that makes reading it
  // valid.
  if (!h || pos >= text.size() || text[pos++] != ':') return false;
  const auto m = read_digits(text, pos, 2);
  if (!m) return false;
  hour = *h;
  minute = *m;
  second = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    const auto s = read_digits(text, pos, 2);
    if (!s) return false;
    second = *s;
  }
  // The range check comes last, so the outputs may already be set when this returns false. 24:00
  // and a leap second written as 60 are refused.
  return hour < 24 && minute < 60 && second < 60;
}

}  // namespace

std::optional<LocalTime> parse_iso_local_time(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  const auto y = read_digits(text, pos, 4);
  if (!y || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto mo = read_digits(text, pos, 2);
  if (!mo || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  const auto d = read_digits(text, pos, 2);
  if (!d) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // ok() knows month lengths and leap years: 2025-02-29 is refused, 2024-02-29 passes.
  if (!date.ok()) return std::nullopt;
  LocalTime when{local_days{date}.time_since_epoch()};
  if (pos == text.size()) return when;
  if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
  ++pos;
  int hour = 0, minute = 0, second = 0;
  if (!read_clock(text, pos, hour, minute, second)) return std::nullopt;
  when += hours{hour} + minutes{minute} + seconds{second};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    long long micros = 0;
    std::size_t digits = 0;
    // At most six digits are taken; a seventh stays at the cursor, matches no zone sign below and
    // makes the whole text fail.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 6) {
      micros = micros * 10 + (text[pos++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to microseconds: ".25" reads as 25 with two digits, and four
    // multiplications make it 250000.
    for (std::size_t i = digits; i < 6; ++i) micros *= 10;
    when += microseconds{micros};
  }
  if (pos == text.size()) return when;
  if (text[pos] == 'Z' && pos + 1 == text.size()) return when;
  if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
  ++pos;
  int zone_hour = 0, zone_minute = 0, zone_second = 0;
  // The offset must have the colon form and end the text, so "+0200" is refused. Its values are
  // checked for range and then dropped.
  if (!read_clock(text, pos, zone_hour, zone_minute, zone_second) || pos != text.size()) return std::nullopt;
  return when;
}

}  // namespace vt
