// SPDX-License-Identifier: MIT
#include "persistence/database_maintenance.h"

#include <string>
#include <utility>
#include <vector>

#include "base/stdout_lines.h"
#include "core/config.h"

namespace vt::persistence {

namespace {

// Does the database work that spans several tables: filling in channel ids, rebuilding the file
// and emptying the user's data. Both channel-id methods share these two statements, whose WHERE
// clause leaves a stored, non-empty channel id alone, so repeating an update changes nothing.
constexpr std::string_view FILL_PLAYBACK_CHANNEL =
    "UPDATE playback_history SET channel_id = ? WHERE video_id = ? AND (channel_id IS NULL OR channel_id = "
    "'')";
constexpr std::string_view FILL_FAVORITE_CHANNEL =
    "UPDATE favorites SET channel_id = ? WHERE video_id = ? AND (channel_id IS NULL OR channel_id = '')";

/// An id's text without surrounding white space; absent, empty, zero and false give "".
std::string normalise_id(const Record& value) {
  if (!is_set(value)) return {};
  return trim_white_space(to_text(value));
}

}  // namespace

bool DatabaseMaintenance::update_video_channel_id(const Record& video_id, const Record& channel_id) {
  const std::string video = normalise_id(video_id);
  const std::string channel = normalise_id(channel_id);
  if (video.empty() || channel.empty()) return false;
  return db_.write(
      "updating channel id for " + video,
      [&](Connection& conn) {
        conn.execute(FILL_PLAYBACK_CHANNEL, {channel, video});
        conn.execute(FILL_FAVORITE_CHANNEL, {channel, video});
        return true;
      },
      FailureReport::DebugOnly);
}

bool DatabaseMaintenance::update_video_channel_ids(const Record& channel_ids_by_video) {
  std::vector<std::pair<std::string, std::string>> pairs;  // (channel id, video id)
  if (channel_ids_by_video.is_object()) {
    for (const auto& [video_id, channel_id] : channel_ids_by_video.items()) {
      // Keys that differ only in surrounding white space become the same video here, and the one
      // met first fills the row.
      std::string video = normalise_id(Record(video_id));
      std::string channel = normalise_id(channel_id);
      // Channel first, to match the order of the placeholders in both statements.
      if (!video.empty() && !channel.empty()) pairs.emplace_back(std::move(channel), std::move(video));
    }
  }
  // Having nothing usable counts as done, unlike the single update, which gives false for an empty
  // id.
  if (pairs.empty()) return true;
  return db_.write(
      "updating video channel ids",
      [&](Connection& conn) {
        for (std::string_view sql : {FILL_PLAYBACK_CHANNEL, FILL_FAVORITE_CHANNEL}) {
          Statement statement = conn.prepare(sql);
          for (const auto& [channel, video] : pairs) statement.run({channel, video});
        }
        return true;
      },
      FailureReport::DebugOnly);
}

bool DatabaseMaintenance::compact() {
  return db_.write("compacting database", [&](Connection& conn) {
    // SQLite refuses VACUUM inside an open transaction, so the connection goes into autocommit
    // mode first.
    conn.set_autocommit(true);
    conn.execute("VACUUM");
    return true;
  });
}

bool DatabaseMaintenance::clear_user_data() {
  return db_.write(
      "clearing user data",
      [&](Connection& conn) {
        // A table name cannot be bound as a parameter, so it is joined into the text; the names
        // come from a constant array.
        for (std::string_view table : USER_DATA_TABLES) conn.execute("DELETE FROM " + std::string(table));
        return true;
      },
      FailureReport::Silent);
}

}  // namespace vt::persistence
