// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "core/translations.h"
#include "persistence_test_support.h"
#include "support/printed_lines.h"

using namespace vt::persistence;
using vt::Record;

namespace {

// Runs search and playback history calls against a fresh database and checks them through the data
// manager or a separate connection. GoogleTest builds a new fixture for each test, so rows, clock
// and writer thread are not shared. A last argument of `false` makes the write on the calling
// thread, so the next line can read it; without it the write is queued for the writer thread, and
// tests call `shutdown()` to drain the queue before they read. Holding the clock parks the writer
// at its next time read, which lets a test line up queued writes in a known order.
struct HistoryTest : ::testing::Test, vt::test::DatabaseFixture {
  // Answers -1 when the video has no row. Stored positions can be negative (an add with -3.7
  // stores -3), but no test here stores -1, so the value can stand for a missing row.
  std::int64_t position_of(const std::string& video_id) {
    for (const auto& item : data->get_playback_history()) {
      if (item["id"] == video_id) return item["last_position_seconds"].get<std::int64_t>();
    }
    return -1;
  }
  std::vector<std::string> ids(const std::vector<Record>& items, const char* key = "id") {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item[key].get<std::string>());
    return out;
  }
};

}  // namespace

TEST_F(HistoryTest, SearchesReplaceTheirEntryAndKeepTheNewestHundred) {
  data->add_search_query("cats", "videos", false);
  data->add_search_query("cats", "playlists", false);
  data->add_search_query("Cats", "videos", false);
  data->add_search_query("cats", "videos", false, "Label");
  auto entries = data->get_search_history();
  // Four adds leave three rows: the labelled "cats"/"videos" replaces the first add, because query
  // and type both match. Another type or another letter case ("Cats") is an entry of its own.
  ASSERT_EQ(entries.size(), 3u);
  // The timestamp is copied from the result itself, so the comparison pins every other field and
  // also fails if an entry gains or loses a key.
  EXPECT_EQ(entries[0], (Record{{"query", "cats"},
                                {"type", "videos"},
                                {"timestamp", entries[0]["timestamp"]},
                                {"display_label", "Label"}}));
  // Repeating the search without a label drops the stored label and moves it up with a new id.
  data->add_search_query("cats", "playlists", false);
  EXPECT_EQ(data->get_search_history()[0]["type"], "playlists");

  // Starts from an empty table so the bound is met exactly: 99 seeded rows (q0 to q98) plus q99
  // make 100, and q100 makes 101, which pushes out q0 and leaves q1 as the oldest.
  data->clear_search_history();
  seed_searches(99);
  data->add_search_query("q99", "videos", false);
  EXPECT_EQ(count("search_history"), 100);  // nothing trimmed at the bound
  data->add_search_query("q100", "videos", false);
  entries = data->get_search_history();
  ASSERT_EQ(entries.size(), 100u);
  EXPECT_EQ(entries.front()["query"], "q100");
  EXPECT_EQ(entries.back()["query"], "q1");
}

TEST_F(HistoryTest, SearchTextIsDecodedAndAbsentValuesFollowTheRules) {
  vt::test::capture_printed_lines();
  data->add_search_query("Tom &amp; Jerry", "videos", false);
  data->add_search_query(std::nullopt, "videos", false);
  data->add_search_query("no type", std::nullopt, false);
  const std::string out = vt::test::take_printed_lines();
  // The whole output is compared, so this also shows that the absent query printed nothing: it is
  // stored as empty text, while an absent type breaks the NOT NULL rule, is reported and leaves no
  // row. The call itself does not throw.
  EXPECT_EQ(
      out,
      "DataManager: Error adding search query: NOT NULL constraint failed: search_history.search_type\n");
  const auto entries = data->get_search_history();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["query"], "");
  EXPECT_EQ(entries[1]["query"], "Tom & Jerry");
}

