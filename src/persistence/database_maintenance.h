// SPDX-License-Identifier: MIT
// Database work that cuts across repositories: channel-id repair, compaction, clearing user data.
#pragma once

#include <array>
#include <string_view>

#include "base/json.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

class DatabaseMaintenance : public Repository {
 public:
  /// The tables that hold the user's data, in the order they are emptied. `channel_subscriptions`
  /// and `app_metadata` are not among them.
  static constexpr std::array<std::string_view, 7> USER_DATA_TABLES = {
      "search_history",          "playback_history",   "favorites",      "playback_sessions",
      "playback_recovery_state", "playback_bookmarks", "saved_playlists"};

  using Repository::Repository;

  /// Fills a missing or empty channel id of the video in the playback history and favorites.
  /// False when either id is empty (nothing touched) or the update failed.
  [[nodiscard]] bool update_video_channel_id(const Record& video_id, const Record& channel_id);
  /// The same for a map from video id to channel id, in one transaction; the first entry of a
  /// video wins.
  [[nodiscard]] bool update_video_channel_ids(const Record& channel_ids_by_video);
  /// Rebuilds the file with VACUUM; false (and a line on standard output) when that failed.
  [[nodiscard]] bool compact();
  /// Empties every table of USER_DATA_TABLES together; false when that failed.
  [[nodiscard]] bool clear_user_data();
};

}  // namespace vt::persistence
