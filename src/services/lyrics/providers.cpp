// SPDX-License-Identifier: MIT
#include "services/lyrics/providers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/utf8.h"
#include "core/lyrics_endpoints.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"
#include "utils/url_codec.h"

namespace vt::services::lyrics {

namespace {

// Turns the JSON replies of two lyrics services into a ProviderResult. Both lookups take the same
// path: build the address, pass on a status other than Found, check the payload's shape, then
// extract and clean the text. The search provider also scores its records on title, artist and
// duration and keeps the best one that reaches a minimum, while the direct lookup gives a fixed
// confidence. Both keep their working data in locals, so concurrent calls share just the client,
// the name and the base address.
bool is_word_character(char32_t c) { return c == U'_' || unicode::is_letter_or_digit(c); }

/// Line boundaries of synced lyrics: line feed, vertical tab, form feed, carriage return, the
/// three information separators, next line, and the line and paragraph separators.
bool is_line_boundary(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

/// A line without its leading run of bracketed tags ("[01:02.50][01:30.00] words").
std::string_view without_leading_tags(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size() && line[pos] == '[') {
    const std::size_t close = line.find(']', pos + 1);
    // A bracket that is never closed counts as text, so "[01:02 words" comes back whole.
    if (close == std::string_view::npos) break;
    pos = close + 1;
  }
  return line.substr(pos);
}

/// A record's "duration" as seconds: a number as it is, a decimal text, true 1 and false 0.
std::optional<double> duration_of(const Record& record) {
  const Record* value = find_value(record, "duration");
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_number()) return value->get<double>();
  if (!value->is_string()) return std::nullopt;
  const std::string text(utf8::strip(value->get_ref<const std::string&>()));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod reports an out-of-range value through errno and does not clear it on success, so an old
  // ERANGE would otherwise reject a good number.
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  // The whole text has to be a number: "215.5" passes, while "3:35" stops at the colon and gives
  // nothing.
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return parsed;
}

/// 50 or 35 for equal non-empty texts, `partial` when one holds the other, else nothing.
double match_points(const std::string& expected, const std::string& actual, double equal, double partial) {
  if (expected.empty() || actual.empty()) return 0.0;
  if (expected == actual) return equal;
  // Holding counts in both directions, so "song" against "song live" scores the partial points
  // whichever side is longer.
  if (expected.find(actual) != std::string::npos || actual.find(expected) != std::string::npos)
    return partial;
  return 0.0;
}

// Expects an absolute difference, since a negative one would earn the full 30. Each limit belongs
// to the closer band: 5.0 seconds still earns 18, and 20.0 costs nothing while 20.1 costs 20.
double duration_points(double difference) {
  if (std::isnan(difference)) return 0.0;
  if (difference <= 2.0) return 30.0;
  if (difference <= 5.0) return 18.0;
  if (difference <= 10.0) return 8.0;
  if (difference > 20.0) return -20.0;
  return 0.0;
}

}  // namespace

std::string normalize_match_text(const Record& value) {
  if (!is_set(value)) return {};
  const std::string text = value.is_string() ? value.get<std::string>() : to_text(value);
  // Punctuation turns into a blank instead of vanishing, so "Don't Stop!" becomes "don t stop" and
  // words joined by a dash stay apart.
  std::u32string folded = unicode::to_u32(unicode::casefold(text));
  for (char32_t& c : folded) {
    if (!is_word_character(c) && !unicode::is_white_space(c)) c = U' ';
  }
  return utf8::collapse_white_space(unicode::to_utf8(folded));
}

std::string clean_lyrics(const Record& value) {
  if (!value.is_string()) return {};
  const auto& text = value.get_ref<const std::string&>();
  // One pass: CR LF and a lone CR become LF, and a run of line feeds stops at two.
  std::string squeezed;
  squeezed.reserve(text.size());
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // The carriage return is dropped and the line feed after it does the counting, so
      // "a\r\n\r\n\r\nb" comes out as "a\n\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      c = '\n';
    }
    run = c == '\n' ? run + 1 : 0;
    if (run <= 2) squeezed.push_back(c);
  }
  return std::string(utf8::strip(squeezed));
}

std::string plain_from_lrclib_record(const Record& record) {
  const Record* plain_value = find_value(record, "plainLyrics");
  // A missing field is read as a null record, which clean_lyrics turns into "". The synced lyrics
  // are therefore used when the plain ones are missing, not text or blank.
  if (std::string plain = clean_lyrics(plain_value ? *plain_value : Record()); !plain.empty()) return plain;
  const Record* synced_value = find_value(record, "syncedLyrics");
  const std::string synced = clean_lyrics(synced_value ? *synced_value : Record());
  if (synced.empty()) return {};

  std::string out;
  std::size_t line_start = 0;
  const auto take_line = [&](std::size_t end) {
    const std::string_view line =
        utf8::strip(without_leading_tags(std::string_view(synced).substr(line_start, end - line_start)));
    if (line.empty()) return;
    if (!out.empty()) out.push_back('\n');
    out.append(line);
  };
  // The scan goes by decoded characters, because the line separator takes several bytes and the
  // byte 0x85 can also be part of another character. "[00:01.00] One\n[00:02.00]\n[00:03.00] Two"
  // becomes "One\nTwo".
  for (std::size_t i = 0; i < synced.size();) {
    const utf8::Decoded d = utf8::decode_at(synced, i);
    if (d.valid && is_line_boundary(d.code_point)) {
      take_line(i);
      line_start = i + d.length;
    }
    i += d.length;
  }
  // The last line has no boundary after it, so the loop leaves it to this call.
  take_line(synced.size());
  return out;
}

