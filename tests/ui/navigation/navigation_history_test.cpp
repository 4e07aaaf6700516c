// SPDX-License-Identifier: MIT
// Back-history entries without windows: how an entry is formed from the live view, its
// compressed items, the count and byte bounds, and the row identity a list is restored by.
#include "ui/navigation/navigation_history.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>

namespace {

using vt::Record;
using vt::ui::build_history_entry;
using vt::ui::HistoryEntrySource;
using vt::ui::ListRestoreState;
using vt::ui::NavigationEntry;
using vt::ui::NavigationHistory;
using vt::ui::RowIdentity;

// Makes the smallest search-results source that build_history_entry accepts, so a test sets just
// the fields it is about. The items default to none, which gives an entry with an empty payload.
HistoryEntrySource view(std::vector<Record> items = {}) {
  HistoryEntrySource source;
  source.view_state = "search_results";
  source.display_title = "Results";
  source.items = std::move(items);
  // The count is read from source.items because the parameter has already been moved from and its
  // size can no longer be relied on.
  source.displayed_count = static_cast<long long>(source.items.size());
  return source;
}

/// An entry whose payload weighs exactly `bytes` (its content is never read here).
NavigationEntry weighing(std::size_t bytes, const std::string& title = "") {
  // The same number is given as the payload's length and as its text size. A run of 'x' is no zlib
  // stream, so these entries serve for counting and weighing and cannot be restored.
  return NavigationEntry("search_results", title, std::string(bytes, 'x'), bytes, 0, std::nullopt,
                         std::nullopt, std::nullopt, "", "", std::nullopt, -1, 0, 25, std::nullopt);
}

// Compresses with zlib directly rather than through the code under test, so the expected payload
// bytes come from an independent source. The level 6 has to match the one compress_history_items
// uses, or the byte comparison of payloads fails.
std::string zlib(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), 6);
  // compressBound gives the worst case, and compress2 writes the real length back into size.
  // Without the cut, trailing zero bytes would be part of the payload.
  out.resize(size);
  return out;
}

// The recorded text size is a separate argument so that a test can make it disagree with what the
// payload really inflates to.
NavigationEntry with_payload(const std::string& payload, std::size_t text_bytes) {
  return NavigationEntry("v", "", payload, text_bytes, 0, std::nullopt, std::nullopt, std::nullopt, "", "",
                         std::nullopt, -1, 0, 25, std::nullopt);
}

/// An entry holding `text` compressed, with its true size.
NavigationEntry with_text(const std::string& text) { return with_payload(zlib(text), text.size()); }

// Follows a filled-in source and then a default one through build_history_entry. Text is cleaned
// on the way in, so the getters already return the decoded form.
TEST(NavigationEntryTest, FieldsAreFormedFromTheLiveView) {
  HistoryEntrySource source = view({{{"id", "a"}, {"title", "Rock &amp; roll"}}});
  source.display_title = "Caf\xC3\xA9 &amp; <b>bar</b>";
  source.search_query = "tom &amp; jerry";
  source.search_type = "playlists";
  // Empty strings for the token and the section mean "none" and come back as nullopt, whereas the
  // collection id "PL9" is kept.
  source.next_page_token = "";
  source.library_section = "";
  source.library_collection_id = "PL9";
  // A negative count is raised to 0 rather than stored.
  source.displayed_count = -4;
  // A context without members counts as no context. The non-empty one at the end of this test must
  // come back unchanged.
  source.collection_context = Record::object();
  const NavigationEntry entry = build_history_entry(source);
  EXPECT_EQ(entry.view_state(), "search_results");
  // References are decoded, tags stay, non-ASCII comes back unchanged.
  EXPECT_EQ(entry.display_title(), "Caf\xC3\xA9 & <b>bar</b>");
  EXPECT_EQ(entry.search_query(), "tom & jerry");
  EXPECT_EQ(entry.search_type(), "playlists");
  EXPECT_EQ(entry.next_page_token(), std::nullopt);
  EXPECT_EQ(entry.library_section(), std::nullopt);
  EXPECT_EQ(entry.library_collection_id(), "PL9");
  EXPECT_EQ(entry.displayed_count(), 0);
  EXPECT_EQ(entry.collection_context(), std::nullopt);
  // The item's title went in as "Rock &amp;amp; roll". It is decoded before packing, so the
  // restored record has the plain ampersand.
  const auto items = entry.restore_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["title"], "Rock & roll");

  // A source with nothing set must still form a valid entry: no payload, no weight against the
  // byte bound, no focused row (index -1) and the default page size of 25.
  const NavigationEntry bare = build_history_entry(HistoryEntrySource{});
  EXPECT_EQ(bare.view_state(), "");
  EXPECT_EQ(bare.display_title(), "");
  EXPECT_EQ(bare.search_query(), "");
  EXPECT_EQ(bare.displayed_count(), 0);
  EXPECT_EQ(bare.items_payload(), "");
  EXPECT_EQ(bare.retained_bytes(), 0u);
  EXPECT_TRUE(bare.restore_items().empty());
  EXPECT_EQ(bare.focus_state(), (ListRestoreState{std::nullopt, -1}));
  EXPECT_EQ(bare.focus_page(), 0);
  EXPECT_EQ(bare.page_size(), 25);

  source.collection_context = Record{{"type", "playlist"}, {"id", "PL1"}};
  EXPECT_EQ(build_history_entry(source).collection_context(), source.collection_context);
}

