// SPDX-License-Identifier: MIT
#include "utils/queue_backup.h"

#include <algorithm>
#include <chrono>

#include "base/errors.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "core/config.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"
#include "utils/url_codec.h"

namespace vt {

namespace {

/// An element the backup keeps: a record with an id (by the "counts as set" rule) that is a
/// video (no "type", or "video" exactly).
bool is_backup_item(const Record& element) {
  if (!element.is_object() || !is_set(element, "id")) return false;
  const Record* type = find_value(element, "type");
  return type == nullptr || (type->is_string() && type->get_ref<const std::string&>() == "video");
}

/// A text of a file cleaned for display on one line (no hidden controls, no line breaks), cut
/// to `limit` characters.
std::string outside_display_text(const std::string& text, std::size_t limit) {
  const std::string cleaned = one_line_text(clean_display_text(text));
  return std::string(utf8::strip(utf8::first_characters(cleaned, limit)));
}

/// A text field cleaned and cut to `limit` characters; none when it is no text or when nothing
/// of it is left to show.
std::optional<std::string> outside_text(const Record& element, const char* key, std::size_t limit) {
  const Record* value = find_value(element, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = outside_display_text(value->get_ref<const std::string&>(), limit);
  if (text.empty()) return std::nullopt;
  return text;
}

[[noreturn]] void refuse(std::string_view why) { throw Error(ErrorKind::Parse, std::string(why)); }

}  // namespace

Record build_queue_backup(const std::vector<Record>& queue_items, const std::string& exported_at) {
  Record queue = Record::array();
  for (const Record& item : queue_items) {
    if (is_backup_item(item)) queue.push_back(clean_media_item_text(item));
  }
  Record backup = Record::object();
  backup["format"] = QUEUE_BACKUP_FORMAT;
  backup["format_version"] = QUEUE_BACKUP_VERSION;
  backup["app"] = config::APP_NAME;
  backup["app_version"] = config::APP_VERSION;
  backup["exported_at"] = exported_at;
  backup["queue"] = std::move(queue);
  return backup;
}

Record build_queue_backup(const std::vector<Record>& queue_items) {
  return build_queue_backup(queue_items, format_local_timestamp(std::chrono::system_clock::now()));
}

std::optional<Record> queue_item_from_outside(const Record& element) {
  if (!is_backup_item(element)) return std::nullopt;
  const Record& id_value = element["id"];
  if (!id_value.is_string()) return std::nullopt;
  const std::string id(utf8::strip(id_value.get_ref<const std::string&>()));
  if (!is_probable_youtube_video_id(id)) return std::nullopt;
  Record item = Record::object();
  item["id"] = id;
  // A missing title or channel stays missing, and so does one of only hidden characters or
  // blanks: the queue shows "not_applicable" for it and names the video "unknown_video", where
  // an empty text would show and say nothing.
  for (const char* key : {"title", "channel"}) {
    if (auto text = outside_text(element, key, MAX_QUEUE_ITEM_TEXT_CHARACTERS)) item[key] = std::move(*text);
  }
  if (const Record* duration = find_value(element, "duration"); duration != nullptr) {
    // The queue keeps durations as text; a number from an older writer is shown as it reads.
    if (duration->is_string()) {
      item["duration"] =
          outside_display_text(duration->get_ref<const std::string&>(), MAX_QUEUE_ITEM_DURATION_CHARACTERS);
    } else if (duration->is_number()) {
      item["duration"] = to_text(*duration);
    }
  }
  if (const Record* thumbnail = find_value(element, "thumbnail");
      thumbnail != nullptr && thumbnail->is_string()) {
    const std::string& address = thumbnail->get_ref<const std::string&>();
    if (address.size() <= MAX_QUEUE_ITEM_THUMBNAIL_BYTES && is_web_address(address))
      item["thumbnail"] = address;
  }
  // A file's own link could point anywhere; the id alone says which video this is.
  item["url"] = canonical_youtube_video_url(id);
  return item;
}

QueueBackupItems read_queue_backup(const Record& backup_data) {
  const Record* format = find_value(backup_data, "format");
  if (format == nullptr || !format->is_string() ||
      format->get_ref<const std::string&>() != QUEUE_BACKUP_FORMAT)
    refuse(QUEUE_BACKUP_INVALID_FORMAT);
  const Record* queue = find_value(backup_data, "queue");
  if (queue == nullptr || !queue->is_array()) refuse(QUEUE_BACKUP_INVALID_ITEMS);
  QueueBackupItems out;
  for (const Record& element : *queue) {
    auto item = queue_item_from_outside(element);
    if (!item) continue;
    if (out.items.size() >= MAX_QUEUE_BACKUP_ITEMS) {
      ++out.over_limit;
      continue;
    }
    out.items.push_back(std::move(*item));
  }
  if (out.items.empty()) refuse(QUEUE_BACKUP_EMPTY);
  return out;
}

}  // namespace vt
