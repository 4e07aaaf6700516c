// SPDX-License-Identifier: MIT
#include "ui/lists/media_list_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/time_text.h"
#include "core/translations.h"
#include "persistence/favorite_repository.h"
#include "ui/navigation/search_type_choices.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace {

/// `clean_display_text` of the value under `key`, "not_applicable" for an absent or null one.
std::string cleaned(const Record& item, const char* key) {
  // Absent and null are settled here, so the cleaning below gets a real value, with the same
  // wording as its fallback.
  const Record* value = find_value(item, key);
  if (value == nullptr || value->is_null()) return _("not_applicable");
  return clean_display_string(*value, _("not_applicable"));
}

/// The value under `key` as stored (not cleaned); "not_applicable" when absent or null.
std::string stored(const Record& item, const char* key) {
  const Record* value = find_value(item, key);
  if (value == nullptr || value->is_null()) return _("not_applicable");
  // A string is taken directly; `to_text` words the other kinds, such as a number.
  return value->is_string() ? value->get<std::string>() : to_text(*value);
}

/// The first of `keys` the record holds, as stored; empty when it holds none.
std::string first_stored(const Record& item, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    // Presence alone decides: a key that is there with a null value ends the search and reads
    // "not_applicable", and the later keys are not tried.
    if (find_value(item, key) != nullptr) return stored(item, key);
  }
  return {};
}

/// A playlist's count as a row reads it: bare digits say what they count ("130 videos"); any
/// other text (a count already worded, "not_applicable") stays as stored.
std::string playlist_count_text(const Record& item) {
  std::string text = stored(item, "item_count_formatted");
  long long count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The whole text must be a number. "130" is consumed to its end and gets worded, while "1,300"
  // stops at the comma and is returned as stored, as are an empty text, a negative count and one
  // too large for `long long`.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 0) return text;
  return counted(tr_key("list_videos"), tr_key("list_videos_one"), count);
}

}  // namespace

// The order must match the column numbers in `base_cell_text`, where column 5 is the id.
std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> base_columns() {
  return {{{_("list_title"), false, 300},
           {_("list_channel"), false, 150},
           {_("list_duration"), true, 80, true},
           {_("list_info1"), true, 110, true},
           {_("list_info2"), false, 110, true},
           {_("list_hidden_id"), false, 0}}};
}

// The four headers stand for columns 1 to 4 of `result_cell_text`, so a blank header here goes
// with a cell that is empty there for that kind of row: columns 2 to 4 for a channel, column 2 for
// a playlist.
std::array<ColumnHeader, 4> header_set_columns(HeaderSet set) {
  switch (set) {
    case HeaderSet::channel:
      return {
          {{_("list_subscribers_column"), false, 150, true}, {"", true, 0}, {"", true, 0}, {"", false, 0}}};
    case HeaderSet::playlist:
      return {{{_("list_channel"), false, std::nullopt},
               {"", true, 0},
               {_("list_video_count_column"), true, 110, true},
               {_("list_published_column"), false, 110, true}}};
    case HeaderSet::video:
      break;
  }
  return {{{_("list_channel"), false, std::nullopt},
           {_("list_duration"), true, 80, true},
           {_("list_views_column"), true, 110, true},
           {_("list_published_column"), false, 110, true}}};
}

// Any type other than these two, an unknown one included, is treated as a video.
HeaderSet header_set_for_type(std::string_view item_type) {
  if (item_type == "channel") return HeaderSet::channel;
  if (item_type == "playlist") return HeaderSet::playlist;
  return HeaderSet::video;
}

// Remembers the first record's type and compares each later one with it. Types "video", absent,
// "video" stay uniform, because an absent type counts as video; "channel" then "playlist" makes
// the scan mixed, and it stays mixed whatever follows.
void HeaderSetScan::add(const Record& item) {
  if (!first_type_) {
    first_type_ = media_item_type(item);
    return;
  }
  if (mixed_) return;
  const Record* type = find_value(item, "type");
  // Must agree with `media_item_type` on what an absent or non-string type means. It is spelled
  // out here so that a string type is compared by reference, without a copy for each record of a
  // long list.
  const bool same = type == nullptr     ? *first_type_ == "video"
                    : type->is_string() ? type->get_ref<const std::string&>() == *first_type_
                                        : to_text(*type) == *first_type_;
  mixed_ = !same;
}

