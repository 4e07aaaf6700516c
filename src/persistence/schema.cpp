// SPDX-License-Identifier: MIT
#include "persistence/schema.h"

#include <string>

#include "base/stdout_lines.h"
#include "core/config.h"

namespace vt::persistence {

namespace {

// Brings a database file up to the current set of tables, columns and indexes. The constants hold
// each table in its full present form, so a new file gets every column at once and the migrations
// find nothing to add. On an existing table CREATE TABLE IF NOT EXISTS changes nothing, so a
// column added to a constant reaches older files only through a matching Migration.
// initialize_database runs the statements in order, and each migration first asks table_has_column
// whether its ALTER is needed.
constexpr std::string_view CREATE_SEARCH_HISTORY =
    "CREATE TABLE IF NOT EXISTS search_history ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, query TEXT NOT NULL, search_type TEXT NOT NULL, "
    "display_label TEXT, timestamp TEXT NOT NULL, UNIQUE(query, search_type) ON CONFLICT REPLACE)";
// The video id is the key, so a video has at most one row here however often it is played.
constexpr std::string_view CREATE_PLAYBACK_HISTORY =
    "CREATE TABLE IF NOT EXISTS playback_history ("
    "video_id TEXT PRIMARY KEY, title TEXT, channel TEXT, channel_id TEXT, played_at TEXT NOT NULL, "
    "last_position_seconds INTEGER DEFAULT 0)";
constexpr std::string_view CREATE_FAVORITES =
    "CREATE TABLE IF NOT EXISTS favorites ("
    "video_id TEXT PRIMARY KEY, title TEXT, channel TEXT, channel_id TEXT, thumbnail_url TEXT, "
    "duration_str TEXT, added_at TEXT NOT NULL)";
constexpr std::string_view CREATE_SAVED_PLAYLISTS =
    "CREATE TABLE IF NOT EXISTS saved_playlists ("
    "playlist_id TEXT PRIMARY KEY, title TEXT, channel TEXT, thumbnail_url TEXT, item_count_str TEXT, "
    "url TEXT, saved_at TEXT NOT NULL)";
// UNIQUE on the name means two sessions cannot share one, while the id stays the key for a row
// that is renamed.
constexpr std::string_view CREATE_PLAYBACK_SESSIONS =
    "CREATE TABLE IF NOT EXISTS playback_sessions ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL, "
    "updated_at TEXT NOT NULL, payload TEXT NOT NULL)";
// The CHECK together with the primary key allows a single row: an insert with id 2 fails the
// check, and a second plain insert with id 1 fails the key.
constexpr std::string_view CREATE_PLAYBACK_RECOVERY_STATE =
    "CREATE TABLE IF NOT EXISTS playback_recovery_state ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), updated_at TEXT NOT NULL, payload TEXT NOT NULL)";
// A video may have many bookmarks but just one per second: positions 30 and 31 can both exist for
// the same video, a second row at 30 cannot.
constexpr std::string_view CREATE_PLAYBACK_BOOKMARKS =
    "CREATE TABLE IF NOT EXISTS playback_bookmarks ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, video_id TEXT NOT NULL, title TEXT, "
    "position_seconds INTEGER NOT NULL, label TEXT, created_at TEXT NOT NULL, "
    "UNIQUE(video_id, position_seconds))";
constexpr std::string_view CREATE_CHANNEL_SUBSCRIPTIONS =
    "CREATE TABLE IF NOT EXISTS channel_subscriptions ("
    "channel_id TEXT PRIMARY KEY, subscription_id TEXT NOT NULL, title TEXT, thumbnail_url TEXT, "
    "synced_at TEXT NOT NULL)";
// Plain key and value pairs. The value may be NULL, so a reader has to tell a missing row and a
// NULL value apart if the difference matters to it.
constexpr std::string_view CREATE_APP_METADATA =
    "CREATE TABLE IF NOT EXISTS app_metadata (key TEXT PRIMARY KEY, value TEXT)";

// One column to add to an older table. `table` and `column` serve the check and `sql` does the
// work, so all three must name the same column. If they differed, the check would not see the
// column that the ALTER adds, and the ALTER would be tried again on every start.
struct Migration {
  std::string_view table;
  std::string_view column;
  std::string_view sql;
};

constexpr Migration SEARCH_LABEL{"search_history", "display_label",
                                 "ALTER TABLE search_history ADD COLUMN display_label TEXT"};
// DEFAULT 0 matches the CREATE statement, and it makes rows that were there before the column read
// as 0 instead of NULL.
constexpr Migration PLAYBACK_POSITION{
    "playback_history", "last_position_seconds",
    "ALTER TABLE playback_history ADD COLUMN last_position_seconds INTEGER DEFAULT 0"};
constexpr Migration PLAYBACK_CHANNEL_ID{"playback_history", "channel_id",
                                        "ALTER TABLE playback_history ADD COLUMN channel_id TEXT"};
constexpr Migration FAVORITES_CHANNEL_ID{"favorites", "channel_id",
                                         "ALTER TABLE favorites ADD COLUMN channel_id TEXT"};

void migrate(Connection& conn, const Migration& m) { add_column_if_missing(conn, m.table, m.column, m.sql); }

}  // namespace

// Each table is created before its migrations and indexes run, because both need it to exist. The
// statements can be repeated, so a run that stops halfway is completed by the next one.
void initialize_database(Connection& conn) {
  conn.execute(CREATE_SEARCH_HISTORY);
  migrate(conn, SEARCH_LABEL);
  conn.execute("CREATE INDEX IF NOT EXISTS idx_search_history_timestamp ON search_history (timestamp DESC)");
  conn.execute(CREATE_PLAYBACK_HISTORY);
  migrate(conn, PLAYBACK_POSITION);
  migrate(conn, PLAYBACK_CHANNEL_ID);
  // Indexes come after the migrations of their table, so an index on a newly added column could be
  // placed here too.
  conn.execute(
      "CREATE INDEX IF NOT EXISTS idx_playback_history_played_at ON playback_history (played_at DESC)");
  conn.execute(CREATE_FAVORITES);
  migrate(conn, FAVORITES_CHANNEL_ID);
  conn.execute("CREATE INDEX IF NOT EXISTS idx_favorites_added_at ON favorites (added_at DESC)");
  conn.execute(CREATE_SAVED_PLAYLISTS);
  conn.execute("CREATE INDEX IF NOT EXISTS idx_saved_playlists_saved_at ON saved_playlists (saved_at DESC)");
  conn.execute(CREATE_PLAYBACK_SESSIONS);
  conn.execute(
      "CREATE INDEX IF NOT EXISTS idx_playback_sessions_updated_at ON playback_sessions (updated_at DESC)");
  conn.execute(CREATE_PLAYBACK_RECOVERY_STATE);
  conn.execute(CREATE_PLAYBACK_BOOKMARKS);
  conn.execute(
      "CREATE INDEX IF NOT EXISTS idx_playback_bookmarks_video_position "
      "ON playback_bookmarks (video_id, position_seconds ASC)");
  conn.execute(CREATE_CHANNEL_SUBSCRIPTIONS);
  conn.execute("CREATE INDEX IF NOT EXISTS idx_channel_subscriptions_title ON channel_subscriptions (title)");
  conn.execute(CREATE_APP_METADATA);
  // Schema statements do not open a transaction in this layer, so each one above has already taken
  // effect by itself. This commit matters only when the caller came in with a transaction open;
  // otherwise it does nothing.
  conn.commit();
}

void add_column_if_missing(Connection& conn, std::string_view table_name, std::string_view column_name,
                           std::string_view alter_sql) {
  if (table_has_column(conn, table_name, column_name)) return;
  try {
    conn.execute(alter_sql);
    // This also commits whatever transaction the caller had open, so do not call the function in
    // the middle of a unit of work that may still be rolled back.
    conn.commit();
    if (config::DEBUG_DATA_MANAGER) {
      print_line("DataManager: Added '" + std::string(column_name) + "' column to " +
                 std::string(table_name) + ".");
    }
  } catch (const DatabaseError& e) {
    // A duplicate column is reported as SQLITE_ERROR, which counts as operational. That can happen
    // when another process adds the column between the check and the ALTER. A damaged file is not
    // operational, so it is thrown on.
    if (!e.operational()) throw;
    print_line("DataManager: Warning - Could not add '" + std::string(column_name) + "' column to " +
               std::string(table_name) + ": " + e.what());
  }
}

bool table_has_column(Connection& conn, std::string_view table_name, std::string_view column_name) {
  // The table name is bound, never pasted into the statement.
  const SqlResult result = conn.execute("SELECT name FROM pragma_table_info(?)", {std::string(table_name)});
  // A table that does not exist gives no rows here, not an error, so the answer is false.
  for (const SqlRow& row : result.rows) {
    if (sql_text(row.at(0)) == std::string(column_name)) return true;
  }
  return false;
}

}  // namespace vt::persistence
