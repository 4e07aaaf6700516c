// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "persistence_test_support.h"

using namespace vt::persistence;
using vt::Record;

namespace {
// Checks the two kinds of playback records, the single recovery row and the bookmarks, over a
// fresh database for each test. Values are saved through the data manager and read back, with a
// separate connection used to count rows or plant a payload. The queued recovery writes depend on
// the held clock to keep them waiting.
struct PlaybackRecordsTest : ::testing::Test, vt::test::DatabaseFixture {};
}  // namespace

TEST_F(PlaybackRecordsTest, RecoveryStateIsOneRowThatReadsBackCleaned) {
  EXPECT_EQ(data->get_recovery_state(), std::nullopt);
  EXPECT_TRUE(data->save_recovery_state(Record{{"current", {{"title", "First"}}}}));
  // Replaces the whole payload of the first save, so the count stays at 1. The entity in the
  // nested title reads back decoded.
  EXPECT_TRUE(data->save_recovery_state(Record{{"current", {{"title", "A &amp; B"}}}, {"version", 2}}));
  EXPECT_EQ(count("playback_recovery_state"), 1);
  const auto state = data->get_recovery_state();
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["payload"], (Record{{"current", {{"title", "A & B"}}}, {"version", 2}}));
  {
    auto conn = open();
    // Valid JSON that is not an object reads back as an empty object, and the row still counts as
    // present.
    conn.execute("UPDATE playback_recovery_state SET payload = '[1, 2]'");
    conn.commit();
  }
  EXPECT_EQ((*data->get_recovery_state())["payload"], Record::object());
  EXPECT_TRUE(data->clear_recovery_state());
  // Clearing when no row is left also answers true.
  EXPECT_TRUE(data->clear_recovery_state());
  EXPECT_EQ(data->get_recovery_state(), std::nullopt);
}

// The player's saves of the recovery row go to the writer: each returns while the writer is
// busy, and of the writes waiting there only the newest is made, a clear as much as a save. A
// write made on the calling thread is newer than any waiting one; after shutdown they are made
// on the calling thread.
TEST_F(PlaybackRecordsTest, QueuedRecoveryWritesLeaveTheCallerAndTheNewestIsMade) {
  auto title = [&] {
    const auto row = data->get_recovery_state();
    return row ? (*row)["payload"]["current"].value("title", std::string()) : std::string("none");
  };
  auto snapshot = [](const std::string& name) { return Record{{"current", {{"title", name}}}}; };
  struct Case {
    std::vector<std::string> writes;  // "save X", "clear", "sync X"
    std::string stored;
  };
  const std::vector<Case> cases = {
      {{"save A", "save B"}, "B"},
      {{"save A", "clear"}, "none"},
      {{"clear", "save C"}, "C"},
      {{"save A", "sync S"}, "S"},
  };
  for (const Case& c : cases) {
    // The previous case shut its manager down, after which nothing is queued any more, so each
    // case needs a new one. The database file stays the same, hence the clearing on the next line.
    data = std::make_unique<DataManager>(clock);
    ASSERT_TRUE(data->clear_recovery_state());
    clock->hold();
    data->add_search_query("park the writer", "videos");
    ASSERT_TRUE(clock->wait_until_parked());
    for (const std::string& write : c.writes) {
      if (write == "clear") {
        EXPECT_TRUE(data->clear_recovery_state_async());
      } else if (write.rfind("save ", 0) == 0) {
        // "save " and "sync " are both five characters long, so `substr(5)` yields the name in
        // either branch.
        EXPECT_TRUE(data->save_recovery_state_async(snapshot(write.substr(5))));
      } else {
        // Made at once, on this thread, while the queued one still waits behind the parked write.
        std::thread release([&] { clock->release(); });
        // While held, the clock stops any thread that reads it, this one included, so the release
        // has to come from another thread. The older "A" may still be waiting when "S" is stored
        // and must not overwrite it.
        EXPECT_TRUE(data->save_recovery_state(snapshot(write.substr(5))));
        release.join();
      }
    }
    clock->release();
    data->shutdown();
    EXPECT_EQ(title(), c.stored) << c.writes.front() << ", " << c.writes.back();
  }
  EXPECT_TRUE(data->save_recovery_state_async(snapshot("after shutdown")));
  EXPECT_EQ(title(), "after shutdown");
}

TEST_F(PlaybackRecordsTest, BookmarksUpsertByVideoAndWholeSecond) {
  ASSERT_TRUE(data->add_playback_bookmark("v1", "First", 65.9, "a"));
  // Taken before the repeats: 65.9, 65.2 and 65 all fall on second 65, so the later adds must
  // update this row and keep its id.
  const auto first_id = data->get_playback_bookmarks("v1").at(0)["id"];
  ASSERT_TRUE(data->add_playback_bookmark("v1", "Second", 65.2));
  ASSERT_TRUE(data->add_playback_bookmark(" v1 ", nullptr, 65, "  last label  "));
  ASSERT_TRUE(data->add_playback_bookmark("v1", "", 10));
  ASSERT_TRUE(data->add_playback_bookmark("v2", "Other", 1));
  EXPECT_FALSE(data->add_playback_bookmark("   ", "T", 1));
  const auto marks = data->get_playback_bookmarks("v1");
  ASSERT_EQ(marks.size(), 2u);
  // Bookmarks come in order of position, not of creation: 10 was added last but is listed first.
  EXPECT_EQ(marks[0]["position_seconds"], 10);
  EXPECT_EQ(marks[0]["title"], "");
  EXPECT_EQ(marks[1]["id"], first_id);
  // The null title of the last add replaced "Second" with the "unknown video" text, while an empty
  // title, as on the mark at 10, is kept.
  EXPECT_EQ(marks[1]["title"], vt::_("unknown_video"));
  EXPECT_EQ(marks[1]["label"], "last label");
  EXPECT_TRUE(data->get_playback_bookmarks("  ").empty());
  EXPECT_TRUE(data->delete_playback_bookmark(first_id));
  EXPECT_FALSE(data->delete_playback_bookmark(first_id));
  EXPECT_FALSE(data->delete_playback_bookmark(nullptr));
}

TEST(PlaybackRecordRules, BookmarkPositionsParse) {
  // Numbers are cut to whole seconds and negative ones give 0. Text counts only as a whole
  // integer, with a sign or spaces allowed, so "4.5" gives 0 although the number 65.9 gives 65.
  // Anything else gives 0 as well.
  const std::vector<std::pair<Record, std::int64_t>> cases = {
      {-12, 0},   {nullptr, 0}, {"42", 42}, {" -7 ", 0}, {"+8", 8},           {"4.5", 0},
      {"abc", 0}, {65.9, 65},   {-0.5, 0},  {"", 0},     {Record::array(), 0}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(PlaybackRecordRepository::bookmark_position(value), expected) << value.dump();
  }
}