// Nullopt means that no record was added, which differs from a mixed list: that one gets the video
// headers.
std::optional<HeaderSet> HeaderSetScan::result() const {
  if (!first_type_) return std::nullopt;
  return mixed_ ? HeaderSet::video : header_set_for_type(*first_type_);
}

PreparedMediaItems PreparedMediaItems::clean(std::vector<Record> raw) {
  // The cleaning and the header scan in one pass: a long list is bound by reading its records,
  // so each is read once.
  PreparedMediaItems prepared;
  HeaderSetScan headers;
  for (Record& item : raw) {
    clean_media_item_text_in_place(item);
    headers.add(item);
  }
  // Moved only after the loop, which still edits the records in `raw`.
  prepared.items_ = std::move(raw);
  prepared.header_set_ = headers.result();
  return prepared;
}

// Takes the caller's word that the texts are cleaned: only the header scan runs, and the records
// are stored unchanged.
PreparedMediaItems PreparedMediaItems::cleaned_already(std::vector<Record> cleaned) {
  PreparedMediaItems prepared;
  HeaderSetScan headers;
  for (const Record& item : cleaned) headers.add(item);
  prepared.items_ = std::move(cleaned);
  prepared.header_set_ = headers.result();
  return prepared;
}

// Callable only on an rvalue, as it empties the object: the header set is reset and the exchange
// leaves an empty vector behind. Read the header set before calling this.
std::vector<Record> PreparedMediaItems::take() && {
  header_set_.reset();
  return std::exchange(items_, {});
}

std::string media_item_type(const Record& item) {
  const Record* type = find_value(item, "type");
  if (type == nullptr) return "video";
  return type->is_string() ? type->get<std::string>() : to_text(*type);
}

std::string base_cell_text(const Record& item, int column) {
  switch (column) {
    case 0:
      return cleaned(item, "title");
    case 1:
      return cleaned(item, "channel");
    case 2:
      return stored(item, "duration");
    case 3:
      // A record holds one of these keys depending on where it comes from, and the order settles
      // which one wins if it has several.
      return first_stored(item, {"view_count_formatted", "added_at_display", "played_at_display"});
    case 4:
      return first_stored(item, {"publish_time_formatted", "last_pos_display"});
    case 5:
      return stored(item, "id");
    default:
      return {};
  }
}

std::string result_cell_text(const Record& item, int column) {
  if (column < 0 || column >= MEDIA_LIST_COLUMN_COUNT) return {};
  if (column == 0) return cleaned(item, "title");
  if (column == 5) return stored(item, "id");
  // The kind comes from the row itself, not from the headers shown. In a mixed list under video
  // headers, a playlist row still reads "130 videos" in column 3, which is why its count carries
  // its own noun.
  const HeaderSet kind = header_set_for_type(media_item_type(item));
  if (kind == HeaderSet::channel)
    return column == 1 ? stored(item, "subscriber_count_formatted") : std::string();
  switch (column) {
    case 1:
      return cleaned(item, "channel");
    case 2:
      return kind == HeaderSet::playlist ? std::string() : stored(item, "duration");
    case 3:
      return kind == HeaderSet::playlist ? playlist_count_text(item) : stored(item, "view_count_formatted");
    // Only column 4 gets here, since the range check and the returns above took the others.
    default:
      return stored(item, "publish_time_formatted");
  }
}

// True from the last but one row on: with 20 rows, for rows 18 and 19. In a list of one or two
// rows every row is near the end, and an empty list has no such row.
bool is_near_list_end(long row, long count) { return count > 0 && row >= count - 2; }

// Only the first three columns have text in `search_history_cell_text`; the blank ones fill the
// array up to the fixed column count.
std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> search_history_columns() {
  return {{{_("hist_column_query"), false, 350},
           {_("hist_column_type"), false, 100, true},
           {_("hist_column_date"), true, 150, true},
           {"", false, 0},
           {"", false, 0},
           {"", false, 0}}};
}

// Here the id is column 4, not 5 as in `base_columns`, and `stored_video_cell_text` relies on that
// place.
std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> playback_history_columns() {
  return {{{_("list_title"), false, 300},
           {_("list_channel"), false, 150},
           {_("hist_column_played_at"), true, 150, true},
           {_("hist_column_last_pos"), true, 80, true},
           {_("list_hidden_id"), false, 0},
           {"", false, 0}}};
}

