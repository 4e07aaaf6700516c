// SPDX-License-Identifier: MIT
#include "utils/media_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

// A missing type and a present but unusable one part ways here: a null record or one without the
// key counts as a video, while a type that is null or empty gives UNKNOWN. The text is trimmed but
// matched with its case, so " channel " is a channel and "Playlist" is UNKNOWN.
TEST(MediaType, ReadsTheTypeWithItsDefault) {
  struct Case {
    Record item;
    MediaType expected;
  };
  const std::vector<Case> cases = {
      {Record(nullptr), MediaType::VIDEO},
      {Record::object(), MediaType::VIDEO},
      {Record{{"id", "x"}}, MediaType::VIDEO},
      {Record{{"type", " channel "}}, MediaType::CHANNEL},
      {Record{{"type", "playlist"}}, MediaType::PLAYLIST},
      {Record{{"type", "Playlist"}}, MediaType::UNKNOWN},
      {Record{{"type", ""}}, MediaType::UNKNOWN},
      {Record{{"type", nullptr}}, MediaType::UNKNOWN},
      {Record{{"type", "url"}}, MediaType::URL},
      {Record{{"type", "short"}}, MediaType::UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item.dump());
    EXPECT_EQ(media_type(c.item), c.expected);
  }
  // The second argument stands in for a missing type only and is read like one: "nonsense" gives
  // UNKNOWN, and a null type already in the record is not replaced by "playlist".
  EXPECT_EQ(media_type(Record{{"id", "x"}}, "playlist"), MediaType::PLAYLIST);
  EXPECT_EQ(media_type(Record(nullptr), "nonsense"), MediaType::UNKNOWN);
  EXPECT_EQ(media_type(Record{{"type", nullptr}}, "playlist"), MediaType::UNKNOWN);
}

// The video test follows the same default, so a record without a type, or a null one, passes.
// Playlists and channels alone count as collections here.
TEST(MediaType, VideoAndCollectionTests) {
  EXPECT_TRUE(is_video_item(Record{{"id", "x"}}));
  EXPECT_TRUE(is_video_item(Record(nullptr)));
  EXPECT_FALSE(is_video_item(Record{{"type", "url"}}));
  EXPECT_TRUE(is_collection_media_item(Record{{"type", "playlist"}}));
  EXPECT_TRUE(is_collection_media_item(Record{{"type", "channel"}}));
  EXPECT_FALSE(is_collection_media_item(Record{{"type", "url"}}));
  EXPECT_FALSE(is_collection_media_item(Record{{"type", "unknown"}}));
  EXPECT_FALSE(is_collection_media_item(Record{{"type", "video"}}));
}

