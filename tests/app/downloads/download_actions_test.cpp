// SPDX-License-Identifier: MIT
// What a row becomes when it is downloaded or queued: the id, the cleaned title with its
// fallback, the type, the address, whether the file check applies, and whether there is
// anything to act on.
#include "app/downloads/download_actions.h"

#include <gtest/gtest.h>

namespace {

using vt::Record;
using vt::app::resolve_download_target;
using vt::app::resolve_queue_target;

TEST(DownloadTargets, EachRowResolvesToItsAddressTitleAndType) {
  // One row and what it must resolve to. `ok` says whether there is anything to download; the
  // other fields are checked even when it is false, since they are filled in all the same.
  struct Case {
    std::string name;
    Record item;
    bool ok;
    std::string title, type, url;
    bool check_file;
  };
  // A missing type counts as a video. An address in the row wins over one built from the id, but
  // it cannot replace the id: the "no id" row keeps its address and is still not ok. The fallback
  // title serves a missing title or one of none, while an empty text is kept as it is.
  const std::vector<Case> cases = {
      {"a video by id",
       {{"id", "abcdefghijk"}},
       true,
       "FALLBACK",
       "video",
       "https://www.youtube.com/watch?v=abcdefghijk",
       true},
      {"a playlist",
       {{"id", "PL123"}, {"type", "playlist"}, {"title", "Mix"}},
       true,
       "Mix",
       "playlist",
       "https://www.youtube.com/playlist?list=PL123",
       false},
      {"a channel",
       {{"id", "UC123"}, {"type", "channel"}, {"title", "Otters"}},
       true,
       "Otters",
       "channel",
       "https://www.youtube.com/channel/UC123",
       false},
      {"its own address wins",
       {{"id", "x1"}, {"type", "playlist"}, {"url", "https://example.com/v"}},
       true,
       "FALLBACK",
       "playlist",
       "https://example.com/v",
       false},
      {"a type with no address",
       {{"id", "x1"}, {"type", "unknown"}, {"title", "Odd"}},
       false,
       "Odd",
       "unknown",
       "",
       false},
      {"no id",
       {{"type", "video"}, {"title", "T"}, {"url", "https://example.com/v"}},
       false,
       "T",
       "video",
       "https://example.com/v",
       true},
      {"an empty id", {{"id", ""}, {"title", "T"}}, false, "T", "video", "", true},
      {"a reference in the title",
       {{"id", "v2"}, {"title", "Tom &amp; Jerry"}},
       true,
       "Tom & Jerry",
       "video",
       "https://www.youtube.com/watch?v=v2",
       true},
      {"an empty title stays empty",
       {{"id", "v3"}, {"title", ""}},
       true,
       "",
       "video",
       "https://www.youtube.com/watch?v=v3",
       true},
      {"a title of none falls back",
       {{"id", "v4"}, {"title", nullptr}},
       true,
       "FALLBACK",
       "video",
       "https://www.youtube.com/watch?v=v4",
       true},
  };
  // The file check follows the type alone: it is true for videos, even those without an id, and
  // false for playlists, channels and the unknown type.
  for (const Case& c : cases) {
    const Record before = c.item;
    const auto target = resolve_download_target(c.item, "FALLBACK");
    EXPECT_EQ(target.ok(), c.ok) << c.name;
    EXPECT_EQ(target.title, c.title) << c.name;
    EXPECT_EQ(target.item_type, c.type) << c.name;
    EXPECT_EQ(target.url, c.url) << c.name;
    EXPECT_EQ(target.should_check_duplicate_file(), c.check_file) << c.name;
    EXPECT_EQ(c.item, before) << c.name << ": the row is not changed";
  }
}

TEST(QueueTargets, FallbacksApplyOnlyToWhatIsAbsent) {
  // Each field is present, so none of the three fallbacks may show. The title's "&amp;" is decoded
  // to "&" here just as for a download.
  const auto full = resolve_queue_target(
      Record{{"id", "v1"}, {"title", "A &amp; B"}, {"channel", "C"}, {"duration", "3:00"}}, "T?", "C?", "D?");
  EXPECT_TRUE(full.ok());
  EXPECT_EQ(full.title, "A & B");
  EXPECT_EQ(full.channel, "C");
  EXPECT_EQ(full.duration, "3:00");
  // The row has no id, so it is not ok, yet its title and channel still receive their fallbacks.
  const auto bare = resolve_queue_target(Record{{"duration", nullptr}}, "T?", "C?", "D?");
  EXPECT_FALSE(bare.ok());
  EXPECT_EQ(bare.title, "T?");
  EXPECT_EQ(bare.channel, "C?");
  EXPECT_EQ(bare.duration, "") << "a duration of none is no text, not the fallback";
  // With the duration key missing altogether the fallback does apply, in contrast to the present
  // but null duration above, which gives an empty text.
  EXPECT_EQ(resolve_queue_target(Record::object(), "T?", "C?", "D?").duration, "D?");
}

}  // namespace
