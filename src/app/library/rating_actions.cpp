// SPDX-License-Identifier: MIT
#include "app/library/rating_actions.h"

#include "core/translations.h"
#include "utils/text_utils.h"

namespace vt::app {

// Turns a list row into a video that can be rated, or into the message key that says why it
// cannot, and decides whether a request is worth making. The cleaned row comes back even with a
// refusal, and a row that is no object ends as one without an id.
RatingTarget resolve_rating_target(const Record& item_data) {
  Record item = item_data.is_object() ? clean_media_item_text(item_data) : Record::object();
  // A row without a type is a video; one whose type is none or empty is not.
  const Record* type = find_value(item, "type");
  if (type != nullptr && !(type->is_string() && type->get_ref<const std::string&>() == "video")) {
    return {std::move(item), std::nullopt, std::string(tr_key("interaction_failed_invalid"))};
  }
  const Record* id = find_value(item, "id");
  if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    return {std::move(item), std::nullopt, std::string(tr_key("cannot_play_missing_info"))};
  }
  std::string video_id = id->get<std::string>();
  return {std::move(item), std::move(video_id), std::nullopt};
}

// An empty cache entry is not the same as "none": asking for "none" on a video never seen still
// makes a request.
bool rating_requires_request(const std::optional<std::string>& cached_rating,
                             std::string_view requested_rating) {
  return !cached_rating || *cached_rating != requested_rating;
}

}  // namespace vt::app