TEST_F(HistoryTest, LabelsComeFromTheCallOrFromPlaybackTitles) {
  const std::string link = "https://www.youtube.com/watch?v=abcDEF12345";
  // The title must be in the playback history for the link to get a label. Its `&#38;` is decoded,
  // so the label reads "Song & Dance".
  data->add_playback_item("abcDEF12345", "Song &#38; Dance", "Chan", 0, false);
  data->add_search_query(link, "auto", false);
  data->add_search_query("abcDEF12345", "videos", false);
  data->add_search_query("other", "videos", false);
  data->update_search_display_label("other", "videos", "", false);     // refused: empty label
  data->update_search_display_label("missing", "videos", "X", false);  // no entry: nothing made
  data->update_search_display_label("other", "videos", "Given", false);
  // Newest first: "other", then the bare id, then the link. A size of three also shows that the
  // update for "missing" created no entry.
  auto entries = data->get_search_history();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["display_label"], "Given");
  EXPECT_EQ(entries[1]["display_label"], "");  // a bare id is no link
  EXPECT_EQ(entries[2]["display_label"], "Song & Dance");
  // The link's label is looked up in the playback history on reading, not stored with the search,
  // so it turns empty once the playback rows are gone.
  data->clear_playback_history();
  EXPECT_EQ(data->get_search_history()[2]["display_label"], "");
  data->clear_search_history();
  EXPECT_TRUE(data->get_search_history().empty());
}

TEST_F(HistoryTest, PlaybackUpsertKeepsOneRowAndCoalescesChannelIds) {
  // The position is cut to whole seconds (42.9 gives 42) and the channel id loses its surrounding
  // spaces.
  data->add_playback_item("v1", "First", "Chan", 42.9, false, "  UCchannel01  ");
  auto items = data->get_playback_history();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (Record{{"id", "v1"},
                              {"title", "First"},
                              {"channel", "Chan"},
                              {"channel_id", "UCchannel01"},
                              {"played_at_iso", items[0]["played_at_iso"]},
                              {"type", "video"},
                              {"last_position_seconds", 42}}));
  // An absent, an empty and a blank channel id all mean "not known" and must not erase the stored
  // one. The title, channel and position have no such protection: each add overwrites them.
  for (const std::optional<std::string>& absent :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"   "}}) {
    data->add_playback_item("v1", "Renamed", std::nullopt, std::nullopt, false, absent);
    items = data->get_playback_history();
    EXPECT_EQ(items[0]["channel_id"], "UCchannel01");
    EXPECT_EQ(items[0]["title"], "Renamed");
    EXPECT_EQ(items[0]["channel"], vt::_("not_applicable"));
    EXPECT_EQ(items[0]["last_position_seconds"], 0);  // an add without a position resets it
  }
  // A real channel id does replace the stored one. An absent title becomes the "unknown video"
  // text, whereas an empty channel stays empty, unlike the absent channel above. The cut goes
  // toward zero, so -3.7 gives -3, not -4.
  data->add_playback_item("v1", std::nullopt, "", -3.7, false, "UCreplacement");
  items = data->get_playback_history();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["channel_id"], "UCreplacement");
  EXPECT_EQ(items[0]["title"], vt::_("unknown_video"));
  EXPECT_EQ(items[0]["channel"], "");
  EXPECT_EQ(items[0]["last_position_seconds"], -3);
  data->add_playback_item("v2", "Blank id", "C", 0, false, "  ");
  // A new row has no earlier channel id to fall back on, so the blank one reads back as null.
  EXPECT_TRUE(data->get_playback_history()[0]["channel_id"].is_null());
}

TEST_F(HistoryTest, PlaybackKeepsTheTwoHundredMostRecentlyPlayed) {
  // Seeds v0 to v199, which fills the table to its bound. Playing v5 again only moves it up; "new"
  // is row 201 and forces one row out.
  seed_playback(200);
  data->add_playback_item("v5", "again", "C", 0, false);  // already present: nothing trimmed
  EXPECT_EQ(count("playback_history"), 200);
  data->add_playback_item("new", "T", "C", 0, false);
  auto items = data->get_playback_history();
  ASSERT_EQ(items.size(), 200u);
  EXPECT_EQ(items.front()["id"], "new");
  EXPECT_EQ(items[1]["id"], "v5");
  EXPECT_EQ(items.back()["id"], "v1");  // v0, the oldest, made room
}

