// SPDX-License-Identifier: MIT
#include "services/youtube/formatting.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "base/errors.h"
#include "base/stdout_lines.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "core/translations.h"

namespace vt::services {

namespace chr = std::chrono;

namespace {

/// The run of decimal digits at `pos`; empty when there is none.
std::string_view digits_at(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && is_ascii_digit(text[end])) ++end;
  return text.substr(pos, end - pos);
}

std::optional<std::int64_t> whole_number(std::string_view digits) {
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return out;
}

/// A real number whose fraction is cut toward zero, or nullopt when it is not finite or does
/// not fit 64 bits.
std::optional<std::int64_t> truncated(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(value));
}

/// A whole number from an API value: numbers (reals cut toward zero) and texts of a decimal
/// whole number with an optional sign and surrounding white space. Truth values are no counts.
std::optional<std::int64_t> count_value(const Record& count) {
  if (count.is_number_integer()) return count.get<std::int64_t>();
  if (count.is_number_unsigned()) {
    const auto u = count.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (count.is_number_float()) return truncated(count.get<double>());
  if (!count.is_string()) return std::nullopt;
  std::string_view text = trim_ascii_view(count.get_ref<const std::string&>());
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  return whole_number(text);
}

/// The quotient to one decimal, nearest tenth of the double value (ties to even), locale-free.
struct Scaled {
  bool plain;
  std::int64_t whole;      // below a thousand
  std::string quotient;    // from a thousand up, with one decimal in the language's own way
  std::string_view unit;   // the key of the count with its unit word ("1.5K", "1,5 mil")
  std::string_view level;  // "billions", "millions", "thousands"
};

Scaled scale(std::int64_t c) {
  struct Step {
    std::int64_t threshold;
    std::string_view unit, level;
  };
  static constexpr std::array<Step, 3> steps = {{{1'000'000'000, tr_key("count_billions"), "billions"},
                                                 {1'000'000, tr_key("count_millions"), "millions"},
                                                 {1'000, tr_key("count_thousands"), "thousands"}}};
  for (const Step& step : steps) {
    if (c >= step.threshold) {
      return {false, 0, one_decimal_text(static_cast<double>(c) / static_cast<double>(step.threshold)),
              step.unit, step.level};
    }
  }
  return {true, c, {}, {}, {}};
}

// ---- publish times ----

using Micros = chr::sys_time<chr::microseconds>;

/// A failure of the guarded part of `format_publish_time` that is reported with a line.
struct PublishTimeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Two digits at `pos` as a number, or -1.
int two_digits(std::string_view text, std::size_t pos) {
  if (pos + 2 > text.size() || !is_ascii_digit(text[pos]) || !is_ascii_digit(text[pos + 1])) return -1;
  return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

std::optional<chr::sys_days> civil_day(int year, int month, int day) {
  const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                 chr::day{static_cast<unsigned>(day)}};
  if (year < 1 || !date.ok()) return std::nullopt;
  return chr::sys_days{date};
}

/// "+HH:MM", "+HHMM" or "+HH" (or "-") at the end of a date-time; nullopt when malformed.
std::optional<chr::minutes> utc_offset(std::string_view text) {
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int hours = two_digits(text, 1);
  int minutes = 0;
  if (text.size() == 6 && text[3] == ':') {
    minutes = two_digits(text, 4);
  } else if (text.size() == 5) {
    minutes = two_digits(text, 3);
  } else if (text.size() != 3) {
    return std::nullopt;
  }
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  const chr::minutes offset = chr::hours(hours) + chr::minutes(minutes);
  return text[0] == '-' ? -offset : offset;
}

/// An ISO 8601 date and time: "YYYY-MM-DD", a separator ("T", or a blank when `lenient`),
/// "HH:MM" with optional ":SS" and a fraction of any length, then an optional UTC offset.
/// Without an offset the time counts as UTC.
std::optional<Micros> parse_iso_date_time(std::string_view text, bool lenient) {
  if (text.size() < 16 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = whole_number(text.substr(0, 4));
  const int month = two_digits(text, 5), day = two_digits(text, 8);
  if (!year || !is_ascii_digit(text[0]) || month < 0 || day < 0) return std::nullopt;
  if (text[10] != 'T' && !(lenient && text[10] == ' ')) return std::nullopt;
  const int hour = two_digits(text, 11), minute = two_digits(text, 14);
  if (text[13] != ':' || hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  std::size_t pos = 16;
  int second = 0;
  chr::microseconds fraction{0};
  if (pos < text.size() && text[pos] == ':') {
    second = two_digits(text, pos + 1);
    if (second < 0 || second > 59) return std::nullopt;
    pos += 3;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      const std::string_view digits = digits_at(text, pos + 1);
      if (digits.empty()) return std::nullopt;
      std::int64_t micros = 0;
      for (std::size_t i = 0; i < 6; ++i) micros = micros * 10 + (i < digits.size() ? digits[i] - '0' : 0);
      fraction = chr::microseconds(micros);
      pos += 1 + digits.size();
    }
  }
  chr::minutes offset{0};
  if (pos < text.size()) {
    const auto parsed = utc_offset(text.substr(pos));
    if (!parsed) return std::nullopt;
    offset = *parsed;
  }
  const auto date = civil_day(static_cast<int>(*year), month, day);
  if (!date) return std::nullopt;
  return Micros{*date} + chr::hours(hour) + chr::minutes(minute) + chr::seconds(second) + fraction - offset;
}

/// One field of a fixed pattern as the platform's strptime reads %m, %d, %H, %M and %S: one or
/// two digits (a day may also be a blank and one digit), at most `largest`, at least
/// `smallest`. Advances `pos` past it.
std::optional<int> short_field(std::string_view text, std::size_t& pos, int smallest, int largest,
                               bool blank_lead = false) {
  std::size_t start = pos;
  if (blank_lead && start + 1 < text.size() && text[start] == ' ' && is_ascii_digit(text[start + 1])) ++start;
  std::size_t end = start;
  while (end < text.size() && end - start < 2 && is_ascii_digit(text[end])) ++end;
  if (end == start) return std::nullopt;
  int value = 0;
  for (std::size_t i = start; i < end; ++i) value = value * 10 + (text[i] - '0');
  if (value < smallest || value > largest) return std::nullopt;
  pos = end;
  return value;
}

/// One literal character of a fixed pattern; strptime compares letters without regard to case.
bool literal(std::string_view text, std::size_t& pos, char expected) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (pos >= text.size() || lower(text[pos]) != lower(expected)) return false;
  ++pos;
  return true;
}

/// strptime's %z: "+HHMM" or "+HH:MM", optionally with seconds (and a fraction), one way of
/// writing the colons throughout. Advances `pos` past it.
std::optional<chr::seconds> strptime_offset(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const bool negative = text[pos] == '-';
  std::size_t at = pos + 1;
  const int hours = two_digits(text, at);
  if (hours < 0 || hours > 23) return std::nullopt;
  at += 2;
  const bool colons = at < text.size() && text[at] == ':';
  if (colons) ++at;
  const int minutes = two_digits(text, at);
  if (minutes < 0 || minutes > 59) return std::nullopt;
  at += 2;
  int seconds = 0;
  if (at < text.size() && (text[at] == ':') == colons && at + (colons ? 1 : 0) + 2 <= text.size()) {
    const std::size_t seconds_at = at + (colons ? 1 : 0);
    if (const int value = two_digits(text, seconds_at); value >= 0 && value <= 59) {
      seconds = value;
      at = seconds_at + 2;
      if (at < text.size() && text[at] == '.') {
        const std::size_t digits = digits_at(text, at + 1).size();
        if (digits == 0 || digits > 6) return std::nullopt;
        at += 1 + digits;
      }
    }
  }
  pos = at;
  const chr::seconds offset = chr::hours(hours) + chr::minutes(minutes) + chr::seconds(seconds);
  return negative ? -offset : offset;
}

/// The fixed pattern "%Y-%m-%dT%H:%M:%S", with "%z" when `with_offset`, read as the platform's
/// strptime reads it: a four-digit year, one or two digits for the other fields, no fraction;
/// the whole text must match.
std::optional<Micros> parse_fixed_pattern(std::string_view text, bool with_offset) {
  std::size_t pos = 0;
  if (digits_at(text, 0).size() < 4) return std::nullopt;
  const int year = static_cast<int>(*whole_number(text.substr(0, 4)));
  pos = 4;
  std::optional<int> month, day, hour, minute, second;
  if (!literal(text, pos, '-') || !(month = short_field(text, pos, 1, 12)) || !literal(text, pos, '-') ||
      !(day = short_field(text, pos, 1, 31, true)) || !literal(text, pos, 'T') ||
      !(hour = short_field(text, pos, 0, 23)) || !literal(text, pos, ':') ||
      !(minute = short_field(text, pos, 0, 59)) || !literal(text, pos, ':') ||
      !(second = short_field(text, pos, 0, 59))) {
    return std::nullopt;
  }
  chr::seconds offset{0};
  if (with_offset) {
    const auto parsed = strptime_offset(text, pos);
    if (!parsed) return std::nullopt;
    offset = *parsed;
  }
  if (pos != text.size()) return std::nullopt;
  const auto date = civil_day(year, *month, *day);
  if (!date) return std::nullopt;
  return Micros{*date} + chr::hours(*hour) + chr::minutes(*minute) + chr::seconds(*second) - offset;
}

/// The instant of a publish time, nullopt when no parser accepts it. Throws PublishTimeError
/// for what must be reported (an eight-digit text that is no date, a number out of range).
std::optional<Micros> publish_instant(const Record& value) {
  if (value.is_number()) {
    const double seconds = value.get<double>();
    // The range of dates the program can show: years 1 to 9999.
    if (!std::isfinite(seconds) || seconds < -62135596800.0 || seconds >= 253402300800.0) {
      throw PublishTimeError("timestamp out of range: " + to_text(value));
    }
    return Micros{chr::microseconds(static_cast<std::int64_t>(std::floor(seconds * 1e6)))};
  }
  if (!value.is_string()) return std::nullopt;
  std::string cleaned;
  for (char c : value.get_ref<const std::string&>()) {
    if (c == 'Z') {
      cleaned += "+00:00";
    } else {
      cleaned += c;
    }
  }
  std::optional<Micros> instant;
  if (cleaned.find('T') != std::string::npos) {
    instant = parse_iso_date_time(cleaned, false);
    if (!instant) {
      const std::string_view head = std::string_view(cleaned).substr(0, cleaned.find('.'));
      const bool with_offset = cleaned.find('+') != std::string::npos ||
                               (cleaned.size() > 10 && cleaned.find('-', 10) != std::string::npos);
      instant = parse_fixed_pattern(head, with_offset);
    }
  } else if (cleaned.size() == 8 && digits_at(cleaned, 0).size() == 8) {
    const int year = static_cast<int>(*whole_number(std::string_view(cleaned).substr(0, 4)));
    const auto day = civil_day(year, two_digits(cleaned, 4), two_digits(cleaned, 6));
    if (!day) throw PublishTimeError("day is out of range for month or year: " + cleaned);
    return Micros{*day};
  }
  if (!instant) {
    // The lenient reading: a blank in place of "T", or a date alone (midnight UTC).
    instant = parse_iso_date_time(cleaned, true);
    if (!instant && cleaned.size() == 10 && cleaned[4] == '-' && cleaned[7] == '-' &&
        digits_at(cleaned, 0).size() == 4) {
      if (const auto day = civil_day(static_cast<int>(*whole_number(std::string_view(cleaned).substr(0, 4))),
                                     two_digits(cleaned, 5), two_digits(cleaned, 8))) {
        instant = Micros{*day};
      }
    }
  }
  return instant;
}

bool is_empty_input(const Record& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  return false;
}

std::string age_text(std::int64_t days) {
  if (days < 0) return _("future");
  if (days == 0) return _("today");
  if (days == 1) return _("yesterday");
  if (days < 7) return counted(tr_key("days_ago"), tr_key("days_ago_one"), days);
  if (days < 30) return counted(tr_key("weeks_ago"), tr_key("weeks_ago_one"), days / 7);
  if (days < 365) return counted(tr_key("months_ago"), tr_key("months_ago_one"), days / 30);
  return counted(tr_key("years_ago"), tr_key("years_ago_one"), days / 365);
}

}  // namespace

std::string not_applicable_text() { return _("not_applicable"); }

std::string clean_api_text(const Record& value, std::string_view fallback, StripHtml strip_html) {
  if (value.is_null()) return std::string(fallback);
  // Decoded first, so a control written as a character reference goes too.
  return without_hidden_controls(clean_display_string(value, fallback, strip_html));
}

std::int64_t parse_iso8601_duration(const Record& duration_str) {
  if (!duration_str.is_string()) return 0;
  const std::string_view text = duration_str.get_ref<const std::string&>();
  if (text.size() < 2 || text.substr(0, 2) != "PT") return 0;
  std::size_t pos = 2;
  // Each optional group in its fixed order; a group that does not match takes nothing.
  auto whole_group = [&](char unit) -> std::optional<std::int64_t> {
    const std::string_view digits = digits_at(text, pos);
    if (digits.empty() || pos + digits.size() >= text.size() || text[pos + digits.size()] != unit) return 0;
    pos += digits.size() + 1;
    return whole_number(digits);  // nullopt only when it does not fit
  };
  const auto hours = whole_group('H');
  const auto minutes = whole_group('M');
  // Seconds: digits with an optional fraction, then "S".
  double seconds = 0;
  if (const std::string_view digits = digits_at(text, pos); !digits.empty()) {
    std::size_t end = pos + digits.size();
    if (end + 1 < text.size() && text[end] == '.' && is_ascii_digit(text[end + 1])) {
      end += 1 + digits_at(text, end + 1).size();
    }
    if (end < text.size() && text[end] == 'S') std::from_chars(text.data() + pos, text.data() + end, seconds);
  }
  if (!hours || !minutes) return 0;
  std::int64_t total = 0, minute_seconds = 0;
  const auto whole_seconds = truncated(seconds);
  if (!whole_seconds || __builtin_mul_overflow(*hours, 3600, &total) ||
      __builtin_mul_overflow(*minutes, 60, &minute_seconds) ||
      __builtin_add_overflow(total, minute_seconds, &total) ||
      __builtin_add_overflow(total, *whole_seconds, &total)) {
    return 0;
  }
  return total;
}

std::string format_duration(const Record& duration_input) {
  std::optional<std::int64_t> total;
  if (duration_input.is_string()) {
    const std::string& text = duration_input.get_ref<const std::string&>();
    if (text.rfind("PT", 0) == 0) total = parse_iso8601_duration(duration_input);
  } else if (duration_input.is_number_integer()) {
    total = duration_input.get<std::int64_t>();
  } else if (duration_input.is_number_unsigned()) {
    total = count_value(duration_input);
  } else if (duration_input.is_number_float()) {
    total = truncated(duration_input.get<double>());
  }
  if (!total || *total < 0) return not_applicable_text();
  if (*total == 0) return "0:00";
  const std::int64_t h = *total / 3600, m = (*total % 3600) / 60, s = *total % 60;
  std::string out;
  auto two = [&out](std::int64_t v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
  };
  if (h > 0) out = std::to_string(h) + ":";
  two(m);
  out += ':';
  two(s);
  return out;
}

std::string format_view_count(const Record& count) {
  const auto c = count_value(count);
  if (!c) return not_applicable_text();
  const Scaled scaled = scale(*c);
  if (scaled.plain) return counted(tr_key("views_plain"), tr_key("views_plain_one"), scaled.whole);
  if (scaled.level == "billions") return _("views_billions", {{"count", scaled.quotient}});
  if (scaled.level == "millions") return _("views_millions", {{"count", scaled.quotient}});
  return _("views_thousands", {{"count", scaled.quotient}});
}

std::string format_subscriber_count(const Record& count) {
  const auto c = count_value(count);
  if (!c) return not_applicable_text();
  const Scaled scaled = scale(*c);
  if (scaled.plain) return counted(tr_key("list_subscribers"), tr_key("list_subscribers_one"), scaled.whole);
  return _("list_subscribers", {{"count", _(scaled.unit, {{"count", scaled.quotient}})}});
}

std::string format_video_count(const Record& count) {
  const auto c = count_value(count);
  if (!c) return not_applicable_text();
  const Scaled scaled = scale(*c);
  if (scaled.plain) return counted(tr_key("list_videos"), tr_key("list_videos_one"), scaled.whole);
  return _("list_videos", {{"count", _(scaled.unit, {{"count", scaled.quotient}})}});
}

std::string format_live_viewers(const Record& viewers) {
  if (const auto c = count_value(viewers))
    return counted(tr_key("live_viewers"), tr_key("live_viewers_one"), *c);
  return _("live_viewers", {{"count", to_text(viewers)}});
}

std::string format_publish_time(const Record& publish_time_str, chr::system_clock::time_point now) {
  if (is_empty_input(publish_time_str)) return not_applicable_text();
  try {
    const std::optional<Micros> instant = publish_instant(publish_time_str);
    if (!instant) return not_applicable_text();
    const auto elapsed = chr::floor<chr::microseconds>(now) - *instant;
    return age_text(chr::floor<chr::days>(elapsed).count());
  } catch (const std::exception& error) {
    print_line("Error formatting publish time '", to_text(publish_time_str), "': ", error.what());
    return not_applicable_text();
  }
}

std::string format_publish_time(const Record& publish_time_str) {
  return format_publish_time(publish_time_str, chr::system_clock::now());
}

Record youtube_api_error_result(const ApiError& error) {
  Record reason = "";
  Record message = "";
  try {
    if (!error.body) throw Error(ErrorKind::Parse, "no response body");
    if (!utf8::is_valid(*error.body)) throw Error(ErrorKind::Parse, "body is not UTF-8");
    const std::optional<Record> document = parse_record(*error.body);
    if (!document || !document->is_object()) throw Error(ErrorKind::Parse, "body is not a JSON object");
    const Record* found = find_value(*document, "error");
    const Record details = found ? *found : Record::object();
    if (!details.is_object()) throw Error(ErrorKind::Parse, "error member is not an object");
    const Record* text = find_value(details, "message");
    message = text ? *text : Record("");
    const Record* errors = find_value(details, "errors");
    if (errors && is_set(*errors)) {
      if (!errors->is_array()) throw Error(ErrorKind::Parse, "errors member is not a list");
      const Record& first = errors->front();
      if (!first.is_object()) throw Error(ErrorKind::Parse, "first error is not an object");
      const Record* first_reason = find_value(first, "reason");
      if (first_reason && is_set(*first_reason)) reason = *first_reason;
    }
  } catch (...) {
    reason = "";
    message = error.description;
  }
  Record result = Record::object();
  result["ok"] = false;
  result["status"] = error.status ? Record(*error.status) : Record(nullptr);
  result["reason"] = reason;
  result["message"] = message;
  return result;
}

}  // namespace vt::services
