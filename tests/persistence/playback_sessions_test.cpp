// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "persistence/sessions_backup_file.h"
#include "persistence_test_support.h"

using namespace vt::persistence;
using vt::Record;

namespace {

// Checks how playback sessions are saved, listed, trimmed, exported to a backup file and imported
// again, with the import returning one number. The tests act through data and use a separate
// connection from open() to seed rows, damage a payload or read raw columns. Order is by update
// time with the newest first, so the shared test clock has to advance between calls for the
// expected positions to hold. The backup passes two gates: the file reader checks text and header,
// and the import checks the record and its elements.
struct SessionsTest : ::testing::Test, vt::test::DatabaseFixture {
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& s : data->get_playback_sessions()) out.push_back(s["name"]);
    return out;
  }
  std::vector<vt::persistence::SqlRow> table() {
    auto conn = open();
    return conn.execute("SELECT id, name, created_at, updated_at, payload FROM playback_sessions ORDER BY id").rows;
  }
  /// Sessions "s0".."s<n-1>", each newer than the last, in one transaction.
  void seed_sessions(int n) {
    auto conn = open();
    auto insert = conn.prepare("INSERT INTO playback_sessions (name, created_at, updated_at, payload) VALUES (?, ?, ?, '{}')");
    for (int i = 0; i < n; ++i) {
      const auto t = clock->timestamp();
      insert.run({"s" + std::to_string(i), t, t});
    }
    conn.commit();
  }
};

Record snapshot(const std::string& title) { return Record{{"current", {{"title", title}}}, {"version", 1}}; }

}  // namespace

// Saves are keyed by the cleaned name: "&amp;" is decoded and outer spaces go, but the "<br>" text
// stays. The third save therefore hits the first row, keeping its id and creation time.
TEST_F(SessionsTest, SavingUpsertsByCleanedNameAndKeepsTheNewestHundred) {
  EXPECT_FALSE(data->save_playback_session("   ", snapshot("x")));
  EXPECT_FALSE(data->save_playback_session(std::nullopt, snapshot("x")));
  ASSERT_TRUE(data->save_playback_session("  Rock &amp; roll<br> mix ", snapshot("one")));
  ASSERT_TRUE(data->save_playback_session("Other", snapshot("two")));
  const auto first = data->get_playback_sessions().back();
  EXPECT_EQ(first["name"], "Rock & roll<br> mix");
  ASSERT_TRUE(data->save_playback_session("Rock &amp; roll<br> mix", snapshot("three")));
  const auto again = data->get_playback_sessions().front();
  EXPECT_EQ(again["id"], first["id"]);
  EXPECT_EQ(again["created_at"], first["created_at"]);
  EXPECT_GT(again["updated_at"].get<std::string>(), first["updated_at"].get<std::string>());
  EXPECT_EQ(again["payload"], snapshot("three"));

  data->clear_playback_sessions();
  // These rows bypass the save and its trim, filling the table to exactly 100. Saving one more
  // must push out the oldest.
  seed_sessions(100);
  ASSERT_TRUE(data->save_playback_session("newest", snapshot("n")));
  const auto list = names();
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front(), "newest");
  EXPECT_EQ(list.back(), "s1");  // s0, the oldest, made room
  // Turning the clock back makes the next save the oldest of 101 rows, so its own trim drops it.
  // The call returns true all the same.
  clock->set_seconds(1000000000);
  ASSERT_TRUE(data->save_playback_session("from the past", snapshot("p")));
  const auto after = names();
  EXPECT_EQ(after.size(), 100u);
  EXPECT_EQ(std::count(after.begin(), after.end(), "from the past"), 0);
}