// Focus state and page size arrive as loose records, so each row of the table pairs raw input with
// the cleaned identity, index, page and size. The page is the index divided by the page size,
// rounded down: row 60 at 25 a page is on page 2, and row 9 at 4 a page is also on page 2.
TEST(NavigationEntryTest, FocusStateAndPageSizeAreCleaned) {
  struct Case {
    Record focus_state;
    Record page_size;
    std::optional<RowIdentity> identity;
    long index;
    long page;
    long size;
  };
  const RowIdentity abc{"video", "abc"};
  // Identity and index are cleaned separately, so a bad identity does not cost the index. An
  // identity needs exactly two parts and a non-empty id; an empty kind becomes "video". Indexes
  // given as text or fractions are converted ("7" to 7, 9.8 to 9), and unreadable ones become -1.
  // A negative index stays as it is but lies on page 0. Page sizes below 1 become 1, while missing
  // or unreadable ones become 25.
  const Case cases[] = {
      {Record(), 25, std::nullopt, -1, 0, 25},
      {Record::object(), 25, std::nullopt, -1, 0, 25},
      {{{"identity", {"video", "abc"}}, {"index", 60}}, 25, abc, 60, 2, 25},
      {{{"identity", {"", "abc"}}, {"index", 3}}, 25, abc, 3, 0, 25},
      {{{"identity", {"video", ""}}, {"index", 3}}, 25, std::nullopt, 3, 0, 25},
      {{{"identity", {"video", "abc", "x"}}}, 25, std::nullopt, -1, 0, 25},
      {{{"identity", "abc"}, {"index", "7"}}, 25, std::nullopt, 7, 0, 25},
      {{{"index", "seven"}}, 25, std::nullopt, -1, 0, 25},
      {{{"index", -3}}, 25, std::nullopt, -3, 0, 25},
      {{{"index", 9}}, 0, std::nullopt, 9, 9, 1},
      {{{"index", 9}}, -5, std::nullopt, 9, 9, 1},
      {{{"index", 9}}, Record(), std::nullopt, 9, 0, 25},
      {{{"index", 9}}, "many", std::nullopt, 9, 0, 25},
      {{{"index", 9}}, "4", std::nullopt, 9, 2, 4},
      {{{"index", 9.8}}, 4.9, std::nullopt, 9, 2, 4},
      {{{"index", true}}, 25, std::nullopt, 1, 0, 25},
  };
  for (const Case& c : cases) {
    HistoryEntrySource source = view();
    source.focus_state = c.focus_state;
    source.page_size = c.page_size;
    const NavigationEntry entry = build_history_entry(source);
    const std::string where = c.focus_state.dump() + " / " + c.page_size.dump();
    EXPECT_EQ(entry.focus_identity(), c.identity) << where;
    EXPECT_EQ(entry.focus_index(), c.index) << where;
    EXPECT_EQ(entry.focus_page(), c.page) << where;
    EXPECT_EQ(entry.page_size(), c.size) << where;
    EXPECT_EQ(entry.focus_state(), (ListRestoreState{c.identity, c.index})) << where;
  }
}

