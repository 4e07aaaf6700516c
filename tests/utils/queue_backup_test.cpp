// SPDX-License-Identifier: MIT
// The queue backup document: what an export writes, and what an import takes from a file that
// may come from anywhere.
#include "utils/queue_backup.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"

namespace {

using vt::Record;

Record video(const std::string& id, const std::string& title) {
  return Record{{"id", id}, {"title", title}, {"channel", "Chan"}, {"duration", "3:01"}};
}

Record document(Record queue) {
  return Record{{"format", "vellumtide.queue"}, {"format_version", 1}, {"queue", std::move(queue)}};
}

/// The text of the content error `read_queue_backup` fails with; empty when it does not.
std::string refusal(const Record& backup) {
  try {
    (void)vt::read_queue_backup(backup);
  } catch (const vt::Error& error) {
    EXPECT_EQ(error.kind(), vt::ErrorKind::Parse);
    return error.what();
  }
  return {};
}

TEST(QueueBackup, AnExportHoldsTheVideosInOrderAndReadsBack) {
  const std::vector<Record> queue = {
      video("aaaaaaaaaaa", "First &amp; best"),
      Record{{"id", "PLlist"}, {"type", "playlist"}, {"title", "A list"}},
      Record{{"id", "bbbbbbbbbbb"}, {"title", "Typed"}, {"type", "video"}},
      Record{{"id", "ccccccccccc"}, {"title", "Capital"}, {"type", "Video"}},
      Record{{"title", "No id"}},
      video("aaaaaaaaaaa", "First again"),
  };
  const Record backup = vt::build_queue_backup(queue, "2025-03-01T14:05:09.123456");
  std::vector<std::string> keys;
  for (const auto& [key, value] : backup.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "format_version", "app", "app_version", "exported_at",
                                            "queue"}));
  EXPECT_EQ(backup["format"], "vellumtide.queue");
  EXPECT_EQ(backup["format_version"], 1);
  EXPECT_EQ(backup["app"], "Vellumtide");
  EXPECT_EQ(backup["exported_at"], "2025-03-01T14:05:09.123456");
  ASSERT_EQ(backup["queue"].size(), 3u);
  EXPECT_EQ(backup["queue"][0]["title"], "First & best");
  EXPECT_EQ(backup["queue"][1]["id"], "bbbbbbbbbbb");
  EXPECT_EQ(backup["queue"][2]["title"], "First again");

  const vt::QueueBackupItems read = vt::read_queue_backup(backup);
  ASSERT_EQ(read.items.size(), 3u);
  EXPECT_EQ(read.over_limit, 0u);
  EXPECT_EQ(read.items[0]["id"], "aaaaaaaaaaa");
  EXPECT_EQ(read.items[0]["title"], "First & best");
  EXPECT_EQ(read.items[0]["duration"], "3:01");
  EXPECT_EQ(read.items[0]["url"], "https://www.youtube.com/watch?v=aaaaaaaaaaa");
  EXPECT_EQ(read.items[2]["title"], "First again");

  // Nothing but playlists: an empty document, which an import refuses.
  const Record empty = vt::build_queue_backup({Record{{"id", "UCchannel00"}, {"type", "channel"}}}, "now");
  EXPECT_EQ(empty["queue"], Record::array());
  EXPECT_EQ(refusal(empty), vt::QUEUE_BACKUP_EMPTY);
}

TEST(QueueBackup, DocumentsThatAreNoQueueBackupAreRefused) {
  const Record valid_queue = Record::array({video("aaaaaaaaaaa", "A")});
  const struct {
    const char* name;
    Record backup;
    std::string_view error;
  } cases[] = {
      {"a list", Record::array({video("aaaaaaaaaaa", "A")}), vt::QUEUE_BACKUP_INVALID_FORMAT},
      {"no format", Record{{"queue", valid_queue}}, vt::QUEUE_BACKUP_INVALID_FORMAT},
      {"the sessions tag", Record{{"format", "vellumtide.playback_sessions"}, {"queue", valid_queue}},
       vt::QUEUE_BACKUP_INVALID_FORMAT},
      {"a number as tag", Record{{"format", 1}, {"queue", valid_queue}}, vt::QUEUE_BACKUP_INVALID_FORMAT},
      {"no queue", Record{{"format", "vellumtide.queue"}}, vt::QUEUE_BACKUP_INVALID_ITEMS},
      {"a record as queue", document(Record{{"0", video("aaaaaaaaaaa", "A")}}),
       vt::QUEUE_BACKUP_INVALID_ITEMS},
      {"an empty queue", document(Record::array()), vt::QUEUE_BACKUP_EMPTY},
      {"nothing usable",
       document(
           Record::array({"text", Record{{"id", ""}}, Record{{"id", "UCchannel00"}, {"type", "channel"}}})),
       vt::QUEUE_BACKUP_EMPTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.backup), c.error);
  }
  // Any version reads like the first.
  Record later = document(valid_queue);
  later["format_version"] = 2;
  EXPECT_EQ(vt::read_queue_backup(later).items.size(), 1u);
  later.erase("format_version");
  EXPECT_EQ(vt::read_queue_backup(later).items.size(), 1u);
}

