// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/translations.h"
#include "persistence_test_support.h"

using namespace vt::persistence;
using vt::Record;

namespace {
// Checks how saved playlists, channel subscriptions, favorites, playback history and bookmarks
// clean their input and fill gaps. The tests write records through data and read them back, so
// they see the stored result of trimming, entity decoding and defaults. Writes trim the ids they
// are given, while lookups and removals compare them unchanged.
struct LibraryTest : ::testing::Test, vt::test::DatabaseFixture {};
}  // namespace

TEST_F(LibraryTest, SavedPlaylistsPickIdsAndFillDefaults) {
  EXPECT_FALSE(data->add_saved_playlist(Record{{"title", "No id"}}));
  // A blank id is refused although playlist_id is set. Only an empty id, as in the next accepted
  // record, falls back to playlist_id.
  EXPECT_FALSE(data->add_saved_playlist(Record{{"id", "  "}, {"playlist_id", "PL1"}, {"title", "Blank id"}}));
  EXPECT_FALSE(data->add_saved_playlist(Record{{"id", "PL1"}, {"title", "  "}}));
  // The title is encoded twice, and "&amp;amp;" has to come out as a plain "&".
  ASSERT_TRUE(
      data->add_saved_playlist(Record{{"id", ""}, {"playlist_id", "PL1"}, {"title", "Mix &amp;amp; more"}}));
  // An empty channel counts as given and stays empty; only an absent one gets the default text. An
  // empty thumbnail does fall back to thumbnail_url.
  ASSERT_TRUE(data->add_saved_playlist(Record{
      {"id", "PL2"}, {"title", "Two"}, {"channel", ""}, {"thumbnail", ""}, {"thumbnail_url", "t.jpg"}}));
  auto list = data->get_saved_playlists();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "PL2");
  EXPECT_EQ(list[0]["channel"], "");
  EXPECT_EQ(list[0]["thumbnail"], "t.jpg");
  EXPECT_EQ(list[1]["title"], "Mix & more");
  EXPECT_EQ(list[1]["channel"], vt::_("not_applicable"));
  EXPECT_EQ(list[1]["item_count_formatted"], vt::_("not_applicable"));
  EXPECT_EQ(list[1]["url"], "https://www.youtube.com/playlist?list=PL1");
  EXPECT_TRUE(list[1]["thumbnail"].is_null());
  // Adding a known id again replaces its title and moves it to the front of the list.
  ASSERT_TRUE(data->add_saved_playlist(Record{{"id", "PL1"}, {"title", "Again"}}));
  EXPECT_EQ(data->get_saved_playlists()[0]["title"], "Again");
  EXPECT_FALSE(data->is_saved_playlist(""));
  EXPECT_FALSE(data->is_saved_playlist(nullptr));
  EXPECT_TRUE(data->remove_saved_playlist("PL1"));
  EXPECT_FALSE(data->remove_saved_playlist("PL1"));
  EXPECT_FALSE(data->is_saved_playlist("PL1"));
  EXPECT_TRUE(data->is_saved_playlist("PL2"));
}

