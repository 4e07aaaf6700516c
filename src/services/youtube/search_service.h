// SPDX-License-Identifier: MIT
// One page of a YouTube search, each search resource turned into a MediaItem and completed
// with one bulk lookup per kind; and the MediaItems of a link's detail package. Synchronous
// on the caller's worker thread; catches nothing (the facade turns failures into pages).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "services/youtube/api_read.h"
#include "services/youtube/read.h"

namespace vt::services {

/// Ids to their detail records (the facade's bulk lookups).
using DetailsProvider = std::function<Record(const std::vector<std::string>& ids)>;

/// One page: "results", "nextPageToken" (none when there is no further page) and, on failure
/// only, "error".
using PageResult = Record;

/// A page with its results and token, without error.
[[nodiscard]] PageResult make_page(Record results = Record::array(), Record next_page_token = nullptr);

class YouTubeSearchService {
 public:
  YouTubeSearchService(std::shared_ptr<const ApiReadService> youtube_service = nullptr,
                       DetailsProvider video_details = nullptr, DetailsProvider channel_details = nullptr,
                       DetailsProvider playlist_details = nullptr,
                       std::shared_ptr<const Clock> clock = system_clock());

  void set_youtube_service(std::shared_ptr<const ApiReadService> service);

  /// The API "type" of a search type ("videos" -> "video" ...); others pass unchanged.
  [[nodiscard]] static std::string api_type(const std::string& search_type);

  /// One page of search.list; `page_token` none or empty asks for the first page.
  [[nodiscard]] PageResult search(const std::string& query, const std::string& search_type, int num_to_fetch,
                                  const std::optional<std::string>& page_token = std::nullopt) const;

  /// The MediaItems of a direct-link package: its entries, or one record of the package.
  [[nodiscard]] static std::vector<Record> normalize_direct_package(const Record& package,
                                                                    const std::string& query);

  /// One search resource as a MediaItem; null for a resource of another kind or without a
  /// usable id.
  [[nodiscard]] Record normalize_item(const Record& item) const;
  /// Completes results in place from the three providers, each called exactly once.
  void enrich(std::vector<Record>& results) const;

 private:
  ServiceSlot youtube_service_;
  DetailsProvider video_details_;
  DetailsProvider channel_details_;
  DetailsProvider playlist_details_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace vt::services