TEST_F(HistoryTest, AfterTheClockIsSetBackTheNewRowIsTheOneTrimmed) {
  seed_playback(200);
  // The seeded rows carry times from about 1700000000 seconds on, so the added row sorts as the
  // oldest of 201. Trimming goes by the played time and not by the order of insertion, so the row
  // just written is the one removed.
  clock->set_seconds(1000000000);  // years earlier
  data->add_playback_item("late", "T", "C", 0, false);
  const auto items = data->get_playback_history();
  EXPECT_EQ(items.size(), 200u);
  for (const auto& item : items) EXPECT_NE(item["id"], "late");
}

TEST_F(HistoryTest, PositionUpdatesTouchOnlyExistingRowsAndEmptyIdsAreIgnored) {
  data->add_playback_item("v1", "T", "C", 5, false);
  data->update_playback_position("v1", 12.9, false);
  EXPECT_EQ(position_of("v1"), 12);
  data->update_playback_position("ghost", 30, false);
  data->update_playback_position("", 30, false);
  data->update_playback_position("", 30);
  // The last update above was queued, so the queue has to be drained before counting. The count of
  // 1 shows that neither "ghost" nor an empty id made a row, in either way of writing.
  data->shutdown();
  EXPECT_EQ(count("playback_history"), 1);
}

TEST_F(HistoryTest, QueuedPositionsCoalesceToTheNewest) {
  data->add_playback_item("v1", "T", "C", 0, false);
  // The clock must be held before the search is queued, or the writer could read the time and
  // finish before it is parked.
  clock->hold();
  data->add_search_query("park the writer", "videos");
  // Positions are sent only once the writer is known to be stuck. Otherwise it could write each
  // one as it arrives, and nothing would be waiting to be coalesced.
  ASSERT_TRUE(clock->wait_until_parked());
  data->update_playback_position("v1", 10);
  data->update_playback_position("v1", 20);
  data->update_playback_position("v1", 30.5);
  clock->release();
  data->shutdown();
  EXPECT_EQ(position_of("v1"), 30);
}

// A position submitted after an add must win over the add's own position, even while an older
// flush for the same video is still queued ahead of the add.
TEST_F(HistoryTest, APositionAfterAnAddWinsOverTheAddsPosition) {
  data->add_playback_item("v1", "T", "C", 0, false);
  clock->hold();
  data->add_search_query("park the writer", "videos");
  ASSERT_TRUE(clock->wait_until_parked());
  data->update_playback_position("v1", 50);     // flush queued
  data->add_playback_item("v1", "T", "C", 10);  // add queued behind it
  // This must get a flush behind the add. If 70 were only handed to the flush already queued, the
  // writer would store 70 first and the add would then put 10 over it.
  data->update_playback_position("v1", 70);     // newest
  clock->release();
  data->shutdown();
  EXPECT_EQ(position_of("v1"), 70);
}

TEST_F(HistoryTest, ShutdownDrainsQueuedWritesAndLaterQueuedWritesAreDropped) {
  clock->hold();
  data->add_search_query("first", "videos");
  ASSERT_TRUE(clock->wait_until_parked());
  for (int i = 0; i < 20; ++i) data->add_playback_item("v" + std::to_string(i), "T", "C", i);
  // Releases the writer from a second thread because this one is about to block in `shutdown()`.
  // The delay makes it likely that shutdown begins while the 20 adds still wait behind the parked
  // search.
  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    clock->release();
  });
  data->shutdown();
  // A thread object that is still joinable when destroyed ends the program, so the join comes
  // before the checks.
  releaser.join();
  EXPECT_EQ(count("playback_history"), 20);
  EXPECT_EQ(count("search_history"), 1);
  // After shutdown, queued writes are dropped without an exception and a second shutdown returns
  // normally, so both counts stay put. Writes on the calling thread do not need the writer and
  // still succeed, which takes the search count from 1 to 2.
  data->add_search_query("late", "videos");
  data->add_playback_item("late", "T", "C");
  data->update_playback_position("v1", 99);
  data->shutdown();
  EXPECT_EQ(count("search_history"), 1);
  EXPECT_EQ(count("playback_history"), 20);
  data->add_search_query("sync still works", "videos", false);
  EXPECT_EQ(count("search_history"), 2);
}

