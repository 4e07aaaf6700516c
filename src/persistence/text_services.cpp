// SPDX-License-Identifier: MIT
#include "persistence/text_services.h"

#include "core/translations.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"

namespace vt::persistence {

std::string clean_display_text(const Record& value, const std::string& fallback) {
  return clean_display_string(value, fallback);
}

// Each value is passed with its name, so a placeholder is filled by name; an empty map gives an
// empty argument list.
std::string translate(std::string_view key, const std::map<std::string, std::string>& values) {
  FormatArgs args;
  for (const auto& [name, value] : values) args.push_back(FormatArg{name, FormatValue(value)});
  return _(key, args);
}

std::optional<std::string> extract_video_id(const std::string& text) {
  return extract_youtube_id(text, "video");
}

// The vt:: qualifier is needed: the bare name would also find this function, which has the same
// name.
Record clean_media_item_text(const Record& item) { return vt::clean_media_item_text(item); }

}  // namespace vt::persistence
