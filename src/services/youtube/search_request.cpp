// SPDX-License-Identifier: MIT
#include "services/youtube/search_request.h"

#include <utility>

#include "utils/media_navigation.h"

namespace vt::services {

YouTubeSearchRequestExecutor::YouTubeSearchRequestExecutor(const YouTubeSearchService& search_service,
                                                           DirectDetails direct_details)
    : search_service_(search_service), direct_details_(std::move(direct_details)) {}

SearchRequestResult YouTubeSearchRequestExecutor::execute(
    const std::string& query, const std::string& search_type, int num_to_fetch,
    const std::optional<std::string>& page_token) const {
  std::string effective_type = search_type;
  if (is_youtube_url(query) && search_type == "auto") {
    const std::string guessed_type = guess_youtube_item_type(query, "video");
    const std::optional<std::string> guessed_id = extract_youtube_id(query, guessed_type);
    if (guessed_id && !guessed_id->empty()) {
      // The lookup is handed the link, from which it takes this same id: only the link says
      // whether a channel's reference is an id, a handle, a /c/ name or a /user/ name.
      const std::optional<Record> package =
          direct_details_ ? direct_details_(query, guessed_type) : std::nullopt;
      Record results = Record::array();
      if (package) {
        for (Record& item : YouTubeSearchService::normalize_direct_package(*package, query))
          results.push_back(std::move(item));
      }
      return {make_page(std::move(results)), true};
    }
    effective_type = "videos";
  }
  return {search_service_.search(query, effective_type, num_to_fetch, page_token), false};
}

}  // namespace vt::services
