// SPDX-License-Identifier: MIT
// The signed-in account's own playlists on the Data API: the list for the playlist picker,
// creating and deleting a playlist, testing whether a video is in one, adding a video and
// removing one entry. Plain functions: no state, blocking on the caller's worker thread, and
// no failure escapes (the answer is an ActionResult; see youtube_action_result.h). Reads get
// the client's bounded repeats; writes are sent once.
#pragma once

#include <memory>
#include <string>

#include "services/youtube/action_result.h"
#include "services/youtube/api_read.h"

namespace vt::services {

/// ok, "playlists" (PlaylistSummary records: "id", "title", "count", in the API's order, page
/// after page, 50 to a page) and "nextPageToken" (the page after the last one read, or none).
/// At most `max_pages` pages (below 1 counts as 1). A failed page loses the pages before it:
/// the failure record then carries an empty "playlists" list.
[[nodiscard]] ActionResult list_user_playlists(const std::shared_ptr<const ApiService>& youtube_service,
                                               int max_pages = 4);

/// Creates a playlist titled `title` (trimmed; required) as "private", "unlisted" or "public"
/// (any other value: private). ok, "id" (none when the answer has none), "title" as stored.
[[nodiscard]] ActionResult create_playlist(const std::shared_ptr<const ApiService>& youtube_service,
                                           const std::string& title,
                                           const std::string& privacy_status = "private");

/// ok, "exists", and "id": the entry's playlist item id, none when the video is not there.
[[nodiscard]] ActionResult playlist_contains_video(const std::shared_ptr<const ApiService>& youtube_service,
                                                   const std::string& playlist_id,
                                                   const std::string& video_id);

/// Appends the video; ok and "id", the new entry's playlist item id.
[[nodiscard]] ActionResult add_video_to_playlist(const std::shared_ptr<const ApiService>& youtube_service,
                                                 const std::string& playlist_id, const std::string& video_id);

/// Removes one entry by its playlist item id; success is {"ok": true} alone.
[[nodiscard]] ActionResult delete_playlist_item(const std::shared_ptr<const ApiService>& youtube_service,
                                                const std::string& playlist_item_id);

/// Deletes a playlist; success is {"ok": true} alone.
[[nodiscard]] ActionResult delete_playlist(const std::shared_ptr<const ApiService>& youtube_service,
                                           const std::string& playlist_id);

}  // namespace vt::services
