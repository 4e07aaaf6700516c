// SPDX-License-Identifier: MIT
#include "app/downloads/download_actions.h"

#include "ui/lists/media_list_texts.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

std::optional<std::string> item_id_of(const Record& item) {
  const Record* id = find_value(item, "id");
  if (id == nullptr || id->is_null()) return std::nullopt;
  return id->is_string() ? id->get<std::string>() : to_text(*id);
}

/// The cleaned display text of `key`, the fallback standing for a missing or empty one.
std::string display_text(const Record& item, const char* key, const std::string& fallback) {
  const Record* value = find_value(item, key);
  return clean_display_string(value != nullptr ? *value : Record(nullptr), fallback);
}

}  // namespace

QueueTarget resolve_queue_target(const Record& item_data, const std::string& fallback_title,
                                 const std::string& fallback_channel, const std::string& fallback_duration) {
  const Record item = clean_media_item_text(item_data);
  QueueTarget target;
  target.item_id = item_id_of(item);
  target.title = display_text(item, "title", fallback_title);
  target.channel = display_text(item, "channel", fallback_channel);
  if (const Record* duration = find_value(item, "duration"); duration != nullptr)
    target.duration = duration->is_null() ? std::string() : get_text_if_set(item, "duration");
  else
    target.duration = fallback_duration;
  return target;
}

DownloadTarget resolve_download_target(const Record& item_data, const std::string& fallback_title) {
  const Record item = clean_media_item_text(item_data);
  DownloadTarget target;
  target.item_id = item_id_of(item);
  target.title = display_text(item, "title", fallback_title);
  target.item_type = ui::media_item_type(item);
  target.url = build_youtube_item_url(item);
  return target;
}

}  // namespace vt::app
