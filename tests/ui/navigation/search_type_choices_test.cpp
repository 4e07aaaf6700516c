// SPDX-License-Identifier: MIT
#include "ui/navigation/search_type_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using vt::Record;

// Two tables pin the fallbacks of each conversion, then a round trip ties the two directions
// together.
TEST(SearchTypeChoices, PositionsAndTypesConvertBothWays) {
  using vt::ui::index_for_search_type;
  using vt::ui::search_type_for_index;
  // An index may come as numeric text, so "2" gives "playlists"; null, words, negatives and 5, one
  // past the last position, fall back to "videos".
  const std::vector<std::pair<Record, std::string>> to_type = {
      {0, "videos"},       {3, "channels"},   {4, "auto"},        {5, "videos"}, {100, "videos"},
      {nullptr, "videos"}, {"two", "videos"}, {"2", "playlists"}, {-1, "videos"}};
  for (const auto& [index, type] : to_type) EXPECT_EQ(search_type_for_index(index), type) << index.dump();
  // Matching is exact: "Live" and " live" count as unknown and give 0, the position of "videos".
  const std::vector<std::pair<std::string, int>> to_index = {{"live", 1}, {"auto", 4}, {"library", 0},
                                                             {"", 0},     {"Live", 0}, {" live", 0}};
  for (const auto& [type, index] : to_index) EXPECT_EQ(index_for_search_type(type), index) << type;
  // Catches two positions sharing a type, which the tables alone could miss.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(index_for_search_type(search_type_for_index(i)), i);
}

}  // namespace
