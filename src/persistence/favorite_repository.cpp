// SPDX-License-Identifier: MIT
#include "persistence/favorite_repository.h"

#include <cctype>
#include <cmath>

#include "base/stdout_lines.h"
#include "base/strings.h"
#include "core/translations.h"
#include "persistence/media_records.h"
#include "persistence/text_services.h"
#include "utils/media_items.h"

namespace vt::persistence {

namespace {

/// The first key whose value, trimmed, is not empty (and no placeholder unless allowed).
std::optional<std::string> first_text(const Record& data, std::initializer_list<const char*> keys,
                                      bool allow_placeholder = false) {
  for (const char* key : keys) {
    const Record* value = find_value(data, key);
    if (value == nullptr || value->is_null()) continue;
    std::string text = trim_white_space(to_text(*value));
    // With the keys "thumbnail" and "thumb" and a thumbnail of "N/A", the loop moves on to
    // "thumb"; with allow_placeholder it would return the "N/A".
    if (!text.empty() && (allow_placeholder || !FavoriteRepository::is_placeholder(Record(text))))
      return text;
  }
  return std::nullopt;
}

// Expects a total that is not negative. Hours appear only when there are some: 65 gives "01:05"
// and 3725 gives "1:02:05".
std::string format_seconds(std::int64_t total) {
  const std::int64_t hours = total / 3600;
  const std::int64_t minutes = (total % 3600) / 60;
  const std::int64_t seconds = total % 60;
  char buf[64];
  if (hours > 0) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
  } else {
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds));
  }
  return buf;
}

/// Reads "PT", then optional "<digits>H", "<digits>M", "<digits>[.<digits>]S" in this order,
/// from the start of the text; what follows is ignored.
std::int64_t iso_duration_seconds(const std::string& text) {
  // Starts past the "PT" that the caller has already checked for.
  std::size_t i = 2;
  // Advances i only when the digits are followed by the wanted unit, so an absent part leaves the
  // text for the next call. In "PT1H30S" the H call takes 1, the M call reads 30 but meets S and
  // leaves i alone, and the S call takes 30: 3630 seconds.
  auto digits_then = [&](char unit, bool fraction, double& out) {
    std::size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j == i) return;
    std::size_t end = j;
    if (fraction && end < text.size() && text[end] == '.') {
      std::size_t k = end + 1;
      while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
      // A point counts only with a digit after it. In "5.S" end stays on the point, which is not
      // the unit, so the part is not taken.
      if (k > end + 1) end = k;
    }
    if (end < text.size() && text[end] == unit) {
      out = std::stod(text.substr(i, end - i));
      i = end + 1;
    }
  };
  double hours = 0, minutes = 0, seconds = 0;
  digits_then('H', false, hours);
  digits_then('M', false, minutes);
  digits_then('S', true, seconds);
  const double total = hours * 3600 + minutes * 60 + std::trunc(seconds);
  // Converting a double outside the range of std::int64_t is undefined, so the total is capped
  // first.
  return total > 9e18 ? static_cast<std::int64_t>(9e18) : static_cast<std::int64_t>(total);
}

}  // namespace

bool FavoriteRepository::is_placeholder(const Record& value) {
  if (value.is_null()) return true;
  const std::string text = trim_white_space(to_text(value));
  if (text.empty()) return true;
  const std::string low = ascii_lower(text);
  if (low == "n/a" || low == "na" || low == "none" || low == "unknown") return true;
  // This text must match exactly, case included, while the four words above match in any case.
  return text == not_applicable_text();
}

// Numbers and digit-only text are read as seconds, text starting with "PT" as an ISO 8601
// duration, and other text comes back trimmed but otherwise unchanged. So 90, "90" and "PT1M30S"
// all give "01:30", while "1:30" stays "1:30". Null, placeholders, NaN and a negative total give
// nullopt.
std::optional<std::string> FavoriteRepository::duration(const Record& value) {
  if (value.is_null()) return std::nullopt;
  std::int64_t total = 0;
  if (value.is_boolean()) {
    total = value.get<bool>() ? 1 : 0;
  } else if (value.is_number_integer()) {
    total = value.get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    total = static_cast<std::int64_t>(
        std::min<std::uint64_t>(value.get<std::uint64_t>(), 9000000000000000000ULL));
  } else if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    if (std::isnan(d)) return std::nullopt;
    // A value too large is capped, and one too small becomes -1, which the check at the end turns
    // into nullopt.
    total = d > 9e18 ? static_cast<std::int64_t>(9e18) : d < -9e18 ? -1 : static_cast<std::int64_t>(d);
  } else {
    const std::string text = trim_white_space(to_text(value));
    if (text.empty() || is_placeholder(Record(text))) return std::nullopt;
    if (text.rfind("PT", 0) == 0) {
      total = iso_duration_seconds(text);
    } else if (text.find_first_not_of("0123456789") == std::string::npos) {
      // Eighteen digits always fit std::int64_t. Longer text takes the cap, since std::stoll
      // throws when the value does not fit.
      total = text.size() > 18 ? static_cast<std::int64_t>(9e18) : std::stoll(text);
    } else {
      return text;
    }
  }
  if (total < 0) return std::nullopt;
  return format_seconds(total);
}

