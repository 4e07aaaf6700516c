// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/translations.h"
#include "persistence_test_support.h"

using namespace vt::persistence;
using vt::Record;

namespace {

struct FavoritesTest : ::testing::Test, vt::test::DatabaseFixture {
  // Gives a null record when the id is not stored, so a comparison with expected fields fails
  // instead of reading another row.
  Record stored(const std::string& id) {
    for (const auto& item : data->get_all_favorites()) {
      if (item["id"] == id) return item;
    }
    return nullptr;
  }
};

}  // namespace

TEST_F(FavoritesTest, FieldsComeFromTheFirstUsableAlternativeKey) {
  // Blank text, "N/A", "n/a" and "" count as missing, so the next key is tried: name, uploader,
  // duration_seconds and thumb supply the values. Ids are trimmed, and 90 seconds become 01:30.
  ASSERT_TRUE(data->add_favorite(Record{{"video_id", " v1 "},
                                        {"title", "   "},
                                        {"name", "From name"},
                                        {"channel", "N/A"},
                                        {"uploader", "Uploader"},
                                        {"channelId", " UC12345678 "},
                                        {"duration", "n/a"},
                                        {"duration_seconds", 90},
                                        {"thumbnail", ""},
                                        {"thumb", "t.jpg"},
                                        {"view_count_formatted", "ignored"}}));
  // Comparing the whole record also shows that view_count_formatted is not carried over. The time
  // of adding varies between runs, so it is compared with itself.
  EXPECT_EQ(stored("v1"), (Record{{"id", "v1"},
                                  {"title", "From name"},
                                  {"channel", "Uploader"},
                                  {"channel_id", "UC12345678"},
                                  {"thumbnail", "t.jpg"},
                                  {"duration", "01:30"},
                                  {"type", "video"},
                                  {"added_at_iso", stored("v1")["added_at_iso"]}}));
  // The lookup does not trim as adding does: the row is stored under "v1", so the padded id is not
  // found.
  EXPECT_FALSE(data->is_favorite(" v1 "));
  // With no better alternative the title "unknown" is kept, which is enough to be accepted, while
  // the channel id "UC123" is stored as null.
  ASSERT_TRUE(data->add_favorite(Record{{"id", "v2"}, {"title", "unknown"}, {"channel_id", "UC123"}}));
  const Record v2 = stored("v2");
  EXPECT_EQ(v2["title"], "unknown");
  EXPECT_EQ(v2["channel"], vt::_("not_applicable"));
  EXPECT_EQ(v2["duration"], vt::_("not_applicable"));
  EXPECT_TRUE(v2["channel_id"].is_null());
  EXPECT_TRUE(v2["thumbnail"].is_null());
  // A title and an id are both required; either one missing refuses the record and leaves the
  // count at 2.
  EXPECT_FALSE(data->add_favorite(Record{{"id", "v3"}}));
  EXPECT_FALSE(data->add_favorite(Record{{"title", "No id"}}));
  EXPECT_EQ(count("favorites"), 2);
}

TEST(FavoriteRepositoryRules, DurationsAndChannelIdsNormalise) {
  // Hours appear only when needed and are not padded: 3725 is 1 h, 2 min and 5 s, and 360000 /
  // 3600 gives 100 hours. Fractions are cut off, digits without a unit after PT are ignored, true
  // counts as 1, and text in no known form, such as "pt1m", passes unchanged.
  const std::vector<std::pair<Record, std::optional<std::string>>> durations = {
      {65, "01:05"},           {3725, "1:02:05"},       {0, "00:00"},         {-5, std::nullopt},
      {65.9, "01:05"},         {"PT1H2M3S", "1:02:03"}, {"PT45.9S", "00:45"}, {"PT", "00:00"},
      {"PT5M3", "05:00"},      {"125", "02:05"},        {"3:45", "3:45"},     {" N/A ", std::nullopt},
      {nullptr, std::nullopt}, {"360000", "100:00:00"}, {"pt1m", "pt1m"},     {true, "00:01"}};
  for (const auto& [value, expected] : durations) {
    EXPECT_EQ(FavoriteRepository::duration(value), expected) << value.dump();
  }
  for (const Record& p : {Record(nullptr), Record(" "), Record("N/A"), Record("nA"), Record("None"),
                          Record("UNKNOWN"), Record(vt::_("not_applicable"))}) {
    EXPECT_TRUE(FavoriteRepository::is_placeholder(p)) << p.dump();
  }
  // Zero is a real value, not a gap, which agrees with a duration of 0 giving "00:00" above.
  EXPECT_FALSE(FavoriteRepository::is_placeholder(0));
  EXPECT_FALSE(FavoriteRepository::is_placeholder("Real"));
}