// Keeps the id in column 4 like the playback history, so both lists can share
// `stored_video_cell_text`; columns 2 and 3 differ and are worded by each list's own function.
std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> favorites_columns() {
  return {{{_("list_title"), false, 300},
           {_("list_channel"), false, 150},
           {_("list_duration"), true, 80, true},
           {_("fav_column_added_at"), true, 150, true},
           {_("list_hidden_id"), false, 0},
           {"", false, 0}}};
}

std::string stored_time_text(const Record* value) {
  if (value == nullptr || value->is_null()) return _("not_applicable");
  const std::string text = value->is_string() ? value->get<std::string>() : to_text(*value);
  if (text.empty()) return _("not_applicable");
  const auto when = parse_iso_local_time(text);
  // A text that does not parse as a time is shown as stored rather than hidden.
  return when ? format_time_text(*when, "%Y-%m-%d %H:%M") : text;
}

std::string saved_position_text(const Record* seconds) {
  long long total = 0;
  if (seconds != nullptr && seconds->is_number()) {
    const double value = std::trunc(seconds->get<double>());
    // Infinity, NaN and values from 9e15 up count as 0 and so read as the start.
    total = std::isfinite(value) && value < 9e15 ? static_cast<long long>(value) : 0;
  }
  // Also covers an absent or non-numeric value, a negative one and a fraction below one second,
  // which was cut to 0.
  if (total <= 0) return _("position_start");
  // For example, 3725.8 was cut to 3725, which gives 1 hour, 2 minutes and 5 seconds: "1:02:05".
  // With 75 there are no hours, and the text is "01:15".
  const long long hours = total / 3600;
  const long long minutes = (total % 3600) / 60;
  const long long rest = total % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, rest);
  }
  return text;
}

std::string search_history_cell_text(const Record& entry, int column, const QueryDescriber& describe_query) {
  switch (column) {
    case 0: {
      const Record* label = find_value(entry, "display_label");
      std::string text;
      // A stored label wins over the query, but only if it is a string that isn't empty; otherwise
      // the text is made from the query.
      if (label != nullptr && label->is_string() && !label->get_ref<const std::string&>().empty()) {
        text = clean_display_text(label->get_ref<const std::string&>());
      } else {
        const Record* query = find_value(entry, "query");
        const std::string stored_query = query == nullptr || query->is_null() ? std::string()
                                         : query->is_string()                 ? query->get<std::string>()
                                                                              : to_text(*query);
        // `describe_query` may be unset, and then the stored query itself is shown.
        text = clean_display_text(describe_query ? describe_query(stored_query) : stored_query);
      }
      // An empty cell would be read as nothing at all.
      return text.empty() ? _("not_applicable") : text;
    }
    case 1: {
      // Stored as its code ("videos"): read in the language shown now.
      return from_wx(to_wx(search_type_in_sentence(stored(entry, "type"))).Capitalize());
    }
    case 2:
      return stored_time_text(find_value(entry, "timestamp"));
    default:
      return {};
  }
}

namespace {

/// Columns 0, 1 and 4 of the lists of stored videos: title, channel and the hidden id.
std::string stored_video_cell_text(const Record& item, int column) {
  // Columns 2 and 3 come back empty here, so the callers must handle those two before they call
  // this.
  switch (column) {
    case 0:
      return cleaned(item, "title");
    case 1:
      return cleaned(item, "channel");
    case 4:
      return stored(item, "id");
    default:
      return {};
  }
}

}  // namespace

// The time and the position are worded from their raw stored values each time a cell is read, so
// they follow the current language; the other columns go to the shared function.
std::string playback_history_cell_text(const Record& item, int column) {
  if (column == 2) return stored_time_text(find_value(item, "played_at_iso"));
  if (column == 3) return saved_position_text(find_value(item, "last_position_seconds"));
  return stored_video_cell_text(item, column);
}

std::string favorite_cell_text(const Record& item, int column) {
  // A duration stored as nothing shows as a missing value, as title and channel do; a live
  // stream's is its code, read in the language shown now.
  if (column == 2) {
    const std::string duration = stored(item, "duration");
    // The comparison needs the stored code, so it comes before any translation; every other
    // duration is shown as it was stored.
    return duration == persistence::FavoriteRepository::LIVE_DURATION ? _("live_now") : duration;
  }
  if (column == 3) return stored_time_text(find_value(item, "added_at_iso"));
  return stored_video_cell_text(item, column);
}

}  // namespace vt::ui
