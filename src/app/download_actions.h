// SPDX-License-Identifier: MIT
// What a list row becomes when it is downloaded or added to the play queue: two window-free
// decisions that read a MediaItem (never changing it) and answer a small record whose `ok`
// says whether there is anything to act on. The callers choose what to say when it is not.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace vt::app {

struct DownloadTarget {
  std::optional<std::string> item_id;
  std::string title;
  std::string item_type;
  std::string url;

  /// An id and an address to fetch: a row with neither, or with an address that cannot be
  /// built for its type, has nothing to download.
  [[nodiscard]] bool ok() const { return item_id && !item_id->empty() && !url.empty(); }
  /// Only a single video is compared with the files already in the download folder.
  [[nodiscard]] bool should_check_duplicate_file() const { return item_type == "video"; }
};

struct QueueTarget {
  std::optional<std::string> item_id;
  std::string title;
  std::string channel;
  Record duration;

  [[nodiscard]] bool ok() const { return item_id && !item_id->empty(); }
};

/// The row's id, display title (`fallback_title` when it has none), type ("video" when it has
/// none) and the address to download (its own, else the one its id and type make).
[[nodiscard]] DownloadTarget resolve_download_target(const Record& item_data,
                                                     const std::string& fallback_title);

/// The row's id, display title and channel (or the fallbacks when it has none) and its duration
/// as it stands (`fallback_duration` when it has no such key).
[[nodiscard]] QueueTarget resolve_queue_target(const Record& item_data, const std::string& fallback_title,
                                               const std::string& fallback_channel,
                                               const std::string& fallback_duration);

}  // namespace vt::app
