// SPDX-License-Identifier: MIT
#include "services/youtube/formatting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/translations.h"
#include "support/printed_lines.h"

namespace vt::services {
namespace {

namespace chr = std::chrono;

// Runs the formatting functions over tables of inputs and expected results: cleaned API text,
// durations, counts, publish times and API error records. Inputs are mostly Record values, so one
// function can be tried with texts, numbers, null and lists. Many expected texts are looked up
// through _() in the current language, while literals pin the exact wording. That language is
// shared state: the test that changes it must set "en" again, because other tests compare with
// English literals.
const std::string na() { return _("not_applicable"); }

TEST(YoutubeFormatting, CleanApiTextKeepsTheFallbackForNoneOnly) {
  EXPECT_EQ(clean_api_text(nullptr, "x"), "x");
  EXPECT_EQ(clean_api_text("", "x"), "");
  EXPECT_EQ(clean_api_text("Tom &amp; Jerry"), "Tom & Jerry");
  // A line break tag becomes a newline, while other tags vanish and leave their text.
  EXPECT_EQ(clean_api_text("a<br/>b<i>c</i>", "", StripHtml::yes), "a\nbc");
  EXPECT_EQ(clean_api_text("&lt;b&gt;", "", StripHtml::yes), "<b>");  // an escaped tag stays as text
}

TEST(YoutubeFormatting, Iso8601Durations) {
  // Hours, minutes and seconds are read in that order, and reading stops at the first part that
  // does not fit: "PT5M3X" keeps 300 and "PT30S5M" keeps 30. Fractions of a second are cut, so
  // "PT1.9S" gives 1. Days are not read, so "P1DT2H" gives 0, as do a number too large to hold,
  // lower case and values that are not text.
  const std::vector<std::pair<Record, std::int64_t>> cases = {
      {"PT1H2M3S", 3723},
      {"PT45S", 45},
      {"PT1.9S", 1},
      {"PT", 0},
      {"P1DT2H", 0},
      {"P0D", 0},
      {"PT5M3X", 300},
      {"PT30S5M", 30},
      {nullptr, 0},
      {42, 0},
      {"", 0},
      {"pt5m", 0},
      {"PT2H", 7200},
      {"PT1.S", 0},
      {"PT10M0.5S", 600},
      {"PT99999999999999999999H", 0},
      {"PT1H1.5H", 3600},
      {"PT0S", 0},
      {"PT100H", 360000},
      {Record::array({"PT5S"}), 0},
  };
  for (const auto& [input, seconds] : cases) {
    // The dumped input names the failing row, since all rows share this one line.
    EXPECT_EQ(parse_iso8601_duration(input), seconds) << input.dump();
  }
}

TEST(YoutubeFormatting, DurationTexts) {
  // Zero reads "0:00", but other times under an hour get two-digit minutes, as in "05:00". Hours
  // do not roll over into days: 360000 gives "100:00:00". Fractions are cut toward zero, so -0.5
  // is still "0:00" while -1 is not applicable. "PT" counts as zero, whereas "P0D", the text "125"
  // and true have no duration.
  const std::vector<std::pair<Record, std::string>> cases = {
      {nullptr, na()},     {"PT1H2M3S", "1:02:03"}, {"PT5M", "05:00"}, {"PT0S", "0:00"},
      {"PT", "0:00"},      {"P0D", na()},           {65, "01:05"},     {59.9, "00:59"},
      {0.4, "0:00"},       {-0.5, "0:00"},          {-1, na()},        {"125", na()},
      {"P1DT2H", na()},    {3600, "1:00:00"},       {5, "00:05"},      {3599, "59:59"},
      {86400, "24:00:00"}, {360000, "100:00:00"},   {true, na()},      {Record::object(), na()},
      {0, "0:00"},         {"PT26H", "26:00:00"},   {"", na()},
  };
  for (const auto& [input, text] : cases) {
    EXPECT_EQ(format_duration(input), text) << input.dump();
  }
}

TEST(YoutubeFormatting, CountThresholdsAndRounding) {
  // One count goes through both formatters, which share thresholds and rounding but differ in
  // their nouns.
  struct Case {
    Record count;
    std::string views;
    std::string subscribers;
  };
  auto views = [](std::string_view key, FormatValue count) { return _(key, {{"count", count}}); };
  auto subs = [](FormatValue count) { return _("list_subscribers", {{"count", count}}); };
  // The unit is picked before rounding: 999999 is below a million, so it becomes 999.999 thousand
  // and reads "1000.0", not "1.0" million. Numbers are cut to whole ones, so 1.9 counts as 1. A
  // text must itself be a whole number: spaces around it and a plus sign are accepted, but "1.5",
  // "1e3" and a 20-digit value are not applicable.
  const std::vector<Case> cases = {
      {"999", views("views_plain", 999), subs(999)},
      {"1000", views("views_thousands", "1.0"), subs("1.0K")},
      {12345, views("views_thousands", "12.3"), subs("12.3K")},
      {999999, views("views_thousands", "1000.0"), subs("1000.0K")},
      {1000000, views("views_millions", "1.0"), subs("1.0M")},
      {1250000, views("views_millions", "1.2"), subs("1.2M")},  // a tie goes to even
      {1350000, views("views_millions", "1.4"), subs("1.4M")},
      {1500000, views("views_millions", "1.5"), subs("1.5M")},
      {2500000, views("views_millions", "2.5"), subs("2.5M")},
      {999999999, views("views_millions", "1000.0"), subs("1000.0M")},
      {1234567890, views("views_billions", "1.2"), subs("1.2B")},
      {2500000000LL, views("views_billions", "2.5"), subs("2.5B")},
      {5000000000000LL, views("views_billions", "5000.0"), subs("5000.0B")},
      {0, views("views_plain", 0), subs(0)},
      {-5, views("views_plain", -5), subs(-5)},
      {1.9, "1 view", "1 subscriber"},  // one, in the singular
      {" 42 ", views("views_plain", 42), subs(42)},
      {"+7", views("views_plain", 7), subs(7)},
      {"abc", na(), na()},
      {"1.5", na(), na()},
      {"1e3", na(), na()},
      {"", na(), na()},
      {nullptr, na(), na()},
      {Record::array({1}), na(), na()},
      {"99999999999999999999", na(), na()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count.dump());
    EXPECT_EQ(format_view_count(c.count), c.views);
    EXPECT_EQ(format_subscriber_count(c.count), c.subscribers);
  }
  // A channel's videos are counted as videos.
  EXPECT_EQ(format_video_count("12"), _("list_videos", {{"count", 12}}));
  EXPECT_EQ(format_video_count("1"), "1 video");
  EXPECT_EQ(format_video_count(1500), _("list_videos", {{"count", "1.5K"}}));
  EXPECT_EQ(format_video_count(nullptr), na());
  // Guards against a channel's videos being worded as views.
  EXPECT_NE(format_video_count("12"), format_view_count("12"));
}

// Builds a UTC time; parts left out are zero, so a bare date means midnight.
chr::system_clock::time_point utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return chr::sys_days{chr::year{y} / chr::month{mo} / chr::day{d}} + chr::hours(h) + chr::minutes(mi) +
         chr::seconds(s);
}

TEST(YoutubeFormatting, CountsReadInEachLanguage) {
  // The decimal separator and the unit words follow the language; the noun takes the plural
  // form of the language's rules (Arabic's six, French's singular for 0 and 1).
  struct Case {
    const char* language;
    Record count;
    std::string views;
    std::string subscribers;
  };
  // The same 1500 reads "1.5K" in English and "1,5 mil" in Spanish. The small counts walk through
  // the plural forms: French treats 0 and 1 alike, and Arabic changes its wording at 0, 1, 2, 3,
  // 11 and 100.
  const Case cases[] = {
      {"en", 1500, "1.5K views", "1.5K subscribers"},
      {"en", 2500000, "2.5M views", "2.5M subscribers"},
      {"es", 1500, "1,5 mil visualizaciones", "1,5 mil suscriptores"},
      {"es", 2500000, "2,5 M de visualizaciones", "2,5 M suscriptores"},
      {"es", 1, "1 visualización", "1 suscriptor"},
      {"fr", 1500, "1,5 k vues", "1,5 k abonnés"},
      {"fr", 0, "0 vue", "0 abonné"},
      {"fr", 1, "1 vue", "1 abonné"},
      {"fr", 2, "2 vues", "2 abonnés"},
      {"tr", 1500, "1,5 B görüntüleme", "1,5 B abone"},
      {"tr", 2500000, "2,5 Mn görüntüleme", "2,5 Mn abone"},
      {"ar", 1500, "1.5 ألف مشاهدة", "1.5 ألف مشترك"},
      {"ar", 0, "لا مشاهدات", "لا مشتركين"},
      {"ar", 1, "مشاهدة واحدة", "مشترك واحد"},
      {"ar", 2, "مشاهدتان", "مشتركان"},
      {"ar", 3, "3 مشاهدات", "3 مشتركين"},
      {"ar", 11, "11 مشاهدةً", "11 مشتركًا"},
      {"ar", 100, "100 مشاهدة", "100 مشترك"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.count.dump());
    // Stops the test if the language cannot be set, since the rows after it would be compared in
    // the wrong one.
    ASSERT_TRUE(set_language(c.language));
    EXPECT_EQ(format_view_count(c.count), c.views);
    EXPECT_EQ(format_subscriber_count(c.count), c.subscribers);
  }
  ASSERT_TRUE(set_language("ar"));
  EXPECT_EQ(format_video_count(2), "فيديوان");
  EXPECT_EQ(format_publish_time("2024-05-01T00:00:00Z", utc(2024, 5, 4)), "قبل 3 أيام");
  // 1 March to 1 May is 61 days, which gives two months and so the Arabic dual form.
  EXPECT_EQ(format_publish_time("2024-03-01T00:00:00Z", utc(2024, 5, 1)), "قبل شهرين");
  // Puts back the language that the English literals in other tests rely on.
  ASSERT_TRUE(set_language("en"));
}

TEST(YoutubeFormatting, PublishTimesAroundEveryBoundary) {
  const auto now = utc(2024, 5, 10, 12);
  auto ago = [](std::string_view key, std::int64_t n) { return _(key, {{"count", n}}); };
  // The same instant in epoch seconds, used below as a floating-point and as a whole number.
  const double may8_noon = static_cast<double>(chr::system_clock::to_time_t(utc(2024, 5, 8, 12)));
  // Age counts full spans of 24 hours, not calendar dates: 23:59:59 ago is still today, though the
  // date differs. Weeks start at 7 days, months at 30 and years at 365, each divided and cut: 29
  // days give 4 weeks, 364 days give 12 months and 729 days give 1 year. Offsets are applied
  // first, so 13:00 at -02:00 is 15:00 UTC and lies in the future.
  const std::vector<std::pair<Record, std::string>> cases = {
      {"2024-05-10T12:00:01Z", _("future")},
      {"2024-05-10T12:00:00.000001Z", _("future")},
      {"2024-05-10T12:00:00Z", _("today")},
      {"2024-05-10T11:00:00Z", _("today")},
      {"2024-05-09T12:00:01Z", _("today")},
      {"2024-05-09T12:00:00Z", _("yesterday")},
      {"2024-05-09T11:59:59Z", _("yesterday")},
      {"2024-05-08T12:00:01Z", _("yesterday")},
      {"2024-05-08T12:00:00Z", ago("days_ago", 2)},
      {"2024-05-03T12:00:01Z", ago("days_ago", 6)},
      {"2024-05-03T12:00:00Z", "1 week ago"},  // one, in the singular
      {"2024-04-11T12:00:00Z", ago("weeks_ago", 4)},
      {"2024-04-10T12:00:00Z", "1 month ago"},
      {"2023-05-12T12:00:00Z", ago("months_ago", 12)},
      {"2023-05-11T12:00:00Z", "1 year ago"},
      {"2022-05-12T12:00:00Z", "1 year ago"},         // 729 days
      {"2022-05-11T12:00:00Z", ago("years_ago", 2)},  // 730 days
      {"2024-05-10T14:00:00+02:00", _("today")},
      {"2024-05-10T13:30:00+02:00", _("today")},
      {"2024-05-10T10:00:00-02:00", _("today")},
      {"2024-05-10T13:00:00-02:00", _("future")},
      {"2024-05-08T11:59:59.999999999Z", ago("days_ago", 2)},
      {"2024-05-08T12:00:00", ago("days_ago", 2)},  // no offset: UTC
      {"2024-05-08T12:00:00.5junk", ago("days_ago", 2)},
      {"2024-05-08 12:00:00", ago("days_ago", 2)},
      {"2024-05-08", ago("days_ago", 2)},
      {"20240508", ago("days_ago", 2)},
      {may8_noon, ago("days_ago", 2)},
      {static_cast<std::int64_t>(may8_noon), ago("days_ago", 2)},
      // The fixed pattern reads one-digit fields as strptime does; the year keeps four.
      {"2024-5-8T12:00:00", ago("days_ago", 2)},
      {"2024-5-8T1:2:3+00:00", ago("days_ago", 2)},
      {"2024-05-8T12:0:0Z", ago("days_ago", 2)},
      {"2024-5-08T12:00:00.5", ago("days_ago", 2)},
      {"2024-5-8T13:00:00+0100", ago("days_ago", 2)},
      {"2024-13-8T12:00:00", na()},
      {"2024-5-8T24:00:00", na()},
      {"2024-5-8T12:00:60", na()},
      {"24-5-8T12:00:00", na()},
      {"2024-5-8T12:00:00+05", na()},
      {"xyz", na()},
      {"2024-02-30T10:00:00Z", na()},
      {"2024-05-08T25:00:00Z", na()},
      {nullptr, na()},
      {"", na()},
      {0, na()},
      {Record::array({"2024-05-08"}), na()},
  };
  for (const auto& [input, text] : cases) {
    vt::test::capture_printed_lines();
    EXPECT_EQ(format_publish_time(input, now), text) << input.dump();
    // Inputs that cannot be read must give "not applicable" without printing; the next test covers
    // those that do print.
    EXPECT_EQ(vt::test::take_printed_lines(), "") << input.dump();
  }
}

TEST(YoutubeFormatting, PublishTimesThatAreNoDateWriteOneLine) {
  const auto now = utc(2024, 5, 10, 12);
  // The first has month 13, the second year 0000, and the last is a number far beyond what the
  // clock can hold.
  for (const Record& input : {Record("20241340"), Record("00000101"), Record(1e300)}) {
    vt::test::capture_printed_lines();
    EXPECT_EQ(format_publish_time(input, now), na());
    const std::string printed = vt::test::take_printed_lines();
    // Checks the start of the line only, so the reason after the colon is free to vary.
    EXPECT_EQ(printed.rfind("Error formatting publish time '" + to_text(input) + "': ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  }
}

TEST(YoutubeFormatting, ApiErrorResults) {
  const std::string standard =
      R"({"error":{"code":403,"message":"M","errors":[{"reason":"R","domain":"youtube.quota","message":"M"}]}})";
  struct Case {
    const char* name;
    std::optional<int> status;
    std::optional<std::string> body;
    Record reason;
    Record message;
  };
  const std::string description = "GET https://127.0.0.1/youtube/v3/videos returned 403";
  // When the body has the expected shape, a missing reason or message becomes an empty text, and a
  // null message stays null. When it is not JSON, is not valid UTF-8 or has the wrong shape, the
  // reason is empty and the message falls back to the description. The same holds when there is no
  // body.
  const std::vector<Case> cases = {
      {"standard body", 403, standard, "R", "M"},
      {"empty errors", 403, R"({"error":{"message":"M","errors":[]}})", "", "M"},
      {"no errors", 404, R"({"error":{"message":"M"}})", "", "M"},
      {"empty object", 500, "{}", "", ""},
      {"null message", 400, R"({"error":{"message":null}})", "", nullptr},
      {"not JSON", 502, "<html>Bad gateway</html>", "", description},
      {"first error a text", 403, R"({"error":{"message":"M","errors":["quota"]}})", "", description},
      {"error a text", 403, R"({"error":"denied"})", "", description},
      {"document a list", 403, R"([1,2])", "", description},
      {"not UTF-8", 403, std::string("{\"error\":{\"message\":\"\xff\"}}"), "", description},
      {"no response", std::nullopt, std::nullopt, "", description},
      {"reason missing", 403, R"({"error":{"message":"M","errors":[{"domain":"d"}]}})", "", "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ApiError error{ApiError::Kind::http, c.status, c.body, description};
    const Record result = youtube_api_error_result(error);
    Record expected = Record::object();
    expected["ok"] = false;
    // Without a response the status is present as null, not left out.
    expected["status"] = c.status ? Record(*c.status) : Record(nullptr);
    expected["reason"] = c.reason;
    expected["message"] = c.message;
    // Comparing dumps also checks the order of the four fields and tells a null message from an
    // empty one.
    EXPECT_EQ(result.dump(), expected.dump());
  }
}

}  // namespace
}  // namespace vt::services
