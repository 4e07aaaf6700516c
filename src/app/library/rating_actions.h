// SPDX-License-Identifier: MIT
// The decisions of a video rating that need no window: which row can be rated, and what is said
// when the rating changed or needed no change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "services/youtube/ratings.h"

namespace vt::app {

/// The row a rating acts on, cleaned for display; refused with the key to say.
struct RatingTarget {
  Record item;
  std::optional<std::string> video_id;
  std::optional<std::string> error_key;
  [[nodiscard]] bool ok() const { return !error_key && video_id && !video_id->empty(); }
  friend bool operator==(const RatingTarget&, const RatingTarget&) = default;
};

/// A video row (a row without "type" is one) with a non-empty id; otherwise
/// "interaction_failed_invalid" or "cannot_play_missing_info".
[[nodiscard]] RatingTarget resolve_rating_target(const Record& item_data);
// The spoken outcomes are the rating services' own (the player's rating says the same).
using services::rating_success_message_key;
using services::rating_unchanged_message_key;
/// True unless the cache holds exactly the rating asked for.
[[nodiscard]] bool rating_requires_request(const std::optional<std::string>& cached_rating,
                                           std::string_view requested_rating);

}  // namespace vt::app
