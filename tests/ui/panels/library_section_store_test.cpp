// SPDX-License-Identifier: MIT
// The Library page's section cache as pure state: generations that drop superseded answers,
// the first page filling afresh, later pages without repeats, and local content.
#include "ui/panels/library_section_store.h"

#include <gtest/gtest.h>

namespace {

using vt::Record;
using vt::ui::LibrarySectionStore;

// Builds a successful answer in the shape the store takes: the error is null, and without `next`
// the token is null too, which marks the last page.
Record page(const std::vector<std::string>& ids, std::optional<std::string> next = std::nullopt) {
  Record results = Record::array();
  for (const std::string& id : ids) results.push_back({{"type", "playlist"}, {"id", id}});
  return {{"results", results}, {"nextPageToken", next ? Record(*next) : Record()}, {"error", nullptr}};
}

// Reduces items to their ids in order, so one comparison checks content, order and repeats. An
// item with no id reads as "", the same as one whose id is empty.
std::vector<std::string> ids(const std::vector<Record>& items) {
  std::vector<std::string> out;
  for (const Record& item : items) out.push_back(item.value("id", ""));
  return out;
}

const std::vector<std::string> SECTIONS = {"playlists", "saved_playlists", "subscriptions"};

TEST(LibrarySectionStore, AFreshSectionBeginsAtGenerationOneOnTheFirstPage) {
  LibrarySectionStore store(SECTIONS);
  for (const std::string& section : SECTIONS) {
    EXPECT_TRUE(store.items(section).empty());
    EXPECT_FALSE(store.is_loaded(section));
  }
  // The flag asks for the first page, so no token comes back. The generation must be handed to
  // apply with the answer, because apply compares it with the section's current one.
  const auto [generation, token] = store.begin("playlists", true);
  EXPECT_EQ(generation, 1);
  EXPECT_EQ(token, std::nullopt);
  EXPECT_TRUE(store.is_loading("playlists"));
  const auto update = store.apply("playlists", 1, true, page({"a", "b"}, "T2"));
  EXPECT_TRUE(update.accepted);
  EXPECT_TRUE(store.is_loaded("playlists"));
  // Only one section was begun, so accepting its answer leaves no request open in the whole store.
  EXPECT_FALSE(store.any_loading());
  // Without the flag, begin continues from the token the last accepted page left, here T2, and
  // still raises the generation from 1 to 2.
  const auto next = store.begin("playlists");
  EXPECT_EQ(next.first, 2);
  EXPECT_EQ(next.second, std::optional<std::string>("T2"));
}

TEST(LibrarySectionStore, ASupersededAnswerIsRefused) {
  LibrarySectionStore store(SECTIONS);
  (void)store.begin("playlists", true);
  (void)store.begin("playlists", true);
  // The second begin raised the generation to 2, so an answer carrying 1 is refused. It must also
  // leave the loading state alone, since that now belongs to request 2.
  const auto stale = store.apply("playlists", 1, true, page({"old"}));
  EXPECT_FALSE(stale.accepted);
  EXPECT_TRUE(stale.items.empty());
  EXPECT_TRUE(store.is_loading("playlists")) << "the newer request is still in flight";
  EXPECT_TRUE(store.apply("playlists", 2, true, page({"new"})).accepted);
  EXPECT_EQ(ids(store.items("playlists")), std::vector<std::string>{"new"});

  // Invalidating or replacing supersedes a request in flight too.
  const auto [generation, token] = store.begin("subscriptions", true);
  // No second begin is needed here: invalidate alone makes the generation held by the open request
  // stale.
  store.invalidate("subscriptions");
  EXPECT_FALSE(store.apply("subscriptions", generation, true, page({"s"})).accepted);
  const auto local = store.begin("saved_playlists", true);
  (void)store.replace_local("saved_playlists", {Record{{"id", "local"}}});
  // Were this late answer accepted, the remote page would overwrite the local content.
  EXPECT_FALSE(store.apply("saved_playlists", local.first, true, page({"remote"})).accepted);
  EXPECT_EQ(ids(store.items("saved_playlists")), std::vector<std::string>{"local"});
}

TEST(LibrarySectionStore, TheFirstPageKeepsRepeatsAndLaterPagesDropThem) {
  LibrarySectionStore store(SECTIONS);
  auto [g1, t1] = store.begin("playlists", true);
  const auto first = store.apply("playlists", g1, true, page({"a", "a", "b"}, "T2"));
  EXPECT_EQ(ids(first.items), (std::vector<std::string>{"a", "a", "b"}));
  auto [g2, t2] = store.begin("playlists");
  EXPECT_EQ(t2, std::optional<std::string>("T2"));
  // The section holds a, a, b. Here b is already held, the first c is new, the second c repeats
  // within the page, and the item with an empty id is kept, which leaves c and "".
  const auto second = store.apply("playlists", g2, false, page({"b", "c", "c", ""}, "T3"));
  EXPECT_EQ(ids(second.new_items), (std::vector<std::string>{"c", ""}));
  EXPECT_EQ(ids(second.items), (std::vector<std::string>{"a", "a", "b", "c", ""}));
  EXPECT_EQ(second.next_page_token, std::optional<std::string>("T3"));
}

TEST(LibrarySectionStore, AFailedFirstPageLeavesTheSectionToBeAskedAgain) {
  LibrarySectionStore store(SECTIONS);
  auto [g1, t1] = store.begin("playlists", true);
  const auto failed =
      store.apply("playlists", g1, true, Record{{"results", Record::array()}, {"error", "api"}});
  // Accepted means only that the generation was current; a failed request shows in `error`, so a
  // caller has to check both.
  EXPECT_TRUE(failed.accepted);
  EXPECT_EQ(failed.error, "api");
  EXPECT_FALSE(store.is_loading("playlists"));
  EXPECT_FALSE(store.is_loaded("playlists")) << "the next visit retries";

  // A later page that fails keeps the earlier pages and their token.
  auto [g2, t2] = store.begin("playlists", true);
  (void)store.apply("playlists", g2, true, page({"a"}, "T2"));
  auto [g3, t3] = store.begin("playlists");
  // This answer has neither results nor a token, and apply must not read those gaps as an empty
  // last page: a stays listed and T2 stays ready for another try.
  const auto later = store.apply("playlists", g3, false, Record{{"error", "request_failed"}});
  EXPECT_TRUE(later.new_items.empty());
  EXPECT_EQ(ids(later.items), std::vector<std::string>{"a"});
  EXPECT_EQ(store.next_token("playlists"), std::optional<std::string>("T2"));
  EXPECT_TRUE(store.is_loaded("playlists"));
}

TEST(LibrarySectionStore, NoAnswerIsAnEmptyLastPageAndInvalidateKeepsOrClearsItems) {
  LibrarySectionStore store(SECTIONS);
  auto [g, t] = store.begin("subscriptions", true);
  // A null answer carries no error, so it counts as a success with nothing in it and marks the
  // section loaded, unlike the failed first page above.
  const auto empty = store.apply("subscriptions", g, true, Record());
  EXPECT_TRUE(empty.accepted);
  EXPECT_EQ(empty.next_page_token, std::nullopt);
  EXPECT_TRUE(store.is_loaded("subscriptions"));

  (void)store.replace_local("saved_playlists", {Record{{"id", "x"}}});
  // By default only the loaded state is dropped and the item stays available; passing true empties
  // the list as well.
  store.invalidate("saved_playlists");
  EXPECT_FALSE(store.is_loaded("saved_playlists"));
  EXPECT_EQ(store.items("saved_playlists").size(), 1u);
  store.invalidate("saved_playlists", true);
  EXPECT_TRUE(store.items("saved_playlists").empty());

  // An unknown code is added on first use.
  EXPECT_EQ(store.begin("liked").first, 1);
}

}  // namespace
