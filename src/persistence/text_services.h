// SPDX-License-Identifier: MIT
// The text and link helpers of the core, in the forms the database layer calls them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vt::persistence {

/// An absent (null) value gives `fallback`; any other value its text with HTML character
/// references decoded. Markup is kept.
[[nodiscard]] std::string clean_display_text(const Record& value, const std::string& fallback = {});
/// The text of a translation key in the active language, with named text values filled in.
[[nodiscard]] std::string translate(std::string_view key,
                                    const std::map<std::string, std::string>& values = {});
/// The video id a YouTube link carries, or nullopt (a bare id is no link).
[[nodiscard]] std::optional<std::string> extract_video_id(const std::string& text);
/// A media item with its display texts cleaned.
[[nodiscard]] Record clean_media_item_text(const Record& item);

}  // namespace vt::persistence