TEST_F(FavoritesTest, AddingAgainFillsOnlyGapsAndKeepsTheOrder) {
  ASSERT_TRUE(data->add_favorite(
      Record{{"id", "v1"}, {"title", "unknown"}, {"channel", "Kept"}, {"channel_id", "UCoriginal01"}}));
  ASSERT_TRUE(data->add_favorite(Record{{"id", "v2"}, {"title", "Second"}}));
  const Record first = stored("v1");
  // The stored "unknown" title and the missing duration and thumbnail are gaps and get filled, 61
  // seconds as 01:01. The channel is already known and stays; the channel id stays because none is
  // given here.
  ASSERT_TRUE(data->add_favorite(Record{{"id", "v1"},
                                        {"title", "Real title"},
                                        {"channel", "Other"},
                                        {"duration", 61},
                                        {"thumbnail", "new.jpg"}}));
  Record merged = stored("v1");
  EXPECT_EQ(merged["title"], "Real title");
  EXPECT_EQ(merged["channel"], "Kept");
  EXPECT_EQ(merged["duration"], "01:01");
  EXPECT_EQ(merged["thumbnail"], "new.jpg");
  EXPECT_EQ(merged["channel_id"], "UCoriginal01");
  EXPECT_EQ(merged["added_at_iso"], first["added_at_iso"]);
  // The channel id is the exception to filling only gaps: a usable new one replaces the stored
  // one, while title, thumbnail and duration keep their first real values.
  ASSERT_TRUE(data->add_favorite(Record{{"id", "v1"},
                                        {"title", "Ignored"},
                                        {"thumbnail", "other.jpg"},
                                        {"duration", 5},
                                        {"channel_id", "UCreplaced01"}}));
  merged = stored("v1");
  EXPECT_EQ(merged["title"], "Real title");
  EXPECT_EQ(merged["thumbnail"], "new.jpg");
  EXPECT_EQ(merged["duration"], "01:01");
  EXPECT_EQ(merged["channel_id"], "UCreplaced01");
  const auto all = data->get_all_favorites();
  ASSERT_EQ(all.size(), 2u);
  // The newest addition is listed first, and adding v1 again neither changes its time nor moves it
  // ahead of v2.
  EXPECT_EQ(all[0]["id"], "v2");
}

TEST_F(FavoritesTest, ToggleAddsRemovesAndSpeaksTheOutcome) {
  std::vector<std::string> spoken;
  auto speak = [&](const std::string& text) { spoken.push_back(text); };
  // Toggling looks for "id" alone, although add_favorite() also accepts "video_id", so this record
  // is reported as having no id.
  EXPECT_FALSE(data->toggle_favorite(Record{{"video_id", "v1"}, {"name", "N"}}, speak));
  // True means the item is a favorite afterwards; removal and both kinds of failure return false,
  // so only the spoken text tells them apart.
  EXPECT_TRUE(data->toggle_favorite(Record{{"id", "v1"}, {"title", "Song &amp; Dance"}}, speak));
  // The removal message takes its title from the record passed in, "Song", not from the stored
  // "Song & Dance".
  EXPECT_FALSE(data->toggle_favorite(Record{{"id", "v1"}, {"title", "Song"}}, speak));
  EXPECT_FALSE(data->toggle_favorite(Record{{"id", "v2"}}, speak));
  // The speak callback may be left out; this call fails like the one before and adds no fifth
  // message.
  EXPECT_FALSE(data->toggle_favorite(Record{{"id", "v2"}}));
  EXPECT_EQ(spoken, (std::vector<std::string>{vt::_("fav_missing_id"),
                                              vt::_("fav_added", {{"title", "Song & Dance"}}),
                                              vt::_("fav_removed", {{"title", "Song"}}),
                                              vt::_("fav_add_failed", {{"title", vt::_("unknown_video")}})}));
  EXPECT_FALSE(data->remove_favorite("nothing"));
  EXPECT_EQ(count("favorites"), 0);
}