TEST(NavigationEntryTest, PayloadIsCompactUtf8JsonCompressedAtLevelSix) {
  const std::vector<Record> items = {{{"title", "Caf\xC3\xA9 &lt;3"}, {"id", "b"}}, {{"id", "a"}}};
  // The comparison is byte for byte, so a change of member order, spacing, escaping or compression
  // level fails here. "title" stands before "id" in the input and must stay there.
  const std::string payload = vt::ui::compress_history_items(items);
  // Members keep their own order, nothing is escaped that need not be, no white space.
  EXPECT_EQ(payload, zlib("[{\"title\":\"Caf\xC3\xA9 <3\",\"id\":\"b\"},{\"id\":\"a\"}]"));
  // No items pack to an empty string, not to a compressed "[]", so a view without rows weighs
  // nothing.
  EXPECT_EQ(vt::ui::compress_history_items({}), "");

  // Values JSON cannot hold come back as their text rather than as null.
  const auto packed =
      vt::ui::pack_history_items({{{"id", "n"}, {"score", std::numeric_limits<double>::infinity()}}});
  // The packer's own text_bytes has to be passed on, because restoring rejects a payload whose
  // inflated size differs from the recorded one.
  const NavigationEntry odd = with_payload(packed.compressed, packed.text_bytes);
  ASSERT_EQ(odd.restore_items().size(), 1u);
  EXPECT_TRUE(odd.restore_items()[0]["score"].is_string());
}

// A payload that cannot be read must give an empty list, never an exception or half a list. The
// size has to match exactly: one byte too few or too many is enough to lose the items, even though
// the stream itself is valid.
TEST(NavigationEntryTest, UnreadablePayloadsRestoreAsNoItems) {
  const std::string two = "[{\"id\":\"a\"},7,{\"id\":\"b\"}]";
  const std::pair<NavigationEntry, std::size_t> cases[] = {
      {with_payload("", 0), 0},
      {with_payload("not a zlib stream", 17), 0},
      {with_text("{\"id\":\"a\"}"), 0},              // a record, not a list
      {with_text("[1,\"two\",[3]]"), 0},             // no records among the elements
      {with_text(two), 2},                           // the others are dropped
      {with_text("[{\"id\":\"\xFF\"}]"), 0},         // not UTF-8
      {with_text("[{\"id\":"), 0},                   // cut short
      {with_payload(zlib(two), two.size() - 1), 0},  // inflates past its recorded size
      {with_payload(zlib(two), two.size() + 1), 0},  // falls short of it
      {with_payload(zlib(two), 0), 0},
  };
  for (const auto& [entry, count] : cases) {
    EXPECT_EQ(entry.restore_items().size(), count) << entry.items_payload().size();
  }
  // Elements that are not records still make a payload; they are dropped on the way back.
  EXPECT_FALSE(vt::ui::compress_history_items({"text", 5}).empty());
}

// A long list's view left for Back comes back whole, however far its text inflates (the
// language packs' inflate cap is 32 MiB; the Back history's cap is the entry's own text).
TEST(NavigationEntryTest, ItemsOfMoreThanThirtyTwoMebibytesComeBackWhole) {
  // The description alone is 33 * 1048576 = 34603008 bytes, just above 32 MiB. The short record
  // after it shows that the end of the text was read too.
  const std::string text =
      "[{\"id\":\"a\",\"description\":\"" + std::string((std::size_t{33} << 20), 'd') + "\"},{\"id\":\"b\"}]";
  const std::vector<Record> restored = with_text(text).restore_items();
  ASSERT_EQ(restored.size(), 2u);
  // get_ref looks at the string in place, which avoids copying 33 MiB for a length check.
  EXPECT_EQ(restored[0]["description"].get_ref<const std::string&>().size(), std::size_t{33} << 20);
  EXPECT_EQ(restored[1]["id"], "b");
}

TEST(NavigationHistoryTest, CountBoundDropsTheOldest) {
  struct Case {
    long long max_history;
    std::size_t left;
  };
  // Twelve entries titled "0" to "11" are trimmed. A limit of 10 drops "0" and "1", so "2" becomes
  // the front. A limit of 0 empties the history, and a negative one means no bound at all.
  for (const Case& c : {Case{10, 10}, Case{0, 0}, Case{-1, 12}, Case{12, 12}, Case{20, 12}}) {
    NavigationHistory history;
    for (int i = 0; i < 12; ++i) history.push_back(weighing(1, std::to_string(i)));
    vt::ui::trim_history(history, c.max_history);
    ASSERT_EQ(history.size(), c.left) << c.max_history;
    if (!history.empty()) {
      EXPECT_EQ(history.back().display_title(), "11");
    }
    if (c.left == 10) {
      EXPECT_EQ(history.front().display_title(), "2");
    }
  }
}