TEST_F(LibraryTest, SubscriptionSnapshotFollowsItsVersionRule) {
  // An entry may be a map or just the subscription id as text. The blank channel id and UC3, which
  // has no subscription id, are dropped. Ids and thumbnails are trimmed, but the title is only
  // decoded and keeps its trailing space.
  ASSERT_TRUE(data->replace_channel_subscriptions(Record{
      {"UC1", {{"subscription_id", " s1 "}, {"title", "Tom &amp; Jerry "}, {"thumbnail_url", " t.jpg "}}},
      {"UC2", " plain "},
      {"  ", "skipped"},
      {"UC3", {{"title", "no subscription id"}}}}));
  Record snapshot = data->get_channel_subscriptions();
  EXPECT_EQ(
      snapshot["subscriptions"],
      (Record{{"UC1", {{"subscription_id", "s1"}, {"title", "Tom & Jerry "}, {"thumbnail_url", "t.jpg"}}},
              {"UC2", {{"subscription_id", "plain"}, {"title", ""}, {"thumbnail_url", ""}}}}));
  const std::string synced = snapshot["synced_at"];
  EXPECT_FALSE(synced.empty());
  EXPECT_TRUE(data->upsert_channel_subscription("UC4", "s4"));
  EXPECT_FALSE(data->upsert_channel_subscription(" ", "s4"));
  // Removing an unknown channel succeeds, since the wanted state is already there. Only a blank id
  // fails.
  EXPECT_TRUE(data->remove_channel_subscription("UC9"));
  EXPECT_FALSE(data->remove_channel_subscription("  "));
  snapshot = data->get_channel_subscriptions();
  // Changes to single channels leave the sync time alone; only UC4 is new, which makes 2 + 1 = 3.
  EXPECT_EQ(snapshot["synced_at"], synced);
  EXPECT_EQ(snapshot["subscriptions"].size(), 3u);
  {
    auto conn = open();
    // An older snapshot version hides the sync time, while the subscriptions themselves are still
    // returned.
    conn.execute("UPDATE app_metadata SET value = '1' WHERE key = 'channel_subscriptions_snapshot_version'");
    conn.commit();
  }
  EXPECT_EQ(data->get_channel_subscriptions()["synced_at"], "");
  EXPECT_FALSE(data->replace_channel_subscriptions(Record::array({1, 2})));
  EXPECT_EQ(data->get_channel_subscriptions()["subscriptions"].size(), 3u);
  // With false as second argument the replacement succeeds but records no sync time.
  ASSERT_TRUE(data->replace_channel_subscriptions(Record::object(), false));
  EXPECT_EQ(data->get_channel_subscriptions(),
            (Record{{"subscriptions", Record::object()}, {"synced_at", ""}}));
}

// Trimming removes Unicode white space (no-break, ideographic and other spaces); ids that
// lookups and removals take are used exactly as given.
TEST_F(LibraryTest, TrimmingKnowsUnicodeWhiteSpaceAndLookupsTakeIdsUnchanged) {
  EXPECT_FALSE(data->add_saved_playlist(Record{{"id", "PL1"}, {"title", "\u00a0"}}));
  EXPECT_FALSE(data->add_saved_playlist(Record{{"id", "\u3000"}, {"title", "Title"}}));
  ASSERT_TRUE(data->add_saved_playlist(Record{{"id", "\u2003PL1\u00a0"}, {"title", "Mix\u3000"}}));
  EXPECT_EQ(data->get_saved_playlists().at(0)["id"], "PL1");
  EXPECT_EQ(data->get_saved_playlists().at(0)["title"], "Mix");
  EXPECT_FALSE(data->is_saved_playlist("\u00a0PL1"));
  EXPECT_FALSE(data->remove_saved_playlist("PL1\u3000"));
  EXPECT_TRUE(data->is_saved_playlist("PL1"));

  ASSERT_TRUE(data->add_favorite(
      Record{{"id", "\u00a0v1\u3000"}, {"title", "Song\u3000"}, {"channel_id", "\u00a0UC12345678"}}));
  const auto favorite = data->get_all_favorites().at(0);
  EXPECT_EQ(favorite["id"], "v1");
  EXPECT_EQ(favorite["title"], "Song");
  EXPECT_EQ(favorite["channel_id"], "UC12345678");
  EXPECT_FALSE(data->is_favorite("v1\u00a0"));
  EXPECT_FALSE(data->remove_favorite("\u00a0v1"));
  EXPECT_TRUE(data->is_favorite("v1"));

  data->add_playback_item("v1", "T", "C", 0, false, "\u00a0UCchannel01\u3000");
  data->add_playback_item("v2", "T", "C", 0, false, "\u3000");
  const auto history = data->get_playback_history();
  // History is newest first, so v1, added before v2, is at index 1.
  EXPECT_EQ(history.at(1)["channel_id"], "UCchannel01");
  EXPECT_TRUE(history.at(0)["channel_id"].is_null() || history.at(0)["channel_id"] == "")
      << history.at(0).dump();

  EXPECT_TRUE(data->add_playback_bookmark("v1", "T", "\u00a012\u3000", "\u00a0Chorus\u3000"));
  const auto bookmark = data->get_playback_bookmarks("v1").at(0);
  EXPECT_EQ(bookmark["position_seconds"], 12);
  EXPECT_EQ(bookmark["label"], "Chorus");
}
