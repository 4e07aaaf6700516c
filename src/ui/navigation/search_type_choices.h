// SPDX-License-Identifier: MIT
// The one table between the positions of the Search page's search-type choice and the search
// type texts, so that the choice's labels, the type of a search started and the choice shown
// when a view comes back always agree.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "core/translations.h"

namespace vt::ui {

struct SearchTypeChoice {
  std::string_view search_type;
  std::string_view label_key;
  std::string_view sentence_key;  ///< the type as a sentence names it ("Results for maple (videos)")
};

/// In the order of the choice's entries. "library" has no row: it cannot be chosen.
inline constexpr std::array<SearchTypeChoice, 5> SEARCH_TYPES{{
    {"videos", tr_key("type_videos"), tr_key("search_type_name_videos")},
    {"live", tr_key("type_live"), tr_key("search_type_name_live")},
    {"playlists", tr_key("type_playlists"), tr_key("search_type_name_playlists")},
    {"channels", tr_key("type_channels"), tr_key("search_type_name_channels")},
    {"auto", tr_key("type_auto_detect"), tr_key("search_type_name_auto")},
}};

/// The position selected when the user asks for search results for a typed link.
inline constexpr int AUTO_SEARCH_TYPE_INDEX = 4;

/// The search type at a choice position; "videos" past the end, for a missing index and for a
/// value that is not a whole number (negative positions included).
[[nodiscard]] std::string search_type_for_index(const Record& index);
[[nodiscard]] std::string search_type_for_index(std::optional<int> index);
[[nodiscard]] inline std::string search_type_for_index(int index) {
  return search_type_for_index(std::optional<int>(index));
}

/// The search type as a sentence of the current language names it ("videos", "vídeos"); a type
/// that is not in the table as it is.
[[nodiscard]] std::string search_type_in_sentence(std::string_view search_type);

/// The position of a search type; 0 for any other text. Case and blanks count.
[[nodiscard]] int index_for_search_type(std::string_view search_type);

}  // namespace vt::ui
