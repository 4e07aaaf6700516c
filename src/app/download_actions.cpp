// SPDX-License-Identifier: MIT
#include "app/download_actions.h"

#include "utils/media_navigation.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

std::optional<std::string> item_id_of(const Record& item) {
  const Record* id = find_value(item, "id");
  if (id == nullptr || id->is_null()) return std::nullopt;
  return to_text(*id);
}

std::string text_or(const Record& item, std::string_view key, const std::string& fallback) {
  const Record* value = find_value(item, key);
  return value == nullptr ? fallback : clean_display_string(*value, fallback);
}

}  // namespace

DownloadTarget resolve_download_target(const Record& item_data, const std::string& fallback_title) {
  const Record item = clean_media_item_text(item_data);
  DownloadTarget target;
  target.item_id = item_id_of(item);
  target.title = text_or(item, "title", fallback_title);
  const Record* type = find_value(item, "type");
  target.item_type =
      type == nullptr ? "video" : (type->is_string() ? type->get<std::string>() : to_text(*type));
  target.url = build_youtube_item_url(item);
  return target;
}

QueueTarget resolve_queue_target(const Record& item_data, const std::string& fallback_title,
                                 const std::string& fallback_channel, const std::string& fallback_duration) {
  const Record item = clean_media_item_text(item_data);
  QueueTarget target;
  target.item_id = item_id_of(item);
  target.title = text_or(item, "title", fallback_title);
  target.channel = text_or(item, "channel", fallback_channel);
  const Record* duration = find_value(item, "duration");
  target.duration = duration == nullptr ? Record(fallback_duration) : *duration;
  return target;
}

}  // namespace vt::app
