// SPDX-License-Identifier: MIT
#include "base/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/clock.h"
#include "base/stdout_lines.h"

namespace {

using namespace std::chrono;

// Turns time points into text and stored text back into time points, and follows printed lines to
// their sink. `at` builds the local times for both directions: the formatting cases go from time
// to text, the reading cases from text to time. The clock test holds a clock's own timestamp to
// the same formatting functions. The print test swaps the sink and puts the previous one back
// before it compares what was caught.
vt::LocalTime at(year_month_day date, int hour, int minute, int second, long long micros = 0) {
  return vt::LocalTime{local_days{date}.time_since_epoch()} + hours{hour} + minutes{minute} +
         seconds{second} + microseconds{micros};
}

TEST(TimeText, FillsTheFieldsOfThePattern) {
  struct Case {
    vt::LocalTime when;
    const char* pattern;
    std::string expected;
  };
  // `%L` cuts to milliseconds without rounding: 58'250 microseconds give 058, while `%f` shows all
  // six digits. The year 987 is padded to four digits. An unknown letter such as `%q` and a lone
  // `%` at the end stay as written, and `%%` gives one `%`.
  const Case cases[] = {
      {at(year{2026} / 3 / 4, 9, 5, 7, 58'250), "%Y-%m-%d %H:%M:%S,%L", "2026-03-04 09:05:07,058"},
      {at(year{2026} / 12 / 31, 23, 59, 59, 999'999), "%Y%m%d-%H%M%S.%f", "20261231-235959.999999"},
      {at(year{987} / 1 / 2, 0, 0, 0), "%Y-%m-%dT%H:%M:%S", "0987-01-02T00:00:00"},
      {at(year{2026} / 3 / 4, 9, 5, 7), "100%% at %H%q, %", "100% at 09%q, %"},
  };
  for (const Case& c : cases) EXPECT_EQ(vt::format_time_text(c.when, c.pattern), c.expected) << c.pattern;
}

TEST(TimeText, LocalTimestampShowsMicrosecondsOnlyWhenThereAreAny) {
  // Cut to whole seconds so that the first text has no fraction; its 19 characters are exactly the
  // date, the `T` and the time.
  const auto whole = floor<seconds>(system_clock::now());
  const std::string plain = vt::format_local_timestamp(whole);
  EXPECT_EQ(plain.size(), 19u);
  EXPECT_EQ(plain, vt::format_time_text(vt::to_local_time(whole), "%Y-%m-%dT%H:%M:%S"));
  EXPECT_EQ(vt::format_local_timestamp(whole + microseconds{250}), plain + ".000250");
  // A point before 1970 keeps its fraction positive, as the calendar reads it.
  const auto early =
      sys_days{year{1969} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + microseconds{500'000};
  // Compared from character 19 on, because the date and hour before it depend on the time zone of
  // the machine.
  EXPECT_EQ(vt::format_local_timestamp(early).substr(19), ".500000");
}

TEST(Clock, ItsTimestampIsTheLocalTextOfItsTime) {
  struct Fixed : vt::Clock {
    system_clock::time_point now() const override { return sys_days{year{2024} / 5 / 1} + microseconds{250}; }
  };
  const Fixed clock;
  EXPECT_EQ(clock.timestamp(), vt::format_local_timestamp(clock.now()));
  EXPECT_EQ(clock.local_now(), vt::to_local_time(clock.now()));
  const double first = vt::system_clock()->monotonic_seconds();
  // Two readings may fall on the same tick, so equal values pass too.
  EXPECT_LE(first, vt::system_clock()->monotonic_seconds());
}

TEST(PrintedLines, GoToTheInstalledSinkUntilItIsRemoved) {
  std::string caught;
  // The sink writes to `caught` by reference, so it must be taken out before `caught` goes away.
  const vt::PrintSink previous =
      vt::set_print_sink([&](std::string_view line) { caught += std::string(line) + "|"; });
  vt::print_line("DataManager: one");
  vt::print_line("Item ", 42, " of ", 7.5);
  vt::set_print_sink(previous);
  EXPECT_EQ(caught, "DataManager: one|Item 42 of 7.5|");
}

}  // namespace

namespace {

// The stored forms of the database (and what other programs wrote there) read as the
// wall-clock time they carry; anything else is no date.
TEST(TimeText, ReadsStoredIsoDatesAsTheTimeTheyCarry) {
  struct Case {
    const char* text;
    std::optional<vt::LocalTime> expected;
  };
  // An offset is dropped, not applied: 07:08:09+02:00 reads as 07:08:09. Missing seconds are 0 and
  // a missing time is midnight, but an hour without minutes, a dot without digits or a one-digit
  // month gives no date.
  const Case cases[] = {
      {"2025-01-31T08:05:09.123456", at(year{2025} / 1 / 31, 8, 5, 9, 123'456)},
      {"2025-01-31T08:05:09", at(year{2025} / 1 / 31, 8, 5, 9)},
      {"2025-01-31 08:05", at(year{2025} / 1 / 31, 8, 5, 0)},
      {"2025-01-31", at(year{2025} / 1 / 31, 0, 0, 0)},
      {"2024-05-06T07:08:09+02:00", at(year{2024} / 5 / 6, 7, 8, 9)},
      {"2024-05-06T07:08:09.5Z", at(year{2024} / 5 / 6, 7, 8, 9, 500'000)},
      {"2024-02-29T23:59:59-05:30", at(year{2024} / 2 / 29, 23, 59, 59)},
      {"", std::nullopt},
      {"not a date", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2025-13-01", std::nullopt},
      {"2025-01-31T24:00", std::nullopt},
      {"2025-01-31T08", std::nullopt},
      {"2025-01-31T08:05:09.", std::nullopt},
      {"2025-01-31T08:05:09 trailing", std::nullopt},
      {"2025-1-31", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vt::parse_iso_local_time(c.text), c.expected) << c.text;
}

}  // namespace