TEST_F(SessionsTest, PruneListGetDeleteAndClear) {
  seed_sessions(25);
  EXPECT_EQ(data->prune_playback_sessions(), 0);
  // A limit of zero or less is taken as "delete nothing", so a bad argument cannot empty the
  // table.
  EXPECT_EQ(data->prune_playback_sessions(0), 0);
  EXPECT_EQ(data->prune_playback_sessions(-3), 0);
  EXPECT_EQ(data->prune_playback_sessions(10), 15);
  EXPECT_EQ(names().front(), "s24");
  const auto id = data->get_playback_sessions().front()["id"].get<std::int64_t>();
  EXPECT_EQ((*data->get_playback_session(id))["name"], "s24");
  EXPECT_EQ(data->get_playback_session(999), std::nullopt);
  EXPECT_TRUE(data->delete_playback_session(id));
  // False here means that no row had this id any more.
  EXPECT_FALSE(data->delete_playback_session(id));
  {
    auto conn = open();
    // Text that is no JSON can only get in through SQL. The commit and the end of the block come
    // before the next read through data, which then finds an empty object as payload.
    conn.execute("UPDATE playback_sessions SET payload = 'not json'");
    conn.commit();
  }
  EXPECT_EQ(data->get_playback_sessions().front()["payload"], Record::object());
  EXPECT_TRUE(data->clear_playback_sessions());
  EXPECT_TRUE(data->clear_playback_sessions());
  EXPECT_TRUE(data->get_playback_sessions().empty());
}

TEST_F(SessionsTest, BackupRoundTripsPayloadsByteForByte) {
  const Record empty = data->export_playback_sessions();
  EXPECT_EQ(empty["format"], "vellumtide.playback_sessions");
  EXPECT_EQ(empty["format_version"], 1);
  EXPECT_EQ(empty["app"], "Vellumtide");
  EXPECT_EQ(empty["sessions"], Record::array());
  ASSERT_TRUE(data->save_playback_session("A", Record::parse(R"({"z": [1, 2.5], "current": {"title": "Ünï"}})")));
  ASSERT_TRUE(data->save_playback_session("B", snapshot("b")));
  // Taken from the raw columns, so the comparison at the end covers ids, times and the exact
  // payload text.
  const auto before = table();
  vt::test::TempDir dir;
  const auto path = dir.path() / "sessions.json";
  ASSERT_TRUE(write_sessions_backup_file(path, data->export_playback_sessions()).backup);
  const auto read = read_sessions_backup_file(path);
  ASSERT_TRUE(read.backup) << read.error;
  // Importing into the same database updates both rows by name. Their update times come from the
  // backup, so the rows end up identical to before.
  EXPECT_EQ(data->import_playback_sessions(*read.backup), 2);
  const auto after = table();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]);
}

TEST_F(SessionsTest, MalformedBackupsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(data->save_playback_session("Kept", snapshot("k")));
  const auto before = table();
  vt::test::TempDir dir;
  // The version must be the number 1: 2, the text "1" and an absent version are all refused by the
  // file reader. The last text is well-formed JSON and fails for its deep nesting.
  const std::vector<std::string> bad = {
      "",
      "not json",
      "\xEF\xBB\xBF{\"format\": \"vellumtide.playback_sessions\", \"format_version\": 1, \"sessions\": []}",
      "[]",
      R"({"format": "Vellumtide.playback_sessions", "format_version": 1, "sessions": []})",
      R"({"format_version": 1, "sessions": []})",
      R"({"format": "vellumtide.playback_sessions", "format_version": 2, "sessions": []})",
      R"({"format": "vellumtide.playback_sessions", "format_version": "1", "sessions": []})",
      R"({"format": "vellumtide.playback_sessions", "sessions": []})",
      R"({"format": "vellumtide.playback_sessions", "format_version": 1, "sessions": {"a": 1}})",
      R"({"format": "vellumtide.playback_sessions", "format_version": 1})",
      R"({"format": "vellumtide.playback_sessions", "format_version": 1, "sessions": [)" + std::string(100, '[') +
          std::string(100, ']') + "]}",
  };
  for (const auto& text : bad) {
    const auto path = dir.write_file("bad.json", text);
    const auto result = read_sessions_backup_file(path);
    EXPECT_FALSE(result.backup) << text;
    EXPECT_FALSE(result.error.empty());
  }
  EXPECT_FALSE(read_sessions_backup_file(dir.path() / "missing.json").backup);
  // Records given directly: the same refusals at the import, with 0.
  for (const Record& record : {Record::array(), Record{{"format", "x"}, {"sessions", Record::array()}},
                               Record{{"format", "vellumtide.playback_sessions"}, {"sessions", Record::object()}},
                               Record{{"format", "vellumtide.playback_sessions"}, {"sessions", Record::array()}}}) {
    // The fourth record is well formed but empty, so its 0 means "nothing to import" and cannot be
    // told from a refusal by the number alone.
    EXPECT_EQ(data->import_playback_sessions(record), 0);
  }
  EXPECT_EQ(table(), before);
}

