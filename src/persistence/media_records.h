// SPDX-License-Identifier: MIT
// How a database row becomes the record that lists, the queue and the player work with.
// Rows are read by position, in the column order of the repository's SELECT.
#pragma once

#include <string>

#include "base/json.h"
#include "persistence/sqlite_connection.h"

namespace vt::persistence {

/// The translated "not_applicable" text a missing stored value is shown as.
[[nodiscard]] std::string not_applicable_text();

/// video_id, title, channel, channel_id, played_at, last_position_seconds.
[[nodiscard]] Record playback_history_row_to_item(const SqlRow& row);
/// video_id, title, channel, channel_id, thumbnail_url, duration_str, added_at.
[[nodiscard]] Record favorite_row_to_item(const SqlRow& row);
/// playlist_id, title, channel, thumbnail_url, item_count_str, url, saved_at.
[[nodiscard]] Record saved_playlist_row_to_item(const SqlRow& row);
/// channel_id, subscription_id, title, thumbnail_url (the channel id is the caller's map key).
[[nodiscard]] Record channel_subscription_row_to_item(const SqlRow& row);

/// The YouTube playlist page of a playlist id. Characters an id never holds are
/// percent-encoded, so a stored id cannot add a query key to the address.
[[nodiscard]] std::string youtube_playlist_url(const std::string& playlist_id);

}  // namespace vt::persistence
