// SPDX-License-Identifier: MIT
// Decides for one search request between a direct lookup of a pasted link (search type
// "auto" only) and a search, and runs it on the caller's worker thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "services/youtube/search_service.h"

namespace vt::services {

struct SearchRequestResult {
  PageResult payload;
  bool is_direct = false;
};

/// The link naming an item, and the item's type, to its detail package, or none (the facade's
/// uncached lookup).
using DirectDetails =
    std::function<std::optional<Record>(const std::string& item_reference, const std::string& item_type)>;

class YouTubeSearchRequestExecutor {
 public:
  YouTubeSearchRequestExecutor(const YouTubeSearchService& search_service, DirectDetails direct_details);

  /// Catches nothing: failures of the search reach the caller.
  [[nodiscard]] SearchRequestResult execute(
      const std::string& query, const std::string& search_type, int num_to_fetch,
      const std::optional<std::string>& page_token = std::nullopt) const;

 private:
  const YouTubeSearchService& search_service_;
  DirectDetails direct_details_;
};

}  // namespace vt::services