LrclibProvider::LrclibProvider(std::shared_ptr<const LyricsHttpClient> http_client, std::string base_url)
    : http_client_(std::move(http_client)), base_url_(std::move(base_url)) {}

// An equal title (50), a partly matching artist (18) and a duration 3 seconds off (18) make 86. A
// duration missing on either side adds and costs nothing.
double LrclibProvider::score(const Record& record, const LyricsQuery& query) {
  const auto text_of = [&record](std::string_view key) {
    const Record* value = find_value(record, key);
    return normalize_match_text(value ? *value : Record());
  };
  double points = 0.0;
  points += match_points(normalize_match_text(query.title), text_of("trackName"), 50.0, 25.0);
  points += match_points(normalize_match_text(query.artist), text_of("artistName"), 35.0, 18.0);
  if (query.duration_seconds) {
    if (const auto duration = duration_of(record))
      points += duration_points(std::fabs(*duration - *query.duration_seconds));
  }
  return points;
}

ProviderResult LrclibProvider::lookup(const LyricsQuery& query) const {
  url::QueryPairs params = {{"track_name", query.title}};
  if (!query.artist.empty()) params.emplace_back("artist_name", query.artist);
  const std::string base = base_url_.empty() ? config::LRCLIB_BASE_URL() : base_url_;
  const JsonResponse response = http_client_->get_json(base + "/api/search?" + url::encode_query(params));
  if (response.status != LookupStatus::Found) return {response.status, name_};
  if (!response.payload.is_array()) return {LookupStatus::InvalidResponse, name_};

  std::string best_lyrics;
  // A score can be as low as -20, so a start at 0 would pass over such records.
  double best_score = -std::numeric_limits<double>::infinity();
  for (const Record& record : response.payload) {
    if (!record.is_object()) continue;
    // Shown and read as they are: a server's controls and direction marks go here.
    std::string lyrics = without_hidden_controls(plain_from_lrclib_record(record));
    // Skipped before scoring, so a perfect match without lyrics cannot push out a weaker one that
    // has them.
    if (lyrics.empty()) continue;
    const double points = score(record, query);
    // The strict comparison keeps the earlier of two equal records, which leaves ties to the
    // server's order.
    if (points > best_score) {
      best_score = points;
      best_lyrics = std::move(lyrics);
    }
  }
  // With an artist in the query, an equal title alone (50) misses the minimum of 55, and a partly
  // matching artist lifts it to 68. Without one the artist part is 0 for every record, so the
  // title's 50 is enough for the minimum of 40, unless a duration more than 20 seconds off takes
  // it down to 30.
  const double minimum = query.artist.empty() ? MINIMUM_SCORE_WITHOUT_ARTIST : MINIMUM_SCORE_WITH_ARTIST;
  if (best_lyrics.empty() || best_score < minimum) return {LookupStatus::NotFound, name_};
  return {LookupStatus::Found, name_, std::move(best_lyrics), best_score};
}

FallbackLyricsProvider::FallbackLyricsProvider(std::shared_ptr<const LyricsHttpClient> http_client,
                                               std::string base_url)
    : http_client_(std::move(http_client)), base_url_(std::move(base_url)) {}

ProviderResult FallbackLyricsProvider::lookup(const LyricsQuery& query) const {
  // The address needs both parts, so a query without an artist is answered without a request.
  if (query.artist.empty()) return {LookupStatus::NotFound, name_};
  constexpr std::string_view UNRESERVED = "-._~";
  const std::string base = base_url_.empty() ? config::LYRICS_OVH_BASE_URL() : base_url_;
  const JsonResponse response =
      http_client_->get_json(base + "/v1/" + url::percent_encode_segment(query.artist, UNRESERVED) + "/" +
                             url::percent_encode_segment(query.title, UNRESERVED));
  if (response.status != LookupStatus::Found) return {response.status, name_};
  if (!response.payload.is_object()) return {LookupStatus::InvalidResponse, name_};
  const Record* lyrics_value = find_value(response.payload, "lyrics");
  std::string lyrics = without_hidden_controls(clean_lyrics(lyrics_value ? *lyrics_value : Record()));
  if (lyrics.empty()) return {LookupStatus::NotFound, name_};
  return {LookupStatus::Found, name_, std::move(lyrics), CONFIDENCE};
}

}  // namespace vt::services::lyrics
