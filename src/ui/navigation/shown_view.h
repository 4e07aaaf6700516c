// SPDX-License-Identifier: MIT
// What the Search page's shared result list shows now, as the main window describes it: Back
// saves and restores it, and the page focus controller tells views apart by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "ui/navigation/search_type_choices.h"

namespace vt::ui {

inline constexpr std::string_view VIEW_SEARCH_RESULTS = "search_results";
inline constexpr std::string_view VIEW_LIBRARY_LIKED_VIDEOS = "library_liked_videos";
/// The library section of the account's liked videos.
inline constexpr std::string_view LIBRARY_SECTION_LIKED = "liked";

struct ShownView {
  std::string view_state{VIEW_SEARCH_RESULTS};
  std::string display_title;
  std::string search_query;
  std::string search_type = "videos";
  /// Section and list whose pages the liked-videos view fetches.
  std::optional<std::string> library_collection_section;
  std::optional<std::string> library_collection_id;
  /// The shown playlist or channel ("type", "id", "title", "owned"), or none.
  std::optional<Record> collection_context;
  /// The page (other than Search, by its name: "library", "favorites" ...) the view was opened
  /// from, where Back returns; none for a view of the Search page's own.
  std::optional<std::string> origin_page;
};

}  // namespace vt::ui
