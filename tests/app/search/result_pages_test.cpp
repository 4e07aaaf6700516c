// SPDX-License-Identifier: MIT
#include "app/search/result_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vt::Record;

// The id also forms the title, so rows with the same id are equal in every field.
Record result_video(const std::string& id) { return {{"type", "video"}, {"id", id}, {"title", "T " + id}}; }

// With no list and no package the page is empty, and it doesn't ask to replace anything.
TEST(ResultPages, PreparesAPageAgainstTheRowsOnShow) {
  const auto empty = vt::app::prepare_result_page(nullptr, Record());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_FALSE(empty.next_page_token);
  EXPECT_FALSE(empty.error);
  EXPECT_FALSE(empty.replace_existing);
  EXPECT_FALSE(empty.loaded_any());

  // "a" appears twice, so the page must also drop repeats within itself: three results become two
  // rows.
  const Record package = {{"results", {result_video("a"), result_video("b"), result_video("a")}},
                          {"nextPageToken", "N"}};
  const Record package_copy = package;
  std::vector<Record> none;
  const auto first = vt::app::prepare_result_page(&none, package);
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0]["id"], "a");
  EXPECT_TRUE(first.replace_existing);
  EXPECT_EQ(first.next_page_token_text(), "N");

  // With "a" on show only "b" is new. The page is then to be added, not to replace the list, and
  // neither the list nor the package is changed.
  std::vector<Record> shown{result_video("a")};
  const auto further = vt::app::prepare_result_page(&shown, package);
  ASSERT_EQ(further.items.size(), 1u);
  EXPECT_EQ(further.items[0]["id"], "b");
  EXPECT_FALSE(further.replace_existing);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(package, package_copy);

  // The identity includes the kind; items without identity always stay.
  const Record mixed = {
      {"results",
       {result_video("x"), {{"type", "playlist"}, {"id", "x"}}, Record::object(), Record::object()}}};
  // The blank row on show doesn't hide the two blank results, and a video and a playlist that
  // share the id "x" both count as new, so all four remain.
  std::vector<Record> with_blank{Record::object()};
  EXPECT_EQ(vt::app::prepare_result_page(&with_blank, mixed).items.size(), 4u);

  std::vector<Record> ab{result_video("a"), result_video("b")};
  const auto repeats =
      vt::app::prepare_result_page(&ab, {{"results", {result_video("a")}}, {"nextPageToken", "T2"}});
  // A page of nothing but repeats is empty yet keeps its token "T2", so paging can go on past it.
  EXPECT_FALSE(repeats.loaded_any());
  EXPECT_EQ(repeats.next_page_token_text(), "T2");
}

// The list is empty here as well, but an error must not ask for a replacement as a first page of
// results does.
TEST(ResultPages, AnErrorPackageGivesAnEmptyPageCarryingTheError) {
  std::vector<Record> none;
  const auto page = vt::app::prepare_result_page(
      &none, {{"results", Record::array()}, {"nextPageToken", nullptr}, {"error", "login_required"}});
  EXPECT_TRUE(page.items.empty());
  EXPECT_FALSE(page.next_page_token);
  ASSERT_TRUE(page.error);
  EXPECT_EQ(*page.error, "login_required");
  EXPECT_FALSE(page.replace_existing);
  // A null in place of the results array is treated as no results.
  EXPECT_FALSE(vt::app::prepare_result_page(&none, {{"results", nullptr}}).loaded_any());
}

}  // namespace
