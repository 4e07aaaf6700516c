// SPDX-License-Identifier: MIT
// The decisions of the playlist actions that need no window: which row suits which action
// (turned into an immutable target, or the key of the refusal to say), the chosen playlist of
// the picker, the title of a created playlist, and what saving or unsaving a playlist says.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/json.h"

namespace vt::app {

/// A playlist to save, unsave or delete.
struct PlaylistActionTarget {
  Record item;  ///< the cleaned copy of the row
  std::optional<std::string> playlist_id;
  std::string title;
  std::optional<std::string> error_key;
  [[nodiscard]] bool ok() const { return !error_key && playlist_id && !playlist_id->empty(); }
  friend bool operator==(const PlaylistActionTarget&, const PlaylistActionTarget&) = default;
};

/// A video to add to a playlist.
struct PlaylistVideoTarget {
  Record item;
  std::optional<std::string> video_id;
  std::optional<std::string> error_key;
  [[nodiscard]] bool ok() const { return !error_key && video_id && !video_id->empty(); }
  friend bool operator==(const PlaylistVideoTarget&, const PlaylistVideoTarget&) = default;
};

/// A video to take out of one of the account's playlists. Acceptance needs the entry id only:
/// the playlist id may be none.
struct PlaylistItemRemovalTarget {
  Record item;
  std::optional<std::string> playlist_item_id;
  std::optional<std::string> playlist_id;
  std::string playlist_title;
  std::string video_title;
  std::optional<std::string> error_key;
  [[nodiscard]] bool ok() const { return !error_key && playlist_item_id && !playlist_item_id->empty(); }
  friend bool operator==(const PlaylistItemRemovalTarget&, const PlaylistItemRemovalTarget&) = default;
};

/// A playlist row (not the liked-videos entry; the account's own when `require_owned`) with an
/// id; otherwise "playlist_delete_not_allowed" (title: the fallback) or
/// "cannot_play_missing_info" (title: the row's).
[[nodiscard]] PlaylistActionTarget resolve_playlist_target(const Record& item_data,
                                                           const std::string& fallback_title,
                                                           bool require_owned = false);
/// A video row (no "type" is one) with an id; otherwise "playlist_video_required" or
/// "cannot_play_missing_info".
[[nodiscard]] PlaylistVideoTarget resolve_video_target(const Record& item_data);
/// A video listed from a playlist the account owns, with its entry id; otherwise
/// "playlist_remove_video_not_allowed".
[[nodiscard]] PlaylistItemRemovalTarget resolve_playlist_item_removal_target(
    const Record& item_data, const std::string& fallback_title);
/// The (id, display title) of a playlist chosen in the picker; the id is none when missing.
[[nodiscard]] std::pair<std::optional<std::string>, std::string> playlist_selection(
    const Record& playlist, const std::string& fallback_title);
/// The display title of "created_playlist_title" in a create-and-add result.
[[nodiscard]] std::string created_playlist_title(const Record& result, const std::string& fallback_title);
/// `is_saved`: the state before the toggle.
[[nodiscard]] std::string saved_playlist_message_key(bool is_saved, bool success);

}  // namespace vt::app
