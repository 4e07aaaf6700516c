// SPDX-License-Identifier: MIT
#include "security/oauth_credentials.h"

#include <cstdio>

#include "base/utf8.h"

namespace vt::security {
namespace {

using namespace std::chrono;

// Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, because it indexes the table directly; parse_expiry tests that range
// before it calls this.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

/// Reads 1 to `max_digits` decimal digits at `pos`, as a time pattern reader does.
std::optional<int> read_number(std::string_view text, std::size_t& pos, int max_digits) {
  int value = 0;
  int digits = 0;
  // The digit cap leaves further digits unread at `pos`: "20245-" with a cap of 4 gives 2024, and
  // the caller's check for '-' then meets the 5 and fails. The cap also keeps `value` within an
  // int.
  while (pos < text.size() && digits < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// Moves `pos` past `c` only on a match; the end of the text counts as a mismatch.
bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

/// The member as an optional text: absent or null give none; another type is refused.
std::optional<std::string> optional_text(const Record& info, std::string_view key) {
  const Record* value = find_value(info, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string())
    throw Error(ErrorKind::InvalidValue, "token member \"" + std::string(key) + "\" is not a text");
  return value->get<std::string>();
}

}  // namespace

UtcTime utc_now() { return time_point_cast<microseconds>(system_clock::now()); }

// Rounds down to the day rather than towards zero, so a time before 1970 still gets a time of day
// that is not negative: one microsecond before the epoch is 1969-12-31T23:59:59.999999Z.
std::string format_expiry(UtcTime time) {
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  // Pads with zeros on the left and leaves a longer number whole. The size test keeps the unsigned
  // subtraction from wrapping round.
  auto padded = [](long long value, std::size_t width) {
    std::string digits = std::to_string(value);
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
  };
  std::string text = padded(static_cast<int>(date.year()), 4) + "-" +
                     padded(static_cast<unsigned>(date.month()), 2) + "-" +
                     padded(static_cast<unsigned>(date.day()), 2) + "T" + padded(clock.hours().count(), 2) +
                     ":" + padded(clock.minutes().count(), 2) + ":" + padded(clock.seconds().count(), 2);
  // The fraction is a count of microseconds, so it needs all six places: 1500 becomes ".001500",
  // not ".1500".
  if (const auto micros = clock.subseconds().count(); micros != 0) text += "." + padded(micros, 6);
  return text + "Z";
}

// Reads the fields from left to right with `pos` as the shared cursor, and gives up at the first
// one that does not fit. Since the fraction is dropped, a time that went through format_expiry can
// come back up to a second earlier, never later.
std::optional<UtcTime> parse_expiry(std::string_view text) {
  while (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  if (const auto point = text.find('.'); point != std::string_view::npos) text = text.substr(0, point);
  std::size_t pos = 0;
  const auto y = read_number(text, pos, 4);
  if (!y || !expect(text, pos, '-')) return std::nullopt;
  const auto mo = read_number(text, pos, 2);
  if (!mo || !expect(text, pos, '-')) return std::nullopt;
  const auto d = read_number(text, pos, 2);
  if (!d || !expect(text, pos, 'T')) return std::nullopt;
  const auto h = read_number(text, pos, 2);
  if (!h || !expect(text, pos, ':')) return std::nullopt;
  const auto mi = read_number(text, pos, 2);
  if (!mi || !expect(text, pos, ':')) return std::nullopt;
  const auto s = read_number(text, pos, 2);
  // The seconds must end the text, so a leftover such as "+00:00" directly after them is refused.
  if (!s || pos != text.size()) return std::nullopt;
  // The order matters: the month's range is tested before days_in_month uses it as an index.
  if (*y < 1 || *mo < 1 || *mo > 12 || *d < 1 || *d > days_in_month(*y, *mo) || *h > 23 || *mi > 59 ||
      *s > 61) {
    return std::nullopt;
  }
  const sys_days day{year{*y} / month{static_cast<unsigned>(*mo)} /
                     std::chrono::day{static_cast<unsigned>(*d)}};
  // Seconds of 60 and 61 pass the range test for leap seconds but count as 59, so 23:59:60 stays
  // within its day as 23:59:59.
  return UtcTime{day} + hours{*h} + minutes{*mi} + seconds{std::min(*s, 59)};
}

std::string ascii_json_string(std::string_view text) {
  std::string out = "\"";
  auto escape_unit = [&out](unsigned unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(HEX[(unit >> shift) & 0xF]);
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded step = utf8::decode_at(text, pos);
    pos += step.length;
    const char32_t c = step.valid ? step.code_point : utf8::REPLACEMENT_CHARACTER;
    // Each `continue` goes on with the outer loop, so a character that has a short escape never
    // reaches the range tests below.
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      default:
        break;
    }
    // The remaining control characters, DEL (0x7F) included, and everything else up to 0xFFFF fit
    // in a single escape.
    if (c < 0x20 || (c >= 0x7F && c < 0x10000)) {
      escape_unit(static_cast<unsigned>(c));
    } else if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      escape_unit(0xD800 + static_cast<unsigned>(v >> 10));
      escape_unit(0xDC00 + static_cast<unsigned>(v & 0x3FF));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

OAuthCredentials::OAuthCredentials(CredentialsFields fields) : fields_(std::move(fields)) {}

// The copy is made under the lock, so token and expiry belong together, and the caller can work on
// it for as long as it likes without holding up others.
CredentialsFields OAuthCredentials::fields() const {
  std::lock_guard lock(mutex_);
  return fields_;
}

std::optional<std::string> OAuthCredentials::access_token() const {
  std::lock_guard lock(mutex_);
  return fields_.token;
}

std::optional<std::string> OAuthCredentials::refresh_token() const {
  std::lock_guard lock(mutex_);
  return fields_.refresh_token;
}

// With an expiry of 12:00:00 and the skew of 3 min 45 s, this turns true at 11:56:15 exactly.
bool OAuthCredentials::expired(UtcTime now) const {
  std::lock_guard lock(mutex_);
  return fields_.expiry && now >= *fields_.expiry - TOKEN_EXPIRY_SKEW;
}

// Repeats the test of `expired` instead of calling it: `mutex_` is not recursive, and a single
// lock makes token and expiry come from the same state.
bool OAuthCredentials::valid(UtcTime now) const {
  std::lock_guard lock(mutex_);
  const bool is_expired = fields_.expiry && now >= *fields_.expiry - TOKEN_EXPIRY_SKEW;
  return fields_.token.has_value() && !is_expired;
}

bool OAuthCredentials::can_refresh() const {
  std::lock_guard lock(mutex_);
  return fields_.refresh_token && !fields_.refresh_token->empty();
}

std::optional<std::string> OAuthCredentials::account_name() const {
  std::lock_guard lock(mutex_);
  return fields_.account_name;
}

void OAuthCredentials::set_account_name(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  fields_.account_name = std::move(name);
}

// Works on a snapshot from `fields`, so a refresh running meanwhile cannot mix old and new values
// in the text.
std::string OAuthCredentials::to_json() const {
  const CredentialsFields f = fields();
  std::string out = "{";
  auto member = [&out](std::string_view name, const std::string& json_value) {
    // A size above 1 means that a member already follows the opening brace, so a separator is due.
    if (out.size() > 1) out += ", ";
    out += ascii_json_string(name) + ": " + json_value;
  };
  // Only an absent value is left out; an empty string that is present is written as "".
  auto text = [&](std::string_view name, const std::optional<std::string>& value) {
    if (value) member(name, ascii_json_string(*value));
  };
  text("token", f.token);
  text("refresh_token", f.refresh_token);
  text("token_uri", f.token_uri);
  text("client_id", f.client_id);
  text("client_secret", f.client_secret);
  // Scopes that are present but empty are written as [], unlike absent ones.
  if (f.scopes) {
    std::string list = "[";
    for (std::size_t i = 0; i < f.scopes->size(); ++i)
      list += (i ? ", " : "") + ascii_json_string((*f.scopes)[i]);
    member("scopes", list + "]");
  }
  text("rapt_token", f.rapt_token);
  // These two are plain strings, not optionals, so they are written even when empty.
  member("universe_domain", ascii_json_string(f.universe_domain));
  member("account", ascii_json_string(f.account));
  if (f.expiry) member("expiry", ascii_json_string(format_expiry(*f.expiry)));
  text("account_name", f.account_name);
  return out + "}";
}

std::shared_ptr<OAuthCredentials> OAuthCredentials::from_json(const Record& info,
                                                              const std::vector<std::string>& scopes,
                                                              const std::string& token_uri, UtcTime now) {
  if (!info.is_object()) throw Error(ErrorKind::InvalidValue, "token JSON is not an object");
  // Tests presence only. A member that is null passes here and becomes none below, so a null
  // "refresh_token" gives a record for which `can_refresh` is false.
  for (const char* required : {"refresh_token", "client_id", "client_secret"}) {
    if (!info.contains(required)) {
      throw Error(ErrorKind::InvalidValue, std::string("token JSON lacks \"") + required + "\"");
    }
  }
  CredentialsFields f;
  f.token = optional_text(info, "token");
  f.refresh_token = optional_text(info, "refresh_token");
  f.client_id = optional_text(info, "client_id");
  f.client_secret = optional_text(info, "client_secret");
  f.rapt_token = optional_text(info, "rapt_token");
  // Address and scopes come from the arguments; members of those names in the JSON are not read.
  f.token_uri = token_uri;
  f.scopes = scopes;
  // An absent, null or empty domain keeps the default set by CredentialsFields.
  if (auto domain = optional_text(info, "universe_domain"); domain && !domain->empty())
    f.universe_domain = *domain;
  if (auto account = optional_text(info, "account")) f.account = *account;
  const auto expiry = optional_text(info, "expiry");
  if (!expiry || expiry->empty()) {
    // No expiry: treat the token as already stale, so it is refreshed before use.
    f.expiry = now - TOKEN_EXPIRY_SKEW;
  } else {
    f.expiry = parse_expiry(*expiry);
    if (!f.expiry) throw Error(ErrorKind::InvalidValue, "token JSON has a malformed \"expiry\"");
  }
  if (const Record* name = find_value(info, "account_name"); name != nullptr && name->is_string())
    f.account_name = name->get<std::string>();
  // These two are kept as raw JSON values, with no check of their type.
  if (const Record* v = find_value(info, "quota_project_id")) f.quota_project_id = *v;
  if (const Record* v = find_value(info, "trust_boundary")) f.trust_boundary = *v;
  return std::make_shared<OAuthCredentials>(std::move(f));
}

// Always makes an exchange, even when another caller renewed the token while this one waited.
void OAuthCredentials::refresh(const TokenRefresher& refresher) {
  run_refresh(refresher, false, std::nullopt);
}

void OAuthCredentials::refresh_unless_renewed(const TokenRefresher& refresher,
                                              const std::optional<std::string>& seen_token) {
  run_refresh(refresher, true, seen_token);
}

void OAuthCredentials::run_refresh(const TokenRefresher& refresher, bool unless_renewed,
                                   const std::optional<std::string>& seen_token) {
  // Counted before the lock is taken, so that callers still waiting for their turn are included.
  ++in_refresh_;
  // The destructor lowers the count on every way out: early return, exception or success.
  struct Leave {
    std::atomic<int>& counter;
    ~Leave() { --counter; }
  } leave{in_refresh_};
  // Lock order is `refresh_mutex_` first, then `mutex_`. A refresher must not refresh this same
  // record, or it would wait for a lock its own thread holds.
  std::lock_guard refresh_lock(refresh_mutex_);
  // Suppose two threads both saw "t1" and the first has stored "t2": the second gets here, finds
  // "t2" different and valid, and returns. Both tests must come after the wait, or they would
  // judge the old token.
  if (unless_renewed && access_token() != seen_token && valid()) return;
  // The exchange runs on a copy without `mutex_`, so readers are not blocked by the network. If it
  // throws, nothing has been written yet.
  const RefreshedToken fresh = refresher(fields());
  // One lock covers all the writes, so no reader sees the new token with the old expiry.
  std::lock_guard lock(mutex_);
  fields_.token = fresh.access_token;
  fields_.expiry = fresh.expiry;
  // An answer without a new refresh token or scopes keeps the old ones; the expiry above is
  // replaced even by none, after which the token never counts as expired.
  if (fresh.refresh_token) fields_.refresh_token = fresh.refresh_token;
  if (fresh.scopes) fields_.scopes = fresh.scopes;
}

}  // namespace vt::security
