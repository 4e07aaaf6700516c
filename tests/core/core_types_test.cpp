// SPDX-License-Identifier: MIT
#include "core/core_types.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

using vt::CollectionContext;
using vt::Record;

// Pins the text forms of the enumerations and a small value type that names a collection. A member
// and its text are two views of one value: `values` and `to_string` go to text, while `coerce` and
// `try_coerce` come back from texts, records and members of other enumerations. Where nothing
// matches, `try_coerce` gives no value and `coerce` gives the caller's default.
// `CollectionContext` is filled from a record in a similarly lenient way and is then compared and
// hashed by its content.
TEST(StringEnum, ValuesAreInDefinitionOrder) {
  const auto media = vt::values<vt::MediaType>();
  EXPECT_EQ(std::vector<std::string_view>(media.begin(), media.end()),
            (std::vector<std::string_view>{"video", "playlist", "channel", "url", "unknown"}));
  const auto formats = vt::values<vt::OutputFormat>();
  EXPECT_EQ(std::vector<std::string_view>(formats.begin(), formats.end()),
            (std::vector<std::string_view>{"best", "audio"}));
  EXPECT_EQ(vt::values<vt::SearchType>().size(), 6u);
  EXPECT_EQ(vt::to_string(vt::LibrarySection::SAVED_PLAYLISTS), "saved_playlists");
  EXPECT_EQ(vt::to_string(vt::DownloadStatus::CANCELLED), "cancelled");
}

TEST(StringEnum, MemberEqualsItsText) {
  EXPECT_TRUE(vt::RepeatMode::ONE == std::string_view("one"));
  EXPECT_FALSE(vt::RepeatMode::ONE == std::string_view("all"));
  // `std::less<>` lets the map be searched with a `string_view`; with the default comparison,
  // `find` would need a `std::string`.
  std::map<std::string, int, std::less<>> by_text{{"one", 1}};
  EXPECT_EQ(by_text.find(vt::to_string(vt::RepeatMode::ONE))->second, 1);
}

// `name` ends up in the name of the generated test as well as in the failure text, so it must be
// unique within the list. An empty `expected` means that the input matches no member.
struct CoerceCase {
  const char* name;
  Record input;
  std::optional<vt::MediaType> expected;
};

class MediaTypeCoerce : public ::testing::TestWithParam<CoerceCase> {};

// Runs both functions on each input, which ties them together: `coerce` must give the default
// exactly where `try_coerce` gives nothing.
TEST_P(MediaTypeCoerce, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(vt::try_coerce<vt::MediaType>(c.input), c.expected) << c.name;
  EXPECT_EQ(vt::coerce(c.input, vt::MediaType::UNKNOWN), c.expected.value_or(vt::MediaType::UNKNOWN));
}

// Blanks, tabs and line ends around a text are trimmed, but its case counts, so "Video" is no
// member. A value that isn't text never matches, not even a list whose one element is a member's
// text.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MediaTypeCoerce,
    ::testing::Values(CoerceCase{"exact", "video", vt::MediaType::VIDEO},
                      CoerceCase{"trimmed", "  channel\n", vt::MediaType::CHANNEL},
                      CoerceCase{"tabs and returns", "\tplaylist\r\n", vt::MediaType::PLAYLIST},
                      CoerceCase{"case matters", "Video", std::nullopt},
                      CoerceCase{"none", nullptr, std::nullopt}, CoerceCase{"empty text", "", std::nullopt},
                      CoerceCase{"blanks only", "   ", std::nullopt}, CoerceCase{"zero", 0, std::nullopt},
                      CoerceCase{"false", false, std::nullopt},
                      CoerceCase{"empty list", Record::array(), std::nullopt},
                      CoerceCase{"empty record", Record::object(), std::nullopt},
                      CoerceCase{"number", 1, std::nullopt},
                      CoerceCase{"list with member text", Record::array({"video"}), std::nullopt},
                      CoerceCase{"url", "url", vt::MediaType::URL}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in a test name, so "tabs and
      // returns" becomes "tabs_and_returns".
      std::string n = info.param.name;
      // The cast is needed because `isalnum` is undefined for a negative `char`.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(StringEnum, CoerceAcrossEnumerations) {
  // Members of different enumerations meet through their text: both of these are "playlist".
  EXPECT_EQ(vt::coerce(vt::DownloadType::PLAYLIST, vt::MediaType::UNKNOWN), vt::MediaType::PLAYLIST);
  EXPECT_EQ(vt::coerce(vt::MediaType::URL, vt::DownloadType::VIDEO), vt::DownloadType::VIDEO);
  EXPECT_EQ(vt::coerce(Record(1), vt::RepeatMode::OFF), vt::RepeatMode::OFF);
  EXPECT_EQ(vt::coerce(Record("audio"), vt::OutputFormat::BEST), vt::OutputFormat::AUDIO);
  EXPECT_EQ(vt::coerce(std::string_view(" audio "), vt::OutputFormat::BEST), vt::OutputFormat::AUDIO);
  EXPECT_EQ(vt::coerce("nope", vt::OutputFormat::BEST), vt::OutputFormat::BEST);
  EXPECT_EQ(vt::try_coerce<vt::SearchType>(Record("playlists")), vt::SearchType::PLAYLISTS);
  EXPECT_EQ(vt::try_coerce<vt::LibrarySection>(vt::SearchType::PLAYLISTS), vt::LibrarySection::PLAYLISTS);
  EXPECT_EQ(vt::try_coerce<vt::LibrarySection>(Record("nothing")), std::nullopt);
}

TEST(CollectionContextTest, FromItemReadsThreeKeys) {
  EXPECT_EQ(CollectionContext::from_item(nullptr), CollectionContext("", "", ""));
  EXPECT_EQ(CollectionContext::from_item(Record::object()), CollectionContext("", "", ""));

  const Record no_title = {{"type", "playlist"}, {"id", "PL1"}, {"owned", true}};
  // The missing title equals the one the two-argument constructor leaves, which is empty; the
  // extra key "owned" has no effect.
  EXPECT_EQ(CollectionContext::from_item(no_title), CollectionContext("playlist", "PL1"));

  const Record numeric = {{"type", "channel"}, {"id", 42}, {"title", " Spaced "}};
  const auto ctx = CollectionContext::from_item(numeric);
  EXPECT_EQ(ctx.id(), "42");
  EXPECT_EQ(ctx.title(), " Spaced ") << "surrounding blanks are kept";

  // False, 0 and null all read as empty text, although the 42 above became "42". An id of 0 is
  // therefore the same as no id.
  const Record zero = {{"type", false}, {"id", 0}, {"title", nullptr}};
  EXPECT_EQ(CollectionContext::from_item(zero), CollectionContext("", "", ""));
}

TEST(CollectionContextTest, ValueSemanticsAndHashing) {
  const Record item = {{"type", "playlist"}, {"id", "PL1"}, {"title", "Mix"}};
  const auto a = CollectionContext::from_item(item);
  const auto b = CollectionContext::from_item(item);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, CollectionContext("playlist", "PL1", "Other"));
  // Equal contexts must also hash alike; otherwise the set could keep both.
  std::unordered_set<CollectionContext> set{a, b};
  EXPECT_EQ(set.size(), 1u);
  // Checked while compiling: a setter or a mutable reference would let a context change its hash
  // while it sits in a set.
  static_assert(!std::is_assignable_v<decltype(a.title())&, std::string>, "fields cannot be changed");
}
