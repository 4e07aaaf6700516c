// SPDX-License-Identifier: MIT
#include "app/download_actions.h"

#include "utils/text_utils.h"

namespace vt::app {

QueueTarget resolve_queue_target(const Record& item_data, const std::string& fallback_title,
                                 const std::string& fallback_channel, const std::string& fallback_duration) {
  const Record item = clean_media_item_text(item_data);
  QueueTarget target;
  if (const Record* id = find_value(item, "id"); id != nullptr && !id->is_null())
    target.item_id = id->is_string() ? id->get<std::string>() : to_text(*id);
  const auto text = [&item](const char* key, const std::string& fallback) {
    const Record* value = find_value(item, key);
    return clean_display_string(value != nullptr ? *value : Record(nullptr), fallback);
  };
  target.title = text("title", fallback_title);
  target.channel = text("channel", fallback_channel);
  if (const Record* duration = find_value(item, "duration"); duration != nullptr)
    target.duration = duration->is_null() ? std::string() : get_text_if_set(item, "duration");
  else
    target.duration = fallback_duration;
  return target;
}

}  // namespace vt::app
