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

}  // namespace vt::app
