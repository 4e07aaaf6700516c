// SPDX-License-Identifier: MIT
#include "utils/media_items.h"

#include <unordered_set>

#include "base/utf8.h"

namespace vt {

namespace {

// The one shared instance lives as long as the program, so `item_or_empty` can hand out a
// reference to it.
const Record& empty_record() {
  static const Record empty = Record::object();
  return empty;
}

// An item that is not set (none or an empty record) reads as an empty record.
const Record& item_or_empty(const Record& item) { return is_set(item) ? item : empty_record(); }

// An id stored as a number goes through `to_text`, so it can match the same id stored as text.
std::string trimmed_text(const Record& value) {
  const std::string text = value.is_string() ? value.get<std::string>() : to_text(value);
  return std::string(utf8::strip(text));
}

}  // namespace

MediaType media_type(const Record& item, std::string_view default_type) {
  const Record* type = find_value(item_or_empty(item), "type");
  // The default passes through `coerce` as well, so a default text that names no kind gives
  // UNKNOWN.
  if (type == nullptr) return coerce(default_type, MediaType::UNKNOWN);
  return coerce(*type, MediaType::UNKNOWN);
}

bool is_video_item(const Record& item) { return media_type(item) == MediaType::VIDEO; }

bool is_collection_media_item(const Record& item) {
  const MediaType kind = media_type(item);
  return kind == MediaType::PLAYLIST || kind == MediaType::CHANNEL;
}

std::optional<MediaItemIdentity> media_item_identity(const Record& item) {
  if (!is_set(item)) return std::nullopt;
  // The choice is made on the stored values: an id of blanks hides the url and the title.
  std::string key;
  for (std::string_view field : {"id", "url", "title"}) {
    if (is_set(item, field)) {
      key = trimmed_text(*find_value(item, field));
      break;
    }
  }
  // Without this, every item with a blank key of the same kind would count as one item, and the
  // dedupe functions would drop all but the first.
  if (key.empty()) return std::nullopt;
  // The kind is part of the identity: a video and a playlist with id "a" stay apart, while a
  // record without "type" equals a "video" with the same key.
  return MediaItemIdentity{media_type(item), std::move(key)};
}

namespace {

/// Whether each of `new_items` is kept: not a repeat of `existing_items` or of an earlier one.
std::vector<bool> items_to_keep(const std::vector<Record>& existing_items,
                                const std::vector<Record>& new_items) {
  std::unordered_set<MediaItemIdentity, MediaItemIdentityHash> seen;
  seen.reserve(existing_items.size() + new_items.size());
  for (const Record& item : existing_items) {
    // Repeats within the existing list collapse here without effect, as that list is only read.
    if (auto identity = media_item_identity(item)) seen.insert(std::move(*identity));
  }
  std::vector<bool> keep;
  keep.reserve(new_items.size());
  for (const Record& item : new_items) {
    auto identity = media_item_identity(item);
    // `insert` both tests and records, so a repeat inside the new list is caught too. With "a"
    // existing, new items "a", "b", "b" and one without identity give false, true, false, true.
    // The identity test comes first, so an empty optional is never dereferenced.
    keep.push_back(!identity || seen.insert(std::move(*identity)).second);
  }
  return keep;
}

}  // namespace

std::vector<Record> dedupe_media_items(const std::vector<Record>& existing_items,
                                       const std::vector<Record>& new_items) {
  const std::vector<bool> keep = items_to_keep(existing_items, new_items);
  std::vector<Record> result;
  result.reserve(new_items.size());
  for (std::size_t i = 0; i < new_items.size(); ++i) {
    if (keep[i]) result.push_back(new_items[i]);
  }
  return result;
}

std::vector<Record> dedupe_media_items(const std::vector<Record>& existing_items,
                                       std::vector<Record>&& new_items) {
  // The flags must be computed before the move on the next line, which takes the items out of
  // `new_items`.
  const std::vector<bool> keep = items_to_keep(existing_items, new_items);
  std::vector<Record> result = std::move(new_items);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (!keep[i]) continue;
    // `kept` never passes `i`, so no unread item is overwritten. For flags true, false, true, item
    // 0 stays, item 2 moves to slot 1 and the list is cut to 2. The test avoids moving a record
    // onto itself.
    if (kept != i) result[kept] = std::move(result[i]);
    ++kept;
  }
  // Drops the tail, which holds repeats and records already moved from.
  result.resize(kept);
  return result;
}

Record dedupe_media_items(const Record& existing_items, const Record& new_items) {
  static const std::vector<Record> none;
  // The type is tested first because `get_ref` throws on a value of another type; anything but an
  // array reads as an empty list.
  const auto& existing = existing_items.is_array() ? existing_items.get_ref<const Record::array_t&>() : none;
  const auto& fresh = new_items.is_array() ? new_items.get_ref<const Record::array_t&>() : none;
  Record out = Record::array();
  // The inputs are const, so the copying overload runs and both stay unchanged; its temporary
  // result can then be moved from.
  for (Record& item : dedupe_media_items(existing, fresh)) out.push_back(std::move(item));
  return out;
}

bool is_owned_playlist_video(const Record& item) {
  const Record& record = item_or_empty(item);
  // A record without "type" passes, since `media_type` defaults to a video.
  if (media_type(record) != MediaType::VIDEO) return false;
  const Record* source_type = find_value(record, "source_collection_type");
  if (source_type == nullptr || !source_type->is_string() ||
      source_type->get_ref<const std::string&>() != "playlist") {
    return false;
  }
  return is_set(record, "source_collection_owned") && is_set(record, "playlist_item_id");
}

std::optional<Record> collection_context_from_item(const Record& item) {
  const Record& record = item_or_empty(item);
  const Record* source_type = find_value(record, "source_collection_type");
  if (source_type == nullptr || !source_type->is_string()) return std::nullopt;
  const std::string& type = source_type->get_ref<const std::string&>();
  // The comparison is exact, so "Playlist" gives no context.
  if (type != "playlist" && type != "channel") return std::nullopt;

  Record context = Record::object();
  context["type"] = type;
  // The id keeps its stored type, so a number stays a number, while the title below is always
  // trimmed text. When missing, both are empty strings, so the keys are always present.
  context["id"] =
      is_set(record, "source_collection_id") ? *find_value(record, "source_collection_id") : Record("");
  context["title"] = is_set(record, "source_collection_title")
                         ? trimmed_text(*find_value(record, "source_collection_title"))
                         : std::string();
  // The key is left out, not set to false, when the collection is not owned.
  if (is_set(record, "source_collection_owned")) context["owned"] = true;
  return context;
}

std::optional<std::string> youtube_channel_id(const Record& value) {
  const bool empty = value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
                     (value.is_number() && value == 0);
  if (empty) return std::nullopt;
  const std::string text(utf8::strip(to_text(value)));
  // The size is in bytes after trimming and includes the prefix: "UC12345678" has 10 and passes,
  // "UC1234567" has 9 and does not. The prefix is case-sensitive, and `rfind` from 0 tests only
  // the start of the text.
  if (text.size() >= 10 && text.rfind("UC", 0) == 0) return text;
  return std::nullopt;
}

}  // namespace vt