// The payloads weigh 3 + 4 + 5 = 12 MiB against a bound of 8. Dropping the oldest leaves 9, still
// too much; dropping the next leaves 5, which fits.
TEST(NavigationHistoryTest, ByteBoundDropsTheOldestUntilThePayloadsFit) {
  constexpr std::size_t MIB = 1024 * 1024;
  NavigationHistory history;
  history.push_back(weighing(3 * MIB, "3"));
  history.push_back(weighing(4 * MIB, "4"));
  history.push_back(weighing(5 * MIB, "5"));
  EXPECT_EQ(vt::ui::retained_history_bytes(history), 12 * MIB);
  vt::ui::trim_history(history, 10, 8 * static_cast<long long>(MIB));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].display_title(), "5");

  // The newest entry has no special standing: a single one of 9 MiB is over the bound and goes as
  // well, leaving nothing to go back to.
  NavigationHistory alone;
  alone.push_back(weighing(9 * MIB));
  vt::ui::trim_history(alone, 10, 8 * static_cast<long long>(MIB));
  EXPECT_TRUE(alone.empty());

  // For bytes, 0 means no bound, just like a missing or negative value. This differs from the
  // count, where 0 keeps nothing.
  for (const std::optional<long long> no_bound :
       {std::optional<long long>(), std::optional<long long>(0), std::optional<long long>(-1)}) {
    NavigationHistory kept;
    kept.push_back(weighing(9 * MIB));
    vt::ui::trim_history(kept, 10, no_bound);
    EXPECT_EQ(kept.size(), 1u);
  }
}

TEST(NavigationHistoryTest, ConfiguredBoundsBecomeUsableNumbers) {
  // Numbers are cut to whole ones, numeric text is converted, booleans count as 1 and 0, and
  // negatives become 0. Values that are no number at all fall back to 10.
  const std::pair<Record, long long> cases[] = {{12, 12},       {"12", 12},   {7.9, 7},
                                                {true, 1},      {false, 0},   {-5, 0},
                                                {Record(), 10}, {"many", 10}, {Record::array(), 10}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(vt::ui::normalized_history_limit(value), expected) << value.dump();
  }
  // The default is 8 * 1024 * 1024 bytes. A configured "0" stays 0, which trim_history then takes
  // as no byte bound.
  EXPECT_EQ(vt::ui::normalized_byte_limit(Record()), 8388608);
  EXPECT_EQ(vt::ui::normalized_byte_limit("0"), 0);
  // -3 can be read as a number, so it is raised to 0 and the fallback 5 is not used.
  EXPECT_EQ(vt::ui::normalized_byte_limit(-3, 5), 0);
  EXPECT_EQ(vt::ui::normalized_history_limit("x", -2), -2);  // the fallback is not clamped
}

// The first non-empty field of id, url and title names the record, and a query serves where there
// is none of them. The choice is made before trimming: an id of "" passes on to the next field,
// but one of three blanks is chosen, trims to nothing and leaves the record without an identity.
// Numbers are turned into text, and a missing or empty type counts as "video".
TEST(RowIdentityTest, RecordsAreNamedIndependentlyOfTheirRow) {
  const std::pair<Record, std::optional<RowIdentity>> cases[] = {
      {{{"id", " abc "}}, RowIdentity{"video", "abc"}},
      {{{"type", ""}, {"id", "abc"}}, RowIdentity{"video", "abc"}},
      {{{"type", "video"}, {"id", "abc"}}, RowIdentity{"video", "abc"}},
      {{{"type", "playlist"}, {"id", "PL"}}, RowIdentity{"playlist", "PL"}},
      {{{"url", "https://x/y"}, {"title", "T"}}, RowIdentity{"video", "https://x/y"}},
      {{{"title", "T"}}, RowIdentity{"video", "T"}},
      {{{"type", "videos"}, {"query", "cats"}}, RowIdentity{"videos", "cats"}},
      {{{"id", ""}, {"url", ""}, {"title", "T"}}, RowIdentity{"video", "T"}},
      {{{"id", "   "}, {"url", "u"}, {"title", "T"}}, std::nullopt},  // blanks hide the rest
      {{{"id", 42}}, RowIdentity{"video", "42"}},
      {Record::object(), std::nullopt},
      {Record(), std::nullopt},
      {{{"type", "video"}}, std::nullopt},
  };
  for (const auto& [item, identity] : cases) {
    EXPECT_EQ(vt::ui::media_item_identity_for_restore(item), identity) << item.dump();
  }
}

}  // namespace
