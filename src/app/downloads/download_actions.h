// SPDX-License-Identifier: MIT
// What the download and queue commands make of a media row before they act on it.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace vt::app {

/// The fields of a queue entry made from a media item.
struct QueueTarget {
  std::optional<std::string> item_id;
  std::string title;
  std::string channel;
  std::string duration;
  /// An item with an id can be queued.
  [[nodiscard]] bool ok() const { return item_id && !item_id->empty(); }
};

/// The item's id (none when it has no "id"), its title and channel cleaned for display (the
/// fallbacks standing for missing ones) and its duration as it is (the fallback when absent).
[[nodiscard]] QueueTarget resolve_queue_target(const Record& item_data, const std::string& fallback_title,
                                               const std::string& fallback_channel,
                                               const std::string& fallback_duration);

/// What a download of a media item fetches and how the list names it.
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

/// The row's id, display title (`fallback_title` when it has none), type ("video" when it has
/// none) and the address to download (its own, else the one its id and type make). The row
/// itself is not changed.
[[nodiscard]] DownloadTarget resolve_download_target(const Record& item_data,
                                                     const std::string& fallback_title);

}  // namespace vt::app
