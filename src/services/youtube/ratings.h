// SPDX-License-Identifier: MIT
// The signed-in account's rating of one video on the Data API: set it ("like", "dislike" or
// "none", which removes it) and read it. Plain functions: no state, blocking on the caller's
// worker thread, no failure escapes (see youtube_action_result.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/youtube/action_result.h"
#include "services/youtube/api_read.h"

namespace vt::services {

/// Sends the rating once; ok and "rating" as sent. Any rating but the three exact texts is
/// refused with reason "invalidRating" (after the service and the video id are tested).
[[nodiscard]] ActionResult rate_video(const std::string& video_id,
                                      const std::shared_ptr<const ApiService>& youtube_service,
                                      const std::string& rating);

/// ok and "rating": the account's rating as the API reports it, "none" when it reports none.
[[nodiscard]] ActionResult get_video_rating(const std::string& video_id,
                                            const std::shared_ptr<const ApiService>& youtube_service);

/// "interaction_liked", "interaction_disliked", "interaction_rating_removed"; else "interaction_done".
[[nodiscard]] std::string rating_success_message_key(std::string_view rating);
/// The "already" keys of the three ratings; else "interaction_done".
[[nodiscard]] std::string rating_unchanged_message_key(std::string_view rating);

}  // namespace vt::services
