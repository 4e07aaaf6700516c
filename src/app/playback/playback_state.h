// SPDX-License-Identifier: MIT
// The playback snapshot (version 1): what plays, from which list, with which player preferences
// and view, as one record. The recovery after a close or a crash and the named sessions are both
// made of it, built here and only here; stored preferences are merged back through the settings
// store's bounds, and a snapshot that comes from a file is checked before anything restores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "utils/player_settings_values.h"

namespace vt::app {

inline constexpr int PLAYBACK_SNAPSHOT_VERSION = 1;
/// The most items a checked snapshot keeps in its queue and in its current list each.
inline constexpr std::size_t MAX_SNAPSHOT_LIST_ITEMS = 5000;
/// The longest display text a checked snapshot keeps, in characters.
inline constexpr std::size_t MAX_SNAPSHOT_TEXT_CHARACTERS = 5000;

/// What the snapshot reads of the player window. A field the player does not provide keeps the
/// value it has here.
struct PlayerSnapshotFields {
  std::optional<std::string> current_video_id;
  std::string current_source_url;
  std::string current_title;
  std::string mpv_resolved_title;
  std::string current_channel;
  std::string current_media_mode = "video";
  /// The libmpv core's position in seconds; none without a core or without a reported
  /// position. It may throw: the last known position stands in then.
  std::function<std::optional<double>()> core_position;
  std::optional<double> last_known_position;
};

/// The player's position in whole seconds, never negative: the core's, truncated, else the last
/// known one; 0 with no player.
[[nodiscard]] std::int64_t player_position(const PlayerSnapshotFields* player);

/// The snapshot, or none when there is neither a current item (an id or an address) nor a queue
/// or current list to go back to. `player`: null when no player window is open;
/// `playlist_state`: the play queue's state record; `view_state`: "state", "title",
/// "search_query", "search_type" and "next_page_token" of the shown list. `saved_at` empty:
/// the local time now.
[[nodiscard]] std::optional<Record> build_playback_state(const PlayerSnapshotFields* player,
                                                         const Record& playlist_state,
                                                         const PlayerSettings& player_settings,
                                                         const Record& view_state,
                                                         const std::string& saved_at = {});

/// The player preferences `current` with a snapshot's saved ones laid over them: whole numbers
/// (texts of a decimal number included) bounded as the settings store bounds them, the two
/// autoplay flags by their truth value, a repeat mode only when it is one. A saved value that
/// cannot be read leaves the current one.
[[nodiscard]] PlayerSettingsValues restored_player_settings(const Record& saved,
                                                            const PlayerSettingsValues& current);

/// A snapshot made fit to restore, or why it is refused.
struct CheckedSnapshot {
  std::optional<Record> snapshot;
  std::string problem;  ///< for the log; empty when accepted
};

/// Checks a snapshot that did not come from this run (a sessions backup, a stored session):
/// version 1; its parts records of the known keys with values of the known types; the current
/// item's id a video id and its address an http(s) link on the video site; its kind a known
/// one. The snapshot returned holds only the known keys, texts cleaned and cut, preferences
/// bounded, list items without a usable id left out. Refused as well when nothing in it could be
/// restored.
[[nodiscard]] CheckedSnapshot check_playback_snapshot(const Record& snapshot);

}  // namespace vt::app