TEST_F(HistoryTest, ADamagedFileGivesDiagnosticsAndEmptyResults) {
  data->add_playback_item("v1", "T", "C", 0, false);
  data->add_search_query("q", "videos", false);
  // Rows are stored first, so the empty results below come from the failure and not from empty
  // tables. The damage covers the first 100 bytes, the length of the SQLite file header, without
  // which SQLite refuses the file.
  damage_file();
  vt::test::capture_printed_lines();
  EXPECT_TRUE(data->get_playback_history().empty());
  EXPECT_TRUE(data->get_search_history().empty());
  data->add_playback_item("v2", "T", "C", 0, false);
  data->update_playback_position("v1", 3, false);
  const std::string out = vt::test::take_printed_lines();
  EXPECT_NE(out.find("DataManager: Error loading playback history: file is not a database"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("DataManager: Error loading search history: file is not a database"), std::string::npos)
      << out;
  EXPECT_NE(out.find("DataManager: Error adding/updating playback item: file is not a database"),
            std::string::npos);
  EXPECT_NE(out.find("DataManager: Error updating playback position: file is not a database"),
            std::string::npos);
}

// The History page removes one entry as it lists it: a query is matched as shown (decoded once
// more than stored), only in its own search type, and a video by its id.
TEST_F(HistoryTest, OneEntryIsRemovedAsTheHistoryListsIt) {
  data->add_search_query("Tom &amp;amp; Jerry", "videos", false);  // stored "Tom &amp; Jerry"
  data->add_search_query("Tom &amp;amp; Jerry", "playlists", false);
  data->add_search_query("cats", "videos", false);
  // Entries are listed newest first, so the last one is the "videos" search added first. Text goes
  // from `&amp;amp;` to `&amp;` when stored and to `&` when listed; the delete is given that last
  // form.
  const std::string shown = data->get_search_history().back()["query"];
  ASSERT_EQ(shown, "Tom & Jerry");
  EXPECT_TRUE(data->delete_search_history_entry(shown, "videos"));
  // The "playlists" entry still shows the same text, so a false answer here proves that the type
  // takes part in the match.
  EXPECT_FALSE(data->delete_search_history_entry(shown, "videos"));
  EXPECT_FALSE(data->delete_search_history_entry("dogs", "videos"));
  std::vector<std::pair<std::string, std::string>> left;
  for (const auto& entry : data->get_search_history()) left.emplace_back(entry["query"], entry["type"]);
  EXPECT_EQ(left,
            (std::vector<std::pair<std::string, std::string>>{{"cats", "videos"}, {shown, "playlists"}}));

  data->add_playback_item("v1", "One", "C", 30, false);
  data->add_playback_item("v2", "Two", "C", 0, false);
  EXPECT_TRUE(data->delete_playback_history_item("v1"));
  EXPECT_FALSE(data->delete_playback_history_item("v1"));
  EXPECT_EQ(ids(data->get_playback_history()), std::vector<std::string>{"v2"});
  // A position still queued for the removed video does not bring its row back.
  data->update_playback_position("v1", 99);
  // Waits for the queued position to be handled; counting earlier could pass before the writer had
  // a chance to act.
  data->shutdown();
  EXPECT_EQ(count("playback_history"), 1);
}

// The History and Favorites pages say when the database fails, so their reads, removals and
// clearing let the failure reach them instead of answering with an empty list.
TEST_F(HistoryTest, ThePagesReadsAndClearingFailLoudlyOnADamagedFile) {
  data->add_playback_item("v1", "T", "C", 0, false);
  data->add_search_query("q", "videos", false);
  // Shows that both reads work and find a row while the file is intact, so the exceptions below
  // are due to the damage.
  ASSERT_EQ(data->load_search_history().size(), 1u);
  ASSERT_EQ(data->load_playback_history().size(), 1u);
  damage_file();
  vt::test::capture_printed_lines();
  EXPECT_THROW((void)data->load_search_history(), DatabaseError);
  EXPECT_THROW((void)data->load_playback_history(), DatabaseError);
  EXPECT_THROW((void)data->get_all_favorites(), DatabaseError);
  EXPECT_THROW(data->clear_search_history(), DatabaseError);
  EXPECT_THROW(data->clear_playback_history(), DatabaseError);
  // A removal does not throw: it answers false, the same as for an entry that does not exist. The
  // printed line is what tells a database failure from a missing entry.
  EXPECT_FALSE(data->delete_search_history_entry("q", "videos"));
  EXPECT_FALSE(data->delete_playback_history_item("v1"));
  const std::string out = vt::test::take_printed_lines();
  EXPECT_NE(out.find("DataManager: Error removing search history entry: file is not a database"),
            std::string::npos)
      << out;
}

// Not-a-number and the infinities are no position: the call fails and nothing is written,
// instead of resetting the resume point to 0 or storing the largest integer.
TEST_F(HistoryTest, NonFinitePositionsFailAndWriteNothing) {
  data->add_playback_item("v1", "T", "C", 25, false);
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    // The three calls with a changed or queued position differ in where they fail: a position
    // update throws to the caller in both modes, while an add throws only when made on the calling
    // thread.
    EXPECT_THROW(data->update_playback_position("v1", bad, false), vt::Error);
    EXPECT_THROW(data->update_playback_position("v1", bad), vt::Error);  // queued: fails here, queues nothing
    EXPECT_THROW(data->add_playback_item("v1", "T2", "C", bad, false), vt::Error);
    data->add_playback_item("v2", "T", "C", bad);  // queued: the writer logs the failure
  }
  // The queued v2 adds must have been tried before the checks. The title is still "T", so the
  // failed add of "T2" changed no column, and -1 means that v2 never got a row.
  data->shutdown();
  EXPECT_EQ(position_of("v1"), 25);
  EXPECT_EQ(data->get_playback_history().front()["title"], "T");
  EXPECT_EQ(position_of("v2"), -1);
}

