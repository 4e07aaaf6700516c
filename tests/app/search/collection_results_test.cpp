// SPDX-License-Identifier: MIT
// A fetched playlist or channel made ready for the shared list: identity, title, ownership and
// the stamps on every entry, from packages in the shapes the details lookup gives.
#include "app/search/collection_results.h"

#include <gtest/gtest.h>

namespace {

using vt::Record;
using vt::app::prepare_collection_result;

// An empty record stands for a lookup that found nothing. The result still has a usable context,
// with an empty id and the caller's title.
TEST(CollectionResults, NoPackageGivesTheFallbackTitleAndNothingLoaded) {
  const auto result = prepare_collection_result(Record(), "playlist", "Mix &amp; more");
  EXPECT_EQ(result.collection_id, "");
  // Titles from a package have their HTML entities decoded, but the fallback does not, so "&amp;"
  // stays as it is.
  EXPECT_EQ(result.title, "Mix &amp; more") << "a fallback is used exactly as given";
  EXPECT_FALSE(result.loaded_any());
  EXPECT_FALSE(result.owned);
  EXPECT_EQ(result.context(), (Record{{"type", "playlist"}, {"id", ""}, {"title", "Mix &amp; more"}}));
}

TEST(CollectionResults, IdAndTitleAreSettledOnce) {
  struct Case {
    Record id;
    Record title;
    std::string want_id;
    std::string want_title;
  };
  // Ids are trimmed, so "  PL123  " becomes "PL123", while a number or blank text becomes an empty
  // id. For titles, empty text counts as a title and is kept, and null brings in the fallback.
  const Case cases[] = {
      {"  PL123  ", "Rock &amp; Roll", "PL123", "Rock & Roll"},
      {0, "T", "", "T"},
      {"", "T", "", "T"},
      {"   ", "T", "", "T"},
      {"PL1", "", "PL1", ""},
      {"PL1", nullptr, "PL1", "Fallback"},
  };
  for (const Case& c : cases) {
    const auto result =
        prepare_collection_result(Record{{"id", c.id}, {"title", c.title}}, "playlist", "Fallback");
    EXPECT_EQ(result.collection_id, c.want_id) << c.id.dump();
    EXPECT_EQ(result.title, c.want_title) << c.title.dump();
  }
}

// The package mixes two records with a plain string. The string is skipped, so three entries give
// two.
TEST(CollectionResults, EntriesAreCleanedCopiesStampedWithTheirCollection) {
  const Record package{
      {"id", "PL9"},
      {"title", "Owned"},
      {"library_owned", true},
      {"entries",
       {Record{{"id", "a1"}, {"title", "Tom &amp; Jerry"}, {"source_collection_id", "OTHER"}}, "not a record",
        Record{{"id", "a2"}, {"title", "Two"}}}}};
  const Record before = package;
  const auto result = prepare_collection_result(package, "playlist", "x");
  EXPECT_EQ(package, before) << "the package is not changed";
  ASSERT_EQ(result.entries.size(), 2u);
  EXPECT_EQ(result.entries.items()[0]["title"], "Tom & Jerry");
  // The stamps replace what an entry already had: the first one came in with "OTHER" as its
  // collection and must leave with "PL9".
  for (const Record& entry : result.entries.items()) {
    EXPECT_EQ(entry["source_collection_type"], "playlist");
    EXPECT_EQ(entry["source_collection_id"], "PL9");
    EXPECT_EQ(entry["source_collection_title"], "Owned");
    EXPECT_EQ(entry["source_collection_owned"], true);
  }
  EXPECT_EQ(result.context()["owned"], true);
  // Changing the returned record must not show up in the next call, so callers may add keys of
  // their own to it.
  Record context = result.context();
  context["extra"] = 1;
  EXPECT_FALSE(result.context().contains("extra")) << "every read is a new record";
}

TEST(CollectionResults, ANotOwnedCollectionDropsAStaleOwnershipStamp) {
  // A row copied from the account's own playlist into another list still carries the stamp;
  // kept, it would offer "remove from playlist" in a playlist the account does not own.
  const Record package{{"id", "PLx"},
                       {"title", "Someone else's"},
                       {"entries", {Record{{"id", "v1"}, {"source_collection_owned", true}}}}};
  // The package has neither ownership key, so the true on its entry must be removed. Leaving the
  // entry alone would not be enough.
  const auto result = prepare_collection_result(package, "playlist", "x");
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_FALSE(result.entries.items()[0].contains("source_collection_owned"));
  EXPECT_FALSE(result.context().contains("owned"));
}

// Either key is enough. A false library_owned does not overrule a true source_collection_owned,
// and false on its own means not owned.
TEST(CollectionResults, OwnershipFromEitherKey) {
  EXPECT_TRUE(prepare_collection_result(Record{{"library_owned", true}}, "playlist", "").owned);
  EXPECT_TRUE(prepare_collection_result(Record{{"library_owned", false}, {"source_collection_owned", true}},
                                        "playlist", "")
                  .owned);
  EXPECT_FALSE(prepare_collection_result(Record{{"library_owned", false}}, "playlist", "").owned);
}

}  // namespace
