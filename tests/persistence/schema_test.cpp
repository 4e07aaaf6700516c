// SPDX-License-Identifier: MIT
#include "persistence/schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/threads.h"
#include "persistence/data_manager.h"
#include "persistence_test_support.h"
#include "support/printed_lines.h"

using namespace vt::persistence;
using vt::test::TempAppData;

namespace {

// Checks what building a DataManager does to the database file under the application-data folder:
// a fresh file gets its schema, older files are migrated, and a file that is not a database is
// refused. A raw Connection on the path from db_file plants the starting state or inspects the
// result, while DataManager runs the set-up in its constructor. Planted rows have to be committed
// and their connection closed first, because an open transaction is dropped on close. The schema
// is read back from sqlite_master, SQLite's own catalogue, so the tests see what is really on
// disk.
std::set<std::string> names_of(Connection& conn, const std::string& type) {
  std::set<std::string> names;
  for (const auto& row : conn.execute("SELECT name FROM sqlite_master WHERE type = ?", {type}).rows) {
    names.insert(std::get<std::string>(row.at(0)));
  }
  return names;
}

// SQLite creates a missing file but not a missing folder, so the folder is made first. The file
// name has to match the one DataManager opens; otherwise the tests would plant and inspect a
// different database.
std::string db_file(const TempAppData& app) {
  std::filesystem::create_directories(app.app_data_dir());
  return (app.app_data_dir() / "vellumtide_data.sqlite").string();
}

}  // namespace

TEST(DatabaseSchema, FreshFileGetsNineTablesAndSevenIndexesSilently) {
  TempAppData app;
  // The capture spans both construction and destruction, since the inner scope ends before the
  // lines are taken.
  vt::test::capture_printed_lines();
  { DataManager data; }
  EXPECT_EQ(vt::test::take_printed_lines(), "");
  auto conn = Connection::open(db_file(app));
  // Ten names for nine tables: SQLite adds sqlite_sequence itself as soon as a table uses
  // AUTOINCREMENT.
  EXPECT_EQ(names_of(conn, "table"),
            (std::set<std::string>{"search_history", "playback_history", "favorites", "saved_playlists",
                                   "playback_sessions", "playback_recovery_state", "playback_bookmarks",
                                   "channel_subscriptions", "app_metadata", "sqlite_sequence"}));
  std::set<std::string> indexes;
  for (const auto& name : names_of(conn, "index")) {
    // SQLite names the indexes behind UNIQUE and PRIMARY KEY constraints sqlite_autoindex_..., and
    // rfind with position 0 works as a starts-with test. Dropping them leaves the seven indexes
    // created by name.
    if (name.rfind("sqlite_autoindex", 0) != 0) indexes.insert(name);
  }
  EXPECT_EQ(indexes,
            (std::set<std::string>{
                "idx_search_history_timestamp", "idx_playback_history_played_at", "idx_favorites_added_at",
                "idx_saved_playlists_saved_at", "idx_playback_sessions_updated_at",
                "idx_playback_bookmarks_video_position", "idx_channel_subscriptions_title"}));
  // The insert fills the other columns too, so the refusal is about id 2: the table does not take
  // a second recovery row under another id.
  EXPECT_THROW(
      conn.execute("INSERT INTO playback_recovery_state (id, updated_at, payload) VALUES (2, 'x', '{}')"),
      DatabaseError);
}

