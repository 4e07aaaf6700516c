// SPDX-License-Identifier: MIT
#include "services/youtube/ratings.h"

#include "core/translations.h"
#include "services/youtube/read.h"

namespace vt::services {

// Sets and reads the account's rating of a video, and picks the translation key of the message
// that reports the outcome. Both API calls refuse missing input before they build a request, then
// do their work inside run_action, which yields the result record. The two key functions are pure
// lookups on the rating text, one for a change made and one for a rating already in place.
ActionResult rate_video(const std::string& video_id, const std::shared_ptr<const ApiService>& youtube_service,
                        const std::string& rating) {
  if (!youtube_service || video_id.empty()) return missing_input_result("Missing video or service.");
  if (rating != "like" && rating != "dislike" && rating != "none") {
    return Record{{"ok", false}, {"reason", "invalidRating"}, {"message", "Invalid rating."}};
  }
  // The answer's content is not used: the "rating" returned is the one sent, not one read back
  // from the server.
  return run_action("Error rating video " + video_id + ": ", [&] {
    (void)write_api(youtube_service,
                    {"POST", "videos/rate", {{"id", video_id}, {"rating", rating}}, std::nullopt});
    return ActionResult{{"ok", true}, {"rating", rating}};
  });
}

ActionResult get_video_rating(const std::string& video_id,
                              const std::shared_ptr<const ApiService>& youtube_service) {
  if (!youtube_service || video_id.empty()) return missing_input_result("Missing video or service.");
  return run_action("Error checking video rating " + video_id + ": ", [&] {
    const Record response = read_api(youtube_service, {"videos/getRating", {{"id", video_id}}});
    // Stays "none" when the answer has no items, an empty list, or an entry whose rating is
    // missing or null. Any other value is passed on unchecked.
    Record rating = "none";
    if (const Record* items = find_value(response, "items"); items && items->is_array() && !items->empty()) {
      if (const Record* given = find_value(items->front(), "rating"); given && !given->is_null())
        rating = *given;
    }
    return ActionResult{{"ok", true}, {"rating", std::move(rating)}};
  });
}

std::string rating_success_message_key(std::string_view rating) {
  if (rating == "like") return std::string(tr_key("interaction_liked"));
  if (rating == "dislike") return std::string(tr_key("interaction_disliked"));
  if (rating == "none") return std::string(tr_key("interaction_rating_removed"));
  // Reached by any text outside the three ratings, so an unexpected value still yields a usable
  // key.
  return std::string(tr_key("interaction_done"));
}

// Same mapping as rating_success_message_key; a rating added to one needs its case in the other,
// or it falls through to the general key.
std::string rating_unchanged_message_key(std::string_view rating) {
  if (rating == "like") return std::string(tr_key("interaction_already_liked"));
  if (rating == "dislike") return std::string(tr_key("interaction_already_disliked"));
  if (rating == "none") return std::string(tr_key("interaction_rating_already_removed"));
  return std::string(tr_key("interaction_done"));
}

}  // namespace vt::services