bool FavoriteRepository::add(const Record& video_data) {
  const auto video_id = first_text(video_data, {"id", "video_id"}, true);
  const auto picked_title = first_text(video_data, {"title", "name"}, true);
  const std::string title = clean_display_text(picked_title ? Record(*picked_title) : Record(nullptr), "");
  // A row needs an id and a title that is not empty after cleaning; otherwise the database is not
  // touched.
  if (!video_id || title.empty()) return false;
  const std::string na = not_applicable_text();
  // Placeholders are refused for this field, so a channel of "N/A" lets a later key such as
  // "uploader" supply the name.
  const auto picked_channel =
      first_text(video_data, {"channel", "channel_title", "uploader", "author", "artist", "album_artist"});
  const std::string channel =
      clean_display_text(picked_channel ? Record(*picked_channel) : Record(nullptr), na);
  const auto picked_channel_id = first_text(video_data, {"channel_id", "channelId", "uploader_id"}, true);
  const auto new_channel_id =
      youtube_channel_id(picked_channel_id ? Record(*picked_channel_id) : Record(nullptr));
  // An item without a usable duration keeps this placeholder, which a later add can replace
  // through keep_or_fill.
  std::string duration_text = na;
  for (const char* key : {"duration", "duration_str", "duration_formatted", "duration_raw", "durationString",
                          "length", "length_string", "duration_seconds"}) {
    const Record* raw = find_value(video_data, key);
    if (raw == nullptr) continue;
    // The first key that yields a duration wins: a "duration" of null or -1 falls through to
    // "duration_str" and the keys after it.
    if (auto d = duration(*raw); d && !d->empty()) {
      duration_text = *d;
      break;
    }
  }
  // A live stream's duration is the text "Live now" of the language shown: kept as its code.
  const Record* live_status = find_value(video_data, "live_status");
  if ((live_status != nullptr && live_status->is_string() && live_status->get<std::string>() == "live") ||
      duration_text == _("live_now"))
    duration_text = std::string(LIVE_DURATION);
  const auto thumbnail = first_text(video_data, {"thumbnail", "thumbnail_url", "thumb"});

  // The lookup and the insert or update share one write call. Adding a video again merges into its
  // row and leaves added_at alone, so the favorite keeps its place in the list.
  return db_.write("adding favorite", [&](Connection& conn) {
    const SqlResult stored = conn.execute(
        "SELECT title, channel, thumbnail_url, duration_str FROM favorites WHERE video_id = ?", {*video_id});
    if (stored.rows.empty()) {
      conn.execute(
          "INSERT INTO favorites (video_id, title, channel, channel_id, thumbnail_url, duration_str, "
          "added_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {*video_id, title, channel, sql_text_or_null(new_channel_id), sql_text_or_null(thumbnail),
           duration_text, db_.timestamp()});
    } else {
      const SqlRow& row = stored.rows.front();
      // A stored value gives way only when it is a placeholder and the new one is not: "N/A"
      // becomes "Song", but "Song" is not replaced by "Other".
      auto keep_or_fill = [&](const SqlValue& old_value, const std::string& new_value) -> SqlValue {
        return is_placeholder(to_record(old_value)) && !is_placeholder(Record(new_value))
                   ? SqlValue(new_value)
                   : old_value;
      };
      const auto old_thumb = sql_text(row[2]);
      // Only a null or empty stored thumbnail is filled; the new one has already passed the
      // placeholder test in first_text.
      const SqlValue merged_thumb = (!old_thumb || old_thumb->empty()) && thumbnail && !thumbnail->empty()
                                        ? SqlValue(*thumbnail)
                                        : row[2];
      // Unlike the other columns, a new channel id replaces the stored one, and COALESCE keeps the
      // old one when there is no new id.
      conn.execute(
          "UPDATE favorites SET title = ?, channel = ?, thumbnail_url = ?, duration_str = ?, "
          "channel_id = COALESCE(?, channel_id) WHERE video_id = ?",
          {keep_or_fill(row[0], title), keep_or_fill(row[1], channel), merged_thumb,
           keep_or_fill(row[3], duration_text), sql_text_or_null(new_channel_id), *video_id});
    }
    return true;
  });
}

bool FavoriteRepository::remove(const std::string& video_id) {
  return db_.write("removing favorite", [&](Connection& conn) {
    // False covers an id that had no row as well as a failed delete.
    return conn.execute("DELETE FROM favorites WHERE video_id = ?", {video_id}).rowcount > 0;
  });
}

bool FavoriteRepository::contains(const std::string& video_id) {
  return db_.read([&](Connection& conn) {
    return !conn.execute("SELECT 1 FROM favorites WHERE video_id = ?", {video_id}).rows.empty();
  });
}

std::vector<Record> FavoriteRepository::get_all() {
  // Timestamps run from the year down in fixed-width fields, so sorting them as text in descending
  // order puts the latest local time first.
  return db_.read_all(
      "SELECT video_id, title, channel, channel_id, thumbnail_url, duration_str, added_at "
      "FROM favorites ORDER BY added_at DESC",
      favorite_row_to_item);
}

}  // namespace vt::persistence
