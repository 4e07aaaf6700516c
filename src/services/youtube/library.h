// SPDX-License-Identifier: MIT
// YouTubeLibraryService: fetches and normalizes account-library collections. One page at a
// time, as PageResult records of MediaItems: the account's own playlists (the liked-videos
// playlist at the head of the first page), its channel subscriptions with their channels'
// counts, its liked videos, and the videos of any playlist with one bulk details lookup per
// page. The searcher builds the one instance and pushes every new service object into it.
//
// Synchronous on the caller's worker thread; several calls may run at once. Only the service
// object changes after construction, and it sits in a ServiceSlot.
//
// Ids taken from a response go into the rows' web addresses (and later requests) only when
// they pass the id check of the search links; a resource whose id fails is left out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "services/youtube/read.h"
#include "services/youtube/search.h"

namespace vt::services {

class YouTubeLibraryService final : public LibraryService {
 public:
  static constexpr const char* SECTION_PLAYLISTS = "playlists";
  static constexpr const char* SECTION_SUBSCRIPTIONS = "subscriptions";
  static constexpr const char* SECTION_LIKED = "liked";

  explicit YouTubeLibraryService(LibraryServiceContext context);

  /// The factory the searcher's options take for the real service.
  [[nodiscard]] static LibraryServiceFactory factory();

  void set_youtube_service(std::shared_ptr<const ApiReadService> service) override;

  /// One page of "playlists", "subscriptions" or "liked"; another section is "invalid_section".
  /// Failures: "login_required" (spoken when the session check says no), "api" with "status",
  /// "unexpected".
  [[nodiscard]] PageResult get_items(const std::string& section, int max_results,
                                     const std::optional<std::string>& page_token) override;
  /// One page of a playlist's videos; an id that is empty after trimming is "invalid_playlist".
  [[nodiscard]] PageResult get_playlist_page(const std::string& playlist_id, int max_results,
                                             const std::optional<std::string>& page_token) override;
  /// The liked-videos playlist as a row, or none (also when the lookup fails).
  [[nodiscard]] std::optional<Record> get_liked_playlist_item() override;

  /// 0 gives 25; otherwise clamped to 1..50.
  [[nodiscard]] static int page_size(int max_results);

  // The rows of library resources; each answers none (null) when the input identifies nothing.
  /// A playlist of the account's own (library_owned true).
  [[nodiscard]] static Record normalize_playlist(const Record& item);
  /// The liked-videos playlist (library_special "liked_videos") from its bare id.
  [[nodiscard]] static Record normalize_liked_playlist(const Record& playlist_id);
  /// A subscribed channel, its id the channel's, with the subscription's own id.
  [[nodiscard]] static Record normalize_subscription(const Record& item);
  /// A liked video.
  [[nodiscard]] static Record normalize_video(const Record& item);

  /// A page of no results with `reason` as its error.
  [[nodiscard]] static PageResult error_page(const std::string& reason);

 private:
  /// The sign-in gate: none when a service is ready, else the "login_required" page.
  [[nodiscard]] std::optional<PageResult> sign_in_gate();
  [[nodiscard]] PageResult guarded(const char* operation, const std::string& target,
                                   const std::function<PageResult()>& body) const;
  [[nodiscard]] PageResult items_page(const std::string& section, int size,
                                      const std::optional<std::string>& page_token);
  [[nodiscard]] PageResult playlist_page(const std::string& playlist_id, int size,
                                         const std::optional<std::string>& page_token) const;
  void add_channel_counts(Record& results) const;

  ServiceSlot youtube_service_;
  SpeakCallback speak_;
  std::function<bool()> session_validator_;
  DetailsProvider bulk_video_details_;
  DetailsProvider bulk_channel_details_;
};

}  // namespace vt::services