TEST(DatabaseSchema, OlderFileGainsTheFourColumnsAndKeepsItsRows) {
  TempAppData app;
  {
    auto conn = Connection::open(db_file(app));
    // The three tables lack the four newer columns, and the remaining tables are absent, so set-up
    // has to alter and create in one run.
    conn.execute(
        "CREATE TABLE search_history (id INTEGER PRIMARY KEY AUTOINCREMENT, query TEXT NOT NULL, "
        "search_type TEXT NOT NULL, timestamp TEXT NOT NULL, UNIQUE(query, search_type) ON CONFLICT "
        "REPLACE)");
    conn.execute(
        "CREATE TABLE playback_history (video_id TEXT PRIMARY KEY, title TEXT, channel TEXT, played_at TEXT "
        "NOT NULL)");
    conn.execute(
        "CREATE TABLE favorites (video_id TEXT PRIMARY KEY, title TEXT, channel TEXT, thumbnail_url TEXT, "
        "duration_str TEXT, added_at TEXT NOT NULL)");
    conn.execute(
        "INSERT INTO search_history (query, search_type, timestamp) VALUES ('cats', 'videos', "
        "'2020-01-01T00:00:00')");
    // No column list, so the values follow the old layout by position: video_id, title, channel,
    // played_at. The insert would fail if the table above gained a column.
    conn.execute("INSERT INTO playback_history VALUES ('v1', 'Old', 'Chan', '2020-01-01T00:00:00')");
    conn.execute("INSERT INTO favorites VALUES ('v2', 'Fav', 'Chan', NULL, '03:00', '2020-01-01T00:00:00')");
    // The inserts opened a transaction; without this commit, closing the connection would discard
    // the rows and the migration would run on empty tables.
    conn.commit();
  }
  DataManager data;
  auto conn = Connection::open(db_file(app));
  for (auto [table, column] :
       {std::pair{"search_history", "display_label"}, std::pair{"playback_history", "last_position_seconds"},
        std::pair{"playback_history", "channel_id"}, std::pair{"favorites", "channel_id"}}) {
    EXPECT_TRUE(table_has_column(conn, table, column)) << table << "." << column;
  }
  const auto history = data.get_playback_history();
  ASSERT_EQ(history.size(), 1u);
  // A row from before the migration reads 0 for its position but null for its channel, so callers
  // must expect null from one added column and a number from the other.
  EXPECT_EQ(history[0]["last_position_seconds"], 0);
  EXPECT_TRUE(history[0]["channel_id"].is_null());
  ASSERT_EQ(data.get_search_history().size(), 1u);
  EXPECT_EQ(data.get_search_history()[0]["display_label"], "");
  EXPECT_EQ(std::get<std::int64_t>(conn.execute("SELECT COUNT(*) FROM favorites").rows[0][0]), 1);
}

TEST(DatabaseSchema, AFailedMigrationWarnsKeepsRowsAndSetUpCompletes) {
  TempAppData app;
  {
    auto conn = Connection::open(db_file(app));
    // The label column exists under another letter case: the exact test misses it and the ALTER fails.
    conn.execute(
        "CREATE TABLE search_history (id INTEGER PRIMARY KEY AUTOINCREMENT, query TEXT NOT NULL, "
        "search_type TEXT NOT NULL, Display_Label TEXT, timestamp TEXT NOT NULL, "
        "UNIQUE(query, search_type) ON CONFLICT REPLACE)");
    conn.execute(
        "INSERT INTO search_history (query, search_type, timestamp) VALUES ('kept', 'videos', "
        "'2020-01-01T00:00:00')");
    conn.commit();
  }
  vt::test::capture_printed_lines();
  DataManager data;
  // The whole output is compared, so exactly one warning is allowed. SQLite compares column names
  // without regard to letter case, which is why Display_Label makes the ALTER fail as a duplicate.
  EXPECT_EQ(vt::test::take_printed_lines(),
            "DataManager: Warning - Could not add 'display_label' column to search_history: "
            "duplicate column name: display_label\n");
  const auto entries = data.get_search_history();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["query"], "kept");
  auto conn = Connection::open(db_file(app));
  // The planted file had no playback_history, so set-up made this table, column included, in spite
  // of the failed ALTER.
  EXPECT_TRUE(table_has_column(conn, "playback_history", "channel_id"));
}

TEST(DatabaseSchema, AFileThatIsNotADatabaseFailsConstructionWithoutAWriter) {
  TempAppData app;
  std::filesystem::create_directories(app.app_data_dir());
  {
    std::ofstream out(db_file(app), std::ios::binary);
    // These bytes lack the header that SQLite requires at the start of a non-empty database file.
    out << std::string(8192, '\x5a');
  }
  try {
    DataManager data;
    FAIL() << "constructed over a file that is not a database";
  } catch (const vt::Error& e) {
    EXPECT_EQ(e.kind(), vt::ErrorKind::Database);
    EXPECT_STREQ(e.what(), "file is not a database");
  }
  // A constructor that throws gets no destructor call, so a writer thread started before the
  // failure would have no owner left to stop it.
  for (const auto& name : vt::running_spawned_thread_names()) EXPECT_NE(name, "DataManagerAsync");
  // The refused file keeps its bytes and its length.
  EXPECT_EQ(vt::test::read_file(db_file(app)), std::string(8192, '\x5a'));
}

TEST(DatabaseSchema, RunningTheSetUpAgainChangesNothing) {
  TempAppData app;
  { DataManager first; }
  auto conn = Connection::open(db_file(app));
  // Ordering by name makes the two row lists comparable, and the sql column holds the full
  // definitions, so an altered column would show up as well as an added table.
  const auto before = conn.execute("SELECT sql FROM sqlite_master ORDER BY name").rows;
  initialize_database(conn);
  initialize_database(conn);
  EXPECT_EQ(conn.execute("SELECT sql FROM sqlite_master ORDER BY name").rows, before);
}
