// SPDX-License-Identifier: MIT
#include "app/search/request_guard.h"

#include <gtest/gtest.h>

#include "app/search/result_pages.h"
#include "ui/navigation/search_type_choices.h"

namespace {

using vt::Record;
using vt::app::MEDIA_VIEW_REQUEST;
using vt::app::RequestGenerationGuard;

TEST(RequestGenerationGuard, OnlyTheNewestGenerationOfAKeyIsCurrent) {
  RequestGenerationGuard guard;
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 0));
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 1));
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 1);
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 2);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 1));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 2));
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 3);
  EXPECT_EQ(guard.invalidate(MEDIA_VIEW_REQUEST), 4);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 3));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 4));
  // Keys are independent.
  (void)guard.begin("a");
  EXPECT_TRUE(guard.is_current("b", 0));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 4));
}

TEST(RequestGenerationGuard, AfterCloseNothingIsCurrentAndCountingStartsOver) {
  RequestGenerationGuard guard;
  for (int i = 0; i < 5; ++i) (void)guard.begin(MEDIA_VIEW_REQUEST);
  guard.close();
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 5));
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 0));
  const long long after = guard.begin(MEDIA_VIEW_REQUEST);
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, after));
  guard.close();
  EXPECT_TRUE(guard.closed());
  EXPECT_FALSE(guard.is_current("other", 0));
}

Record guarded_video(const std::string& id) { return {{"type", "video"}, {"id", id}, {"title", "T " + id}}; }

TEST(ResultPages, PreparesAPageAgainstTheRowsOnShow) {
  const auto empty = vt::app::prepare_result_page(nullptr, Record());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_FALSE(empty.next_page_token);
  EXPECT_FALSE(empty.error);
  EXPECT_FALSE(empty.replace_existing);
  EXPECT_FALSE(empty.loaded_any());

  const Record package = {{"results", {guarded_video("a"), guarded_video("b"), guarded_video("a")}},
                          {"nextPageToken", "N"}};
  const Record package_copy = package;
  std::vector<Record> none;
  const auto first = vt::app::prepare_result_page(&none, package);
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0]["id"], "a");
  EXPECT_TRUE(first.replace_existing);
  EXPECT_EQ(first.next_page_token_text(), "N");

  std::vector<Record> shown{guarded_video("a")};
  const auto further = vt::app::prepare_result_page(&shown, package);
  ASSERT_EQ(further.items.size(), 1u);
  EXPECT_EQ(further.items[0]["id"], "b");
  EXPECT_FALSE(further.replace_existing);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(package, package_copy);

  // The identity includes the kind; items without identity always stay.
  const Record mixed = {
      {"results",
       {guarded_video("x"), {{"type", "playlist"}, {"id", "x"}}, Record::object(), Record::object()}}};
  std::vector<Record> with_blank{Record::object()};
  EXPECT_EQ(vt::app::prepare_result_page(&with_blank, mixed).items.size(), 4u);

  std::vector<Record> ab{guarded_video("a"), guarded_video("b")};
  const auto repeats =
      vt::app::prepare_result_page(&ab, {{"results", {guarded_video("a")}}, {"nextPageToken", "T2"}});
  EXPECT_FALSE(repeats.loaded_any());
  EXPECT_EQ(repeats.next_page_token_text(), "T2");
}

TEST(ResultPages, AnErrorPackageGivesAnEmptyPageCarryingTheError) {
  std::vector<Record> none;
  const auto page = vt::app::prepare_result_page(
      &none, {{"results", Record::array()}, {"nextPageToken", nullptr}, {"error", "login_required"}});
  EXPECT_TRUE(page.items.empty());
  EXPECT_FALSE(page.next_page_token);
  ASSERT_TRUE(page.error);
  EXPECT_EQ(*page.error, "login_required");
  EXPECT_FALSE(page.replace_existing);
  EXPECT_FALSE(vt::app::prepare_result_page(&none, {{"results", nullptr}}).loaded_any());
}

TEST(SearchTypeChoices, PositionsAndTypesConvertBothWays) {
  using vt::ui::index_for_search_type;
  using vt::ui::search_type_for_index;
  const std::vector<std::pair<Record, std::string>> to_type = {
      {0, "videos"},       {3, "channels"},   {4, "auto"},        {5, "videos"}, {100, "videos"},
      {nullptr, "videos"}, {"two", "videos"}, {"2", "playlists"}, {-1, "videos"}};
  for (const auto& [index, type] : to_type) EXPECT_EQ(search_type_for_index(index), type) << index.dump();
  const std::vector<std::pair<std::string, int>> to_index = {{"live", 1}, {"auto", 4}, {"library", 0},
                                                             {"", 0},     {"Live", 0}, {" live", 0}};
  for (const auto& [type, index] : to_index) EXPECT_EQ(index_for_search_type(type), index) << type;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(index_for_search_type(search_type_for_index(i)), i);
}

}  // namespace