// An identity pairs the media type with the trimmed text of the first key that is set. Values such
// as 0, "" and null count as unset and let the next key speak, and a number that is set becomes
// text: 12345 gives "12345". A type alone identifies nothing, but an UNKNOWN type does not prevent
// an identity.
TEST(MediaItemIdentity, KindAndFirstSetKey) {
  struct Case {
    Record item;
    std::optional<MediaItemIdentity> expected;
  };
  const std::vector<Case> cases = {
      {Record(nullptr), std::nullopt},
      {Record::object(), std::nullopt},
      {Record{{"type", "playlist"}}, std::nullopt},
      {Record{{"id", " abc "}}, MediaItemIdentity{MediaType::VIDEO, "abc"}},
      {Record{{"title", "  A title\t"}}, MediaItemIdentity{MediaType::VIDEO, "A title"}},
      // An id of blanks is set: it hides the url, and then gives no identity.
      {Record{{"id", "   "}, {"url", "https://x"}}, std::nullopt},
      {Record{{"id", 0}, {"url", "https://x"}}, MediaItemIdentity{MediaType::VIDEO, "https://x"}},
      {Record{{"id", ""}, {"url", nullptr}, {"title", "T"}}, MediaItemIdentity{MediaType::VIDEO, "T"}},
      {Record{{"id", 12345}}, MediaItemIdentity{MediaType::VIDEO, "12345"}},
      {Record{{"id", "PL1"}, {"type", "playlist"}}, MediaItemIdentity{MediaType::PLAYLIST, "PL1"}},
      // Unicode white space is trimmed too.
      {Record{{"id", "\u00a0abc\u3000"}}, MediaItemIdentity{MediaType::VIDEO, "abc"}},
      {Record{{"id", "x"}, {"type", "Channel"}}, MediaItemIdentity{MediaType::UNKNOWN, "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item.dump());
    EXPECT_EQ(media_item_identity(c.item), c.expected);
  }
}

using Items = std::vector<Record>;

// Gives the raw id, else the title, else "-". Nothing is trimmed, so an expected "a" rather than "
// a" also shows which of two repeats was kept.
std::vector<std::string> ids_of(const std::vector<Record>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.value("id", item.value("title", "-")));
  return out;
}

TEST(DedupeMediaItems, KeepsOnlyNewItemsThatAreNotRepeats) {
  const Record video_a = {{"id", "a"}};
  // The same identity as video_a: " a" trims to "a", and the explicit type equals the default one.
  const Record video_a_typed = {{"id", " a"}, {"type", "video"}};
  const Record playlist_a = {{"id", "a"}, {"type", "playlist"}};
  const Record channel_b = {{"id", "b"}, {"type", "channel"}};
  const Record untitled = {{"type", "video"}};
  const Record titled_1 = {{"title", "Same"}};
  // Repeats titled_1: the trailing blank is trimmed and the description takes no part in the
  // identity.
  const Record titled_2 = {{"title", "Same "}, {"description", "other"}};

  // Within the new items the first of several repeats stays.
  EXPECT_EQ(ids_of(dedupe_media_items(Items{}, Items{video_a, video_a_typed})),
            std::vector<std::string>{"a"});
  // The kind takes part: a playlist with a video's id stays.
  EXPECT_EQ(ids_of(dedupe_media_items(Items{video_a}, Items{playlist_a, video_a_typed})),
            std::vector<std::string>{"a"});
  // The ids alone cannot tell the playlist from the video, both being "a" or its untrimmed form,
  // so the type of the survivor is checked as well.
  EXPECT_EQ(dedupe_media_items(Items{video_a}, Items{playlist_a, video_a_typed})[0]["type"], "playlist");
  // Items without identity always stay.
  EXPECT_EQ(dedupe_media_items(Items{untitled}, Items{untitled, untitled}).size(), 2u);
  EXPECT_EQ(ids_of(dedupe_media_items(Items{}, Items{titled_1, titled_2})), std::vector<std::string>{"Same"});
  // The first list serves for comparison alone: channel b and video a are known from it in another
  // order, and c is what remains.
  EXPECT_EQ(
      ids_of(dedupe_media_items(Items{video_a, channel_b}, Items{channel_b, Record{{"id", "c"}}, video_a})),
      std::vector<std::string>{"c"});
  EXPECT_TRUE(dedupe_media_items(Items{video_a}, Items{}).empty());
}

// Taking the new items over keeps exactly what a copy would keep, in the same order.
TEST(DedupeMediaItems, TakenOverItemsKeepWhatCopiesKeep) {
  const Items existing = {Record{{"id", "a"}}, Record{{"id", "b"}, {"type", "channel"}}};
  // Traced against the existing a and channel b: b goes, c stays, the item without identity stays,
  // a goes, "c " goes as a repeat of c, d stays, and the second item without identity stays. Four
  // remain, in their first order.
  const Items fresh = {Record{{"id", "b"}, {"type", "channel"}},
                       Record{{"id", "c"}},
                       Record{{"type", "video"}},
                       Record{{"id", "a"}},
                       Record{{"id", "c "}},
                       Record{{"id", "d"}},
                       Record{{"type", "video"}}};
  const Items copied = dedupe_media_items(existing, fresh);
  // The move needs a list it may empty, so it gets its own copy; fresh stays whole, and taken is
  // not read again after the call.
  Items taken = fresh;
  const Items moved = dedupe_media_items(existing, std::move(taken));
  EXPECT_EQ(moved, copied);
  EXPECT_EQ(moved.size(), 4u);
  EXPECT_EQ(ids_of(moved), (std::vector<std::string>{"c", "-", "d", "-"}));
}

// The same rules over records that hold arrays. A null record counts as an empty list on either
// side, and the result is an array even when both are null.
TEST(DedupeMediaItems, RecordListsAndNone) {
  EXPECT_EQ(dedupe_media_items(Record(nullptr), Record(nullptr)), Record::array());
  const Record existing = Record::array({Record{{"id", "a"}}});
  const Record fresh = Record::array({Record{{"id", "a"}}, Record{{"id", "b"}}, Record{{"id", "b"}}});
  // The a is dropped because it exists already, the second b because it repeats the first.
  EXPECT_EQ(dedupe_media_items(existing, fresh), Record::array({Record{{"id", "b"}}}));
  EXPECT_EQ(dedupe_media_items(Record(nullptr), fresh),
            Record::array({Record{{"id", "a"}}, Record{{"id", "b"}}}));
}

// The base record carries no type and so counts as a video. Each refusal below changes or removes
// a single field of it, so a failure points at the one condition that did not hold.
TEST(IsOwnedPlaylistVideo, NeedsAnOwnedPlaylistEntry) {
  const Record owned = {{"id", "v"},
                        {"source_collection_type", "playlist"},
                        {"source_collection_owned", true},
                        {"playlist_item_id", "PLI1"}};
  EXPECT_TRUE(is_owned_playlist_video(owned));
  Record owned_text = owned;
  owned_text["source_collection_owned"] = "false";  // a non-empty text is set
  EXPECT_TRUE(is_owned_playlist_video(owned_text));

  // Works on a copy, so one case's change never reaches the next.
  auto with = [&](const char* key, Record value) {
    Record r = owned;
    r[key] = std::move(value);
    return r;
  };
  EXPECT_FALSE(is_owned_playlist_video(with("type", "playlist")));
  EXPECT_FALSE(is_owned_playlist_video(with("source_collection_type", "channel")));
  // Unlike the item's own type, the collection's type is compared untrimmed.
  EXPECT_FALSE(is_owned_playlist_video(with("source_collection_type", " playlist")));
  EXPECT_FALSE(is_owned_playlist_video(with("source_collection_owned", false)));
  EXPECT_FALSE(is_owned_playlist_video(with("playlist_item_id", "")));
  // A missing key is a case apart from a wrong value, which the helper above cannot make.
  Record no_type = owned;
  no_type.erase("source_collection_type");
  EXPECT_FALSE(is_owned_playlist_video(no_type));
  EXPECT_FALSE(is_owned_playlist_video(Record(nullptr)));
}

// A context exists only when the collection's type is exactly "playlist" or "channel"; a null
// record, a missing type, another kind or blanks around the word give none.
TEST(CollectionContextFromItem, BuildsTheKeyValueForm) {
  EXPECT_EQ(collection_context_from_item(Record(nullptr)), std::nullopt);
  EXPECT_EQ(collection_context_from_item(Record{{"id", "v"}}), std::nullopt);
  EXPECT_EQ(collection_context_from_item(Record{{"source_collection_type", "video"}}), std::nullopt);
  EXPECT_EQ(collection_context_from_item(Record{{"source_collection_type", " playlist "}}), std::nullopt);

  const auto playlist = collection_context_from_item(Record{{"source_collection_type", "playlist"},
                                                            {"source_collection_id", "PL1"},
                                                            {"source_collection_title", "  My list "}});
  ASSERT_TRUE(playlist);
  // Comparing the dumped text pins the order of the keys too. The title is trimmed, and "owned" is
  // left out when the item does not set it.
  EXPECT_EQ(playlist->dump(), R"({"type":"playlist","id":"PL1","title":"My list"})");

  const auto owned = collection_context_from_item(Record{
      {"source_collection_type", "channel"}, {"source_collection_owned", 1}, {"source_collection_id", 42}});
  ASSERT_TRUE(owned);
  // The id keeps its JSON type, 42 and not "42", while the 1 for ownership comes out as true. A
  // missing title becomes an empty text.
  EXPECT_EQ(owned->dump(), R"({"type":"channel","id":42,"title":"","owned":true})");

  const auto no_id = collection_context_from_item(Record{{"source_collection_type", "playlist"},
                                                         {"source_collection_owned", false},
                                                         {"source_collection_id", ""}});
  ASSERT_TRUE(no_id);
  // An empty id does not prevent a context, and an ownership of false leaves the key out rather
  // than writing false.
  EXPECT_EQ(no_id->dump(), R"({"type":"playlist","id":"","title":""})");
}

}  // namespace
}  // namespace vt

// Trimming comes before the checks and covers Unicode white space. "UC12345678" has ten characters
// and passes, "UC123" has five and does not, and a lower-case prefix is refused. Null and the
// number 0 give no id.
TEST(YoutubeChannelId, TakesTrimmedUcIdsOfTenOrMoreCharacters) {
  const std::vector<std::pair<vt::Record, std::optional<std::string>>> cases = {
      {"UC12345678", "UC12345678"},
      {"  UC12345678 ", "UC12345678"},
      {"\u00a0UC12345678\u3000", "UC12345678"},
      {"UC123", std::nullopt},
      {"uc12345678", std::nullopt},
      {0, std::nullopt},
      {nullptr, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(vt::youtube_channel_id(value), expected) << value.dump();
}