TEST_F(SessionsTest, ImportSkipsUnusableElementsAndChecksTimes) {
  ASSERT_TRUE(data->save_playback_session("Existing", snapshot("old")));
  // Lower limit for the times that the import assigns itself.
  const std::string now = clock->timestamp();
  // This record has no format_version and is still imported: the version is a check of the file
  // reader and not of the import. Three of the eight elements are unusable, and the two named
  // "Twice" end in one row, which gives 4.
  const Record backup = Record::parse(R"({"format": "vellumtide.playback_sessions", "sessions": [
      "not a map",
      {"name": "   ", "payload": {}},
      {"name": "No payload", "payload": [1]},
      {"name": " Existing ", "created_at": "2001-01-01T00:00:00", "updated_at": "2001-01-02T00:00:00", "payload": {}},
      {"name": "Future", "created_at": "2999-01-01T00:00:00", "updated_at": "2999-01-01T00:00:00", "payload": {}},
      {"name": "Garbled", "created_at": [1], "updated_at": "yesterday", "payload": {"k": 1}},
      {"name": "Twice", "payload": {"n": 1}},
      {"name": "Twice", "payload": {"n": 2}}
  ]})");
  EXPECT_EQ(data->import_playback_sessions(backup), 4);
  const auto sessions = data->get_playback_sessions();
  ASSERT_EQ(sessions.size(), 4u);
  for (const auto& s : sessions) {
    if (s["name"] == "Existing") {
      // A valid time in the past is taken from the backup, even where it makes the stored session
      // older than it was.
      EXPECT_EQ(s["updated_at"], "2001-01-02T00:00:00");
      EXPECT_NE(s["created_at"], "2001-01-01T00:00:00");  // an existing session keeps its creation time
    } else {
      // "Future", "Garbled" and "Twice" have no usable update time, so they get the time of the
      // import.
      EXPECT_LE(s["updated_at"].get<std::string>(), clock->timestamp());
      EXPECT_GT(s["updated_at"].get<std::string>(), now);
    }
    if (s["name"] == "Twice") {
      // The second "Twice" overwrites the first, since elements are applied in order.
      EXPECT_EQ(s["payload"], (Record{{"n", 2}}));
    }
  }
}

// An import of far-future sessions must not silently push the user's own sessions out.
TEST_F(SessionsTest, ImportReportsOnlySessionsThatWereKept) {
  // With 99 stored and 4 imported there are 103 sessions, three more than the bound.
  seed_sessions(99);
  Record backup = Record{{"format", "vellumtide.playback_sessions"}, {"sessions", Record::array()}};
  for (int i = 0; i < 3; ++i) {
    backup["sessions"].push_back(Record{{"name", "old" + std::to_string(i)}, {"created_at", "1999-01-01T00:00:00"},
                                        {"updated_at", "1999-01-01T00:00:0" + std::to_string(i)},
                                        {"payload", Record::object()}});
  }
  backup["sessions"].push_back(Record{{"name", "future"}, {"updated_at", "9999-12-31T23:59:59"}, {"payload", Record::object()}});
  // The three sessions from 1999 are the oldest of the 103 and are trimmed, so only "future"
  // counts. The result is what remains after the trim, not what was read.
  EXPECT_EQ(data->import_playback_sessions(backup), 1);
  const auto list = names();
  EXPECT_EQ(list.size(), 100u);
  // Its year 9999 is not stored as given; it is replaced by the import time, which still makes it
  // the newest.
  EXPECT_EQ(list.front(), "future");
  // s0 is the oldest of the seeded sessions, so finding it shows that the trim stopped at the
  // imported ones.
  EXPECT_EQ(std::count(list.begin(), list.end(), "s0"), 1);
}

TEST(SessionTimes, OnlyRealTimesInTheStoredFormCount) {
  // A valid time has a "T" between date and time and either no fraction or six digits. Dates must
  // exist: 2024 has a 29 February, 2023 has none.
  for (const char* good : {"2024-02-29T23:59:59", "2024-01-01T00:00:00.000001"}) EXPECT_TRUE(is_timestamp_text(good));
  for (const char* bad : {"2023-02-29T00:00:00", "2024-01-01 00:00:00", "2024-13-01T00:00:00", "2024-01-01T24:00:00",
                          "2024-01-01T00:00:00.1", "", "yesterday"}) {
    EXPECT_FALSE(is_timestamp_text(bad)) << bad;
  }
}
