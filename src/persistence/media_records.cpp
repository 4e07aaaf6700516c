// SPDX-License-Identifier: MIT
#include "persistence/media_records.h"

#include "base/strings.h"
#include "core/translations.h"
#include "persistence/repository_support.h"
#include "persistence/text_services.h"
#include "utils/media_navigation.h"
#include "utils/url_codec.h"

namespace vt::persistence {

namespace {

// Turns positional database rows into the records used for lists and playback, one function per
// kind of row. Titles and other display texts are cleaned, with the translated "not applicable"
// text as fallback for media items, while ids, times and thumbnails pass through without cleaning.
// An index used here and the column order of the matching SELECT must change together.
std::string cleaned(const SqlValue& value, const std::string& fallback) {
  return clean_display_text(to_record(value), fallback);
}

/// The first three keys every media item starts with: id, and the cleaned title and channel.
Record media_item_start(const SqlRow& row, const std::string& na) {
  Record item = Record::object();
  item["id"] = to_record(row.at(0));
  item["title"] = cleaned(row.at(1), na);
  item["channel"] = cleaned(row.at(2), na);
  return item;
}

// Only NULL and the empty text count as absent; a number or a text of blanks counts as present.
bool absent_or_empty(const SqlValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return true;
  const auto* s = std::get_if<std::string>(&value);
  return s != nullptr && s->empty();
}

}  // namespace

// Asks for the translation at each call instead of keeping it, so the text is not tied to the
// language of an earlier call.
std::string not_applicable_text() { return translate(tr_key("not_applicable")); }

// An id of `a&b` ends the address with `list=a%26b`.
std::string youtube_playlist_url(const std::string& playlist_id) {
  return std::string(YOUTUBE_CANONICAL_ORIGIN) + "/playlist?list=" + url::percent_encode(playlist_id, "_-.~");
}

Record playback_history_row_to_item(const SqlRow& row) {
  const std::string na = not_applicable_text();
  Record item = media_item_start(row, na);
  item["channel_id"] = to_record(row.at(3));
  item["played_at_iso"] = to_record(row.at(4));
  item["type"] = "video";
  const SqlValue& position = row.at(5);
  // A NULL position reads as 0, the start of the video.
  item["last_position_seconds"] =
      std::holds_alternative<std::nullptr_t>(position) ? Record(0) : to_record(position);
  return item;
}

Record favorite_row_to_item(const SqlRow& row) {
  const std::string na = not_applicable_text();
  Record item = media_item_start(row, na);
  item["channel_id"] = to_record(row.at(3));
  item["thumbnail"] = to_record(row.at(4));
  // Passed on as stored: for a live stream this can be a code rather than a text to show.
  item["duration"] = to_record(row.at(5));
  item["type"] = "video";
  item["added_at_iso"] = to_record(row.at(6));
  return item;
}

Record saved_playlist_row_to_item(const SqlRow& row) {
  const std::string na = not_applicable_text();
  Record item = media_item_start(row, na);
  item["thumbnail"] = to_record(row.at(3));
  item["item_count_formatted"] = cleaned(row.at(4), na);
  // A row without an address of its own gets one built from its playlist id.
  item["url"] = absent_or_empty(row.at(5))
                    ? Record(youtube_playlist_url(sql_text(row.at(0)).value_or("None")))
                    : to_record(row.at(5));
  item["type"] = "playlist";
  item["local_saved_playlist"] = true;
  item["publish_time_formatted"] = "";
  item["saved_at_iso"] = to_record(row.at(6));
  return item;
}

Record channel_subscription_row_to_item(const SqlRow& row) {
  Record item = Record::object();
  item["subscription_id"] = to_record(row.at(1));
  item["title"] = cleaned(row.at(2), "");
  item["thumbnail_url"] = absent_or_empty(row.at(3)) ? Record("") : to_record(row.at(3));
  return item;
}

}  // namespace vt::persistence
