// SPDX-License-Identifier: MIT
#include "persistence/media_records.h"

#include <gtest/gtest.h>

#include "core/translations.h"

using namespace vt::persistence;
using vt::Record;

namespace {
/// Puts the current "not applicable" text, as JSON, where NA_TEXT stands.
std::string with_na(std::string text) {
  // `dump()` adds the quotes and escapes, so NA_TEXT stands without quotes in the expected JSON.
  const std::string na = Record(vt::_("not_applicable")).dump();
  // The search resumes behind the inserted text, so a translation that itself contained the marker
  // could not cause an endless loop. The 7 below is the marker's length.
  for (auto at = text.find("NA_TEXT"); at != std::string::npos; at = text.find("NA_TEXT", at + na.size())) {
    text.replace(at, 7, na);
  }
  return text;
}
}  // namespace

TEST(MediaRecords, PlaybackAndFavoriteRowsKeepAbsentValuesAndCleanTitles) {
  // Rows are positional: id, title, channel, channel id, played time, position. A null title takes
  // the "not applicable" text, an empty channel stays empty, and a null position becomes 0.
  // Comparing dumped text pins the key order too.
  const Record played = playback_history_row_to_item(
      {std::string("v1"), nullptr, std::string(""), nullptr, std::string("2024-01-01T10:00:00"), nullptr});
  EXPECT_EQ(played.dump(),
            with_na(R"({"id":"v1","title":NA_TEXT,"channel":"","channel_id":null,)"
                    R"("played_at_iso":"2024-01-01T10:00:00","type":"video","last_position_seconds":0})"));
  EXPECT_EQ(playback_history_row_to_item({std::string("v"), std::string("A &#x26; B &lt;b&gt;"), nullptr,
                                          nullptr, std::string("t"), std::int64_t{125}})["title"],
            "A & B <b>");
  // Channel id, thumbnail and duration stay null here; only the absent channel name gets a text.
  const Record favorite = favorite_row_to_item(
      {std::string("v2"), std::string("T"), nullptr, nullptr, nullptr, nullptr, std::string("2024")});
  EXPECT_EQ(favorite.dump(),
            with_na(R"({"id":"v2","title":"T","channel":NA_TEXT,"channel_id":null,"thumbnail":null,)"
                    R"("duration":null,"type":"video","added_at_iso":"2024"})"));
}

TEST(MediaRecords, SavedPlaylistsBuildTheirAddressAndSubscriptionsFillBlanks) {
  // An empty address counts as absent, so it is built from the id.
  const Record built = saved_playlist_row_to_item({std::string("PL123_-x"), std::string(""), nullptr, nullptr,
                                                   nullptr, std::string(""), std::string("2024")});
  EXPECT_EQ(
      built.dump(),
      with_na(
          R"({"id":"PL123_-x","title":"","channel":NA_TEXT,"thumbnail":null,"item_count_formatted":NA_TEXT,)"
          R"("url":"https://www.youtube.com/playlist?list=PL123_-x","type":"playlist",)"
          R"("local_saved_playlist":true,"publish_time_formatted":"","saved_at_iso":"2024"})"));
  // Reserved characters in the id are percent-encoded (`&` to `%26`, `=` to `%3D`), or they would
  // start a new query parameter. A stored address is passed through unchanged, as the next case
  // shows.
  EXPECT_EQ(saved_playlist_row_to_item(
                {std::string("PL&x=1"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})["url"],
            "https://www.youtube.com/playlist?list=PL%26x%3D1");
  EXPECT_EQ(saved_playlist_row_to_item({std::string("P"), nullptr, nullptr, nullptr, nullptr,
                                        std::string("kept as is"), nullptr})["url"],
            "kept as is");
  // Null title and thumbnail become empty text here, not the "not applicable" text, and the
  // channel id in the first column is left out of the result.
  EXPECT_EQ(
      channel_subscription_row_to_item({std::string("UC1"), std::string("sub"), nullptr, nullptr}).dump(),
      R"({"subscription_id":"sub","title":"","thumbnail_url":""})");
}
