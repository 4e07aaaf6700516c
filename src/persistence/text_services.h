// SPDX-License-Identifier: MIT
// What the database layer needs from the text and link helpers of the core: display-text
// cleaning, media-item text cleaning and video-link parsing. The start-up code installs the
// real ones; until then (and in tests) small built-in stand-ins answer for plain text.
// Translation goes straight to the program's lookup.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json.h"

namespace vt::persistence {

struct TextServices {
  /// An absent (null) value gives `fallback`; any other value its text with HTML character
  /// references decoded. Markup is kept.
  std::function<std::string(const Record& value, const std::string& fallback)> clean_display_text;
  /// The video id a YouTube link carries, or nullopt (a bare id is no link).
  std::function<std::optional<std::string>(const std::string& text)> extract_video_id;
  /// A media item with its display texts cleaned.
  std::function<Record(const Record& item)> clean_media_item_text;
};

/// Replaces the functions that are set in `services`; the others stay as they are.
void install_text_services(const TextServices& services);

[[nodiscard]] std::string clean_display_text(const Record& value, const std::string& fallback = {});
/// The text of a translation key in the active language, with named text values filled in.
[[nodiscard]] std::string translate(std::string_view key, const std::map<std::string, std::string>& values = {});
[[nodiscard]] std::optional<std::string> extract_video_id(const std::string& text);
[[nodiscard]] Record clean_media_item_text(const Record& item);

}  // namespace vt::persistence