// A pending position is retired only by an add that is accepted: an add refused after
// shutdown leaves it to be written.
TEST_F(HistoryTest, AnAddRefusedAfterShutdownKeepsThePendingPosition) {
  data->add_playback_item("v1", "T", "C", 0, false);
  clock->hold();
  data->add_search_query("park the writer", "videos");
  ASSERT_TRUE(clock->wait_until_parked());
  data->update_playback_position("v1", 42);  // flush queued behind the parked write
  data->shutdown();                          // times out: the writer is parked; new writes are refused
  // Had this refused add discarded the waiting 42, the row would end at the 0 it started with; had
  // it been accepted, at 5.
  data->add_playback_item("v1", "T", "C", 5);
  clock->release();
  // The second call lets the released writer finish its queue, which the first one could not wait
  // for.
  data->shutdown();
  EXPECT_EQ(position_of("v1"), 42);
}

// The same for a synchronous add that fails in the database.
TEST_F(HistoryTest, ASynchronousAddThatFailsKeepsThePendingPosition) {
  data->add_playback_item("v1", "T", "C", 0, false);
  // Created after v1 has its row, since it would refuse that insert too. A trigger lives in the
  // database schema, so it also acts on the data manager's own connection. It stops inserts only,
  // which leaves the position flush, an update, free to succeed.
  open().execute(
      "CREATE TRIGGER refuse_v1 BEFORE INSERT ON playback_history WHEN NEW.video_id = 'v1' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  // The add below reads the time on this thread while the writer is parked. A plain `hold()` would
  // stop this thread too, until the clock's 10 second limit; here the first reader parks and later
  // ones pass.
  clock->hold_first_reader();
  data->add_search_query("park the writer", "videos");
  ASSERT_TRUE(clock->wait_until_parked());
  data->update_playback_position("v1", 42);
  vt::test::capture_printed_lines();
  data->add_playback_item("v1", "T", "C", 5, false);
  const std::string out = vt::test::take_printed_lines();
  EXPECT_NE(out.find("DataManager: Error adding/updating playback item: refused by the test"),
            std::string::npos)
      << out;
  clock->release();
  data->shutdown();
  EXPECT_EQ(position_of("v1"), 42);
}
