// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>

#include "persistence/database_maintenance.h"
#include "persistence_test_support.h"
#include "support/printed_lines.h"

using namespace vt::persistence;
using vt::Record;

namespace {

// Checks the upkeep calls of the data manager: filling in channel ids, clearing user data and
// compacting the file. Rows are planted and read back through separate connections, so a test can
// create states directly and see what is really stored. A planted row has to be committed before
// the data manager can see it.
struct MaintenanceTest : ::testing::Test, vt::test::DatabaseFixture {
  void add_favorite_row(const std::string& id, const SqlValue& channel_id) {
    auto conn = open();
    conn.execute(
        "INSERT INTO favorites (video_id, title, channel, channel_id, added_at) VALUES (?, 'T', 'C', ?, 'x')",
        {id, channel_id});
    conn.commit();
  }
  // Expects one row for the id: `at(0)` throws when there is none, so a missing row fails the test
  // instead of reading as null.
  SqlValue column(const std::string& sql, const std::string& id) {
    auto conn = open();
    return conn.execute(sql, {id}).rows.at(0).at(0);
  }
  SqlValue playback_channel(const std::string& id) {
    return column("SELECT channel_id FROM playback_history WHERE video_id = ?", id);
  }
  SqlValue favorite_channel(const std::string& id) {
    return column("SELECT channel_id FROM favorites WHERE video_id = ?", id);
  }
};

}  // namespace

TEST_F(MaintenanceTest, FillsOnlyMissingChannelIdsInBothTables) {
  data->add_playback_item("v1", "T", "C", 0, false);
  // An empty text counts as missing just as null does, so this favorite is filled together with
  // the playback row.
  add_favorite_row("v1", std::string(""));
  data->add_playback_item("v2", "T", "C", 0, false, "UCkeepthisone");
  for (const auto& [video, channel] :
       {std::pair{Record(nullptr), Record("UCx")}, std::pair{Record(""), Record("UCx")},
        std::pair{Record("  "), Record("UCx")}, std::pair{Record("v1"), Record(0)}}) {
    // A null, empty or blank video id is refused, and so is a channel id that is not text.
    EXPECT_FALSE(data->update_video_channel_id(video, channel));
  }
  EXPECT_TRUE(data->update_video_channel_id(" v1 ", "UCfilled0001"));
  // True means the input was usable, not that a row changed: v2 keeps the id it has, and "nowhere"
  // is in neither table.
  EXPECT_TRUE(data->update_video_channel_id("v2", "UCother00001"));
  EXPECT_TRUE(data->update_video_channel_id("nowhere", "UCother00001"));
  EXPECT_EQ(std::get<std::string>(playback_channel("v1")), "UCfilled0001");
  EXPECT_EQ(std::get<std::string>(favorite_channel("v1")), "UCfilled0001");
  EXPECT_EQ(std::get<std::string>(playback_channel("v2")), "UCkeepthisone");
}

TEST_F(MaintenanceTest, BatchFillUsesTheFirstEntryOfAVideo) {
  data->add_playback_item("v1", "T", "C", 0, false);
  add_favorite_row("v3", nullptr);
  EXPECT_TRUE(data->update_video_channel_ids(Record::object()));
  // Entries without a usable video or channel are skipped and do not fail the batch. v1 stays
  // unfilled, which the next call relies on.
  EXPECT_TRUE(data->update_video_channel_ids(Record{{"v1", nullptr}, {"", "UCx"}}));
  // " v1 " is trimmed to the same video as "v1", so the entry listed first wins. This needs
  // `Record` to keep insertion order: sorted by key, the one with the leading space would come
  // first and "UCsecond001" would be stored.
  EXPECT_TRUE(data->update_video_channel_ids(
      Record{{"v1", "UCfirst0001"}, {" v1 ", "UCsecond001"}, {"v3", "UCthird0001"}}));
  EXPECT_EQ(std::get<std::string>(playback_channel("v1")), "UCfirst0001");
  EXPECT_EQ(std::get<std::string>(favorite_channel("v3")), "UCthird0001");
}

TEST_F(MaintenanceTest, ClearingEmptiesExactlyTheUserTablesAndIdsKeepCounting) {
  data->add_search_query("q", "videos", false);
  data->add_playback_item("v1", "T", "C", 0, false);
  add_favorite_row("v1", nullptr);
  {
    // Fills further tables directly, so that a zero count below is the work of the clearing. The
    // last two inserts go to tables that must survive it.
    auto conn = open();
    conn.execute(
        "INSERT INTO playback_sessions (name, created_at, updated_at, payload) VALUES ('s', 'x', 'x', '{}')");
    conn.execute("INSERT INTO playback_recovery_state (id, updated_at, payload) VALUES (1, 'x', '{}')");
    conn.execute(
        "INSERT INTO playback_bookmarks (video_id, position_seconds, created_at) VALUES ('v1', 3, 'x')");
    conn.execute("INSERT INTO saved_playlists (playlist_id, saved_at) VALUES ('p', 'x')");
    conn.execute(
        "INSERT INTO channel_subscriptions (channel_id, subscription_id, synced_at) VALUES ('c', 's', 'x')");
    conn.execute("INSERT INTO app_metadata (key, value) VALUES ('k', 'v')");
    conn.commit();
  }
  EXPECT_TRUE(data->clear_all_app_data());
  for (std::string_view table : DatabaseMaintenance::USER_DATA_TABLES)
    EXPECT_EQ(count(std::string(table)), 0) << table;
  EXPECT_EQ(count("channel_subscriptions"), 1);
  EXPECT_EQ(count("app_metadata"), 1);
  data->add_search_query("again", "videos", false);
  auto conn = open();
  // The cleared search had id 1 and the new one gets 2, so clearing keeps the id counter. Without
  // a kept counter, SQLite would start an emptied table at 1 again.
  EXPECT_EQ(std::get<std::int64_t>(conn.execute("SELECT id FROM search_history").rows.at(0).at(0)), 2);
}

TEST_F(MaintenanceTest, CompactingGivesFreePagesBack) {
  // The titles alone take 200 × 2000 = 400,000 bytes, enough for many pages to fall free.
  seed_playback(200, std::string(2000, 'x'));
  data->clear_playback_history();
  // Measured after the rows are deleted, so the drop in size is due to compacting alone.
  const auto before = std::filesystem::file_size(data->db_path());
  EXPECT_TRUE(data->compact_database());
  EXPECT_LT(std::filesystem::file_size(data->db_path()), before);
  EXPECT_TRUE(data->compact_database());  // an already compact file
}

TEST_F(MaintenanceTest, FailuresLeaveEverythingAsItWas) {
  data->add_search_query("q", "videos", false);
  {
    // Another process's exclusive transaction; a short busy wait keeps the test quick.
    auto other = open();
    other.execute("BEGIN EXCLUSIVE");
    DatabaseHandle handle([this] { return Connection::open(data->db_path(), std::chrono::milliseconds(10)); },
                          clock);
    DatabaseMaintenance quick(handle);
    // The lock held by `other` makes both calls give up after the short wait. They answer false
    // and do not throw.
    EXPECT_FALSE(quick.clear_user_data());
    vt::test::capture_printed_lines();
    EXPECT_FALSE(quick.compact());
    EXPECT_NE(
        vt::test::take_printed_lines().find("DataManager: Error compacting database: database is locked"),
        std::string::npos);
  }
  // Counted after the block ends: closing `other` rolls back its open transaction and frees the
  // lock, which would otherwise block this read.
  EXPECT_EQ(count("search_history"), 1);
}
