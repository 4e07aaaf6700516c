// SPDX-License-Identifier: MIT
// Builds normalized detail packages for videos, playlists, and channels: the item's own
// display fields and its videos as MediaItems, completed page by page from bulk video
// details. Catches nothing: a failed read leaves `get` and the partial package is dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "services/youtube/api_read.h"
#include "services/youtube/details.h"
#include "services/youtube/read.h"

namespace vt::services {

/// An insertion-ordered package: original_query_url, item_type, id, entries, then the item's
/// own display fields by type.
using ItemDetails = Record;

/// Video ids to their bulk details (the facade's bulk lookup).
using BulkVideoDetailsProvider = std::function<BulkVideoDetails(const std::vector<std::string>& video_ids)>;

/// Set (true) on a playlist or channel package whose videos stopped before the last page: the
/// server kept naming pages (one already read, or more than one read takes), or the work was
/// called off. The package holds the videos read until then.
inline constexpr const char* ENTRIES_INCOMPLETE_KEY = "entries_incomplete";

class YouTubeItemDetailsService {
 public:
  static constexpr int DEFAULT_MAX_RESULTS = 250;
  /// The API's largest page.
  static constexpr int PAGE_LIMIT = 50;

  explicit YouTubeItemDetailsService(std::shared_ptr<const ApiReadService> youtube_service = nullptr,
                                     BulkVideoDetailsProvider bulk_video_details = nullptr,
                                     std::shared_ptr<const Clock> clock = system_clock());

  void set_youtube_service(std::shared_ptr<const ApiReadService> service);

  /// The package of one item; a bare package (the four common keys) without a service, for a
  /// type other than "video", "playlist" and "channel", for an id the API does not know and
  /// for an id that is no id (it never goes into a request). Throws ApiHttpError or
  /// ApiReadFailure (or what the provider throws).
  [[nodiscard]] ItemDetails get(const std::string& actual_id, const std::string& item_type,
                                const std::string& original_value,
                                int max_results = DEFAULT_MAX_RESULTS) const;

  /// Overwrites duration, view count and publish time of video entries from bulk details.
  void enrich_videos(std::vector<Record>& entries) const;

 private:
  void load_video(ItemDetails& package, const std::string& video_id) const;
  void load_playlist(ItemDetails& package, const std::string& playlist_id, int max_results) const;
  void load_channel(ItemDetails& package, const std::string& channel_id, int max_results) const;
  /// Runs `first` and its following pages until `max_results` entries or the last page (by
  /// read_pages' rule); `entry_of` makes one entry (or null to skip an element).
  void load_pages(ItemDetails& package, ApiReadRequest first, int max_results,
                  const std::function<Record(const Record& element)>& entry_of, bool sort_by_position) const;
  [[nodiscard]] std::string publish_time(const Record& value) const;

  ServiceSlot youtube_service_;
  BulkVideoDetailsProvider bulk_video_details_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace vt::services
