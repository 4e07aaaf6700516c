// SPDX-License-Identifier: MIT
// The cells of the History and Favorites lists: dates read as the time they carry, saved
// positions, the search type's capital, and the described query of a search without a label.
#include <gtest/gtest.h>

#include "core/translations.h"
#include "ui/lists/media_list_texts.h"

namespace {

using vt::_;
using vt::Record;

// The +02:00 offset is neither applied nor shown, so 07:08:09+02:00 reads 07:08. A date alone gets
// midnight, and text that is no date comes back unchanged.
TEST(LocalListTexts, StoredTimesShowToTheMinuteInTheTimeTheyCarry) {
  const std::pair<Record, std::string> cases[] = {
      {"2025-01-31T08:05:09.123456", "2025-01-31 08:05"},
      {"2024-05-06T07:08:09+02:00", "2024-05-06 07:08"},
      {"2024-05-06", "2024-05-06 00:00"},
      {"yesterday-ish", "yesterday-ish"},
      {"", _("not_applicable")},
      {nullptr, _("not_applicable")},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(vt::ui::stored_time_text(&value), expected) << value.dump();
  }
  // A null pointer, which holds no value at all, must read the same as the JSON null and the empty
  // string in the table above.
  EXPECT_EQ(vt::ui::stored_time_text(nullptr), _("not_applicable"));
}

TEST(LocalListTexts, SavedPositionsKeepTheirMinutesTwoDigitsLong) {
  // Hours appear only from 3600 seconds on and are not padded: 3725 is 1 hour, 2 minutes and 5
  // seconds, so 1:02:05. Zero, negative and non-number values, even the string "12", give the
  // start text. A fraction is dropped, not rounded: 61.9 counts as 61.
  const std::pair<Record, std::string> cases[] = {
      {0, _("position_start")},
      {-4, _("position_start")},
      {"12", _("position_start")},
      {5, "00:05"},
      {65, "01:05"},
      {3599, "59:59"},
      {3600, "1:00:00"},
      {3725, "1:02:05"},
      {36000, "10:00:00"},
      {61.9, "01:01"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(vt::ui::saved_position_text(&value), expected) << value.dump();
  }
  EXPECT_EQ(vt::ui::saved_position_text(nullptr), _("position_start"));
}

TEST(LocalListTexts, SearchRowsShowTheirLabelElseTheDescribedQuery) {
  // Links become "Video" and other queries pass through unchanged, so the expected text tells
  // whether the describer or the label filled the cell.
  const auto describe = [](std::string_view query) {
    return query.rfind("https://", 0) == 0 ? std::string("Video") : std::string(query);
  };
  // The label differs from the query "q", so seeing "A & B" proves that the label wins and that
  // its reference is decoded.
  const Record labelled = {{"query", "q"},
                           {"type", "videos"},
                           {"timestamp", "2025-01-31T08:05:09"},
                           {"display_label", "A &amp; B"}};
  EXPECT_EQ(vt::ui::search_history_cell_text(labelled, 0, describe), "A & B");
  EXPECT_EQ(vt::ui::search_history_cell_text(labelled, 1, describe), "Videos");
  EXPECT_EQ(vt::ui::search_history_cell_text(labelled, 2, describe), "2025-01-31 08:05");
  // Column 3 lies past the last one and gives an empty text, not the not-applicable text.
  EXPECT_EQ(vt::ui::search_history_cell_text(labelled, 3, describe), "");
  // An empty label counts as no label. "AUTO" becoming "Auto" shows that the letters after the
  // capital are lowered too.
  const Record link = {{"query", "https://youtu.be/x"}, {"type", "AUTO"}, {"display_label", ""}};
  EXPECT_EQ(vt::ui::search_history_cell_text(link, 0, describe), "Video");
  EXPECT_EQ(vt::ui::search_history_cell_text(link, 1, describe), "Auto");
  EXPECT_EQ(vt::ui::search_history_cell_text(link, 2, describe), _("not_applicable"));
  // With no query there is nothing to describe, so the cell falls back to the not-applicable text.
  const Record bare = Record::object();
  EXPECT_EQ(vt::ui::search_history_cell_text(bare, 0, describe), _("not_applicable"));
}

TEST(LocalListTexts, PlaybackAndFavoriteRowsFillTheirColumns) {
  // The title is decoded but the id keeps its "&amp;" as stored. The null channel is not replaced
  // by the channel id.
  const Record played = {{"id", "vid&amp;1"},
                         {"title", "T &amp; U"},
                         {"channel", nullptr},
                         {"channel_id", "UC"},
                         {"played_at_iso", "2025-01-31T08:05:09"},
                         {"type", "video"},
                         {"last_position_seconds", 65}};
  const std::vector<std::string> played_cells = {"T & U", _("not_applicable"), "2025-01-31 08:05",
                                                 "01:05", "vid&amp;1",         ""};
  // The sixth pass asks for one column past the last filled one, which must be empty.
  for (int column = 0; column < 6; ++column) {
    EXPECT_EQ(vt::ui::playback_history_cell_text(played, column),
              played_cells[static_cast<std::size_t>(column)])
        << column;
  }
  const Record favorite = {{"id", "f1"},      {"title", "Fav"},
                           {"channel", "C"},  {"channel_id", ""},
                           {"thumbnail", ""}, {"duration", nullptr},
                           {"type", "video"}, {"added_at_iso", "2024-05-06T07:08:09+02:00"}};
  // Here the third cell is the duration, null in this record, and the date comes fourth, unlike in
  // the playback rows.
  const std::vector<std::string> favorite_cells = {"Fav", "C", _("not_applicable"), "2024-05-06 07:08",
                                                   "f1",  ""};
  for (int column = 0; column < 6; ++column) {
    EXPECT_EQ(vt::ui::favorite_cell_text(favorite, column), favorite_cells[static_cast<std::size_t>(column)])
        << column;
  }
}

}  // namespace