// A file may say anything: only the known keys of an item are taken, the id must be a video id,
// the link is the video's own, and every text has a length limit.
TEST(QueueBackup, AHostileItemIsCutDownToAQueueEntry) {
  const Record hostile{{"id", "  dddddddddd1 "},
                       {"title", std::string(2000, 'x')},
                       {"channel", 12},
                       {"duration", std::string(100, '9')},
                       {"thumbnail", "file:///etc/passwd"},
                       {"url", "file:///home/user/.ssh/id_rsa"},
                       {"playlist_item_id", "PLI-owned"},
                       {"owned", true},
                       {"extra", Record{{"nested", Record::array({1, 2, 3})}}}};
  const auto item = vt::queue_item_from_outside(hostile);
  ASSERT_TRUE(item);
  std::vector<std::string> keys;
  for (const auto& [key, value] : item->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "duration", "url"}))
      << "a channel that is no text stays missing";
  EXPECT_EQ((*item)["id"], "dddddddddd1");
  EXPECT_EQ((*item)["title"].get<std::string>().size(), vt::MAX_QUEUE_ITEM_TEXT_CHARACTERS);
  EXPECT_EQ((*item)["duration"].get<std::string>().size(), vt::MAX_QUEUE_ITEM_DURATION_CHARACTERS);
  EXPECT_EQ((*item)["url"], "https://www.youtube.com/watch?v=dddddddddd1");

  Record web = video("eeeeeeeeeee", "Web");
  web["thumbnail"] = "https://i.ytimg.com/vi/eeeeeeeeeee/hq.jpg";
  EXPECT_EQ((*vt::queue_item_from_outside(web))["thumbnail"], "https://i.ytimg.com/vi/eeeeeeeeeee/hq.jpg");
  web["thumbnail"] = "https://i.ytimg.com/" + std::string(3000, 'a');
  EXPECT_FALSE(vt::queue_item_from_outside(web)->contains("thumbnail"));

  // Titles are cut at a character, never inside one.
  const std::string accents(1000, 'x');
  Record wide = video("fffffffffff", std::string(499, 'x') + "é" + accents);
  const std::string title = (*vt::queue_item_from_outside(wide))["title"];
  EXPECT_EQ(title, std::string(499, 'x') + "é");

  for (const Record& bad : {Record{{"id", "short"}}, Record{{"id", "aaaaaaaaaa/"}},
                            Record{{"id", "aaaaaaaaaaa?x=1"}}, Record{{"id", 12345678901}},
                            Record{{"id", "aaaaaaaaaaa"}, {"type", "playlist"}}, Record("aaaaaaaaaaa")}) {
    EXPECT_FALSE(vt::queue_item_from_outside(bad)) << bad.dump();
  }
}

// A title or a channel name could turn the text after it around or carry terminal controls
// into what is shown and spoken: they arrive as clean display text.
TEST(QueueBackup, ImportedTextsLoseTheirControlAndTextDirectionCharacters) {
  Record element = video("ggggggggggg", "Song \u202Ekcart\u202C &#x202E;(live)\x1b[2J\a");
  element["channel"] = "\u2067Channel\u2069\u200F\r\n";
  element["duration"] = "3:01\u200E\x7f";
  const auto item = vt::queue_item_from_outside(element);
  ASSERT_TRUE(item);
  EXPECT_EQ((*item)["title"], "Song kcart (live)");
  EXPECT_EQ((*item)["channel"], "Channel");
  EXPECT_EQ((*item)["duration"], "3:01");

  // Shown on one line; a text of nothing but hidden characters and blanks is no text: the key
  // stays absent, and the queue shows the not-applicable text for it.
  Record lines = video("hhhhhhhhhhh", "First line\nsecond\r\nthird\u2028fourth");
  lines["channel"] = "\a\x1b[2J\u202E \n\t\u2066";
  const auto read = vt::read_queue_backup(document(Record::array({lines})));
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_EQ(read.items[0]["title"], "First line second third fourth");
  EXPECT_FALSE(read.items[0].contains("channel")) << read.items[0].dump();
  Record blank = video("iiiiiiiiiii", " \u202E\u200F\x07 ");
  EXPECT_FALSE(vt::queue_item_from_outside(blank)->contains("title"));
}

TEST(QueueBackup, AHundredThousandItemsBringTheFirstFiveThousand) {
  Record queue = Record::array();
  for (int i = 0; i < 100000; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "v%010d", i);
    queue.push_back(video(id, "Item " + std::to_string(i)));
  }
  const vt::QueueBackupItems read = vt::read_queue_backup(document(std::move(queue)));
  ASSERT_EQ(read.items.size(), vt::MAX_QUEUE_BACKUP_ITEMS);
  EXPECT_EQ(read.over_limit, 100000 - vt::MAX_QUEUE_BACKUP_ITEMS);
  EXPECT_EQ(read.items.front()["id"], "v0000000000");
  EXPECT_EQ(read.items.back()["id"], "v0000004999");
}

}  // namespace
