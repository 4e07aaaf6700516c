// SPDX-License-Identifier: MIT
// The text rules the providers compare and tidy with, the LRCLIB score, and both providers
// against loopback fakes of their services.
#include "services/lyrics/providers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_lyrics.h"
#include "support/temp_env.h"

namespace {

using vt::Record;
using vt::services::lyrics::FallbackLyricsProvider;
using vt::services::lyrics::LookupStatus;
using vt::services::lyrics::LrclibProvider;
using vt::services::lyrics::LyricsHttpClient;
using vt::services::lyrics::LyricsQuery;
using vt::test::FakeLrclib;
using vt::test::FakeLyricsOvh;

// Checks the text helpers and the score as plain functions over tables, then runs both providers
// over HTTP against local fakes. In a provider test the fake is first given records or a forced
// answer, lookup() sends the request, and the test reads the result and often the request the fake
// recorded. The statuses keep three cases apart: an answer without usable lyrics, an answer of the
// wrong shape, and a service that is failing for now.
TEST(LyricsText, NormalizeMatchText) {
  // Null, false, 0 and an empty array count as no text, while 12 becomes "12". Each run of
  // characters that are not word characters turns into one space, so "Don't" splits in two; an
  // underscore is a word character and stays. Composed and decomposed accents do not compare
  // equal: one keeps its é, the other ends up as a plain e.
  const std::vector<std::pair<Record, std::string>> cases = {
      {nullptr, ""},
      {false, ""},
      {0, ""},
      {"", ""},
      {Record::array(), ""},
      {"  Hello   World  ", "hello world"},
      {"Don't Stop", "don t stop"},
      {"(Live) - Remastered!", "live remastered"},
      {"Straße", "strasse"},
      {"Café", "café"},
      {"Cafe\u0301", "cafe"},  // the combining accent is not a word character
      {"snake_case\ttab", "snake_case tab"},
      {"\u00a0nbsp\u3000ideographic\u2028", "nbsp ideographic"},
      {"ÉCOLE №5", "école 5"},
      {12, "12"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(vt::services::lyrics::normalize_match_text(value), expected) << value.dump();
  }
}

TEST(LyricsText, CleanLyrics) {
  // Only text counts here, so 42 gives nothing, unlike in normalize_match_text. Line endings are
  // unified before runs of newlines are cut to two: "a\r\n\r\n\r\nb" becomes three newlines first
  // and then two. In the other order the carriage returns would hide the run.
  const std::vector<std::pair<Record, std::string>> cases = {
      {nullptr, ""},
      {42, ""},
      {"  \n\n  ", ""},
      {"a\r\nb\rc", "a\nb\nc"},
      {"a\n\nb", "a\n\nb"},
      {"a\n\n\n\nb", "a\n\nb"},
      {"a\r\n\r\n\r\nb", "a\n\nb"},
      {"a\n \n\nb", "a\n \n\nb"},  // a blank line with a space breaks the run
      {"\n\tverse\n\n", "verse"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(vt::services::lyrics::clean_lyrics(value), expected) << value.dump();
  }
}

TEST(LyricsText, PlainLyricsAreTakenFirstThenSyncedOnesWithoutTheirTags) {
  using vt::services::lyrics::plain_from_lrclib_record;
  EXPECT_EQ(
      plain_from_lrclib_record({{"plainLyrics", "Line one\nLine two"}, {"syncedLyrics", "[00:01.00] x"}}),
      "Line one\nLine two");
  // The plain lyrics are only blanks, so the synced ones are used. Lines with nothing left after
  // their tags, such as the "[ar: Someone]" line and the closing time tag, disappear along with
  // the empty line. "Chorus" loses both tags in front of it but keeps "[x2]", which does not open
  // the line.
  const Record synced = {
      {"plainLyrics", "   "},
      {"syncedLyrics",
       "[ar: Someone]\n[ti: Song]\n[00:01.00] First line\n\n[00:05.20][01:05.20]Chorus [x2]\n"
       "  [00:09.00]   Last <00:09.50> word\nplain line\n[00:12.00]"}};
  // Tags are removed only where they open the line: one after leading blanks stays.
  EXPECT_EQ(plain_from_lrclib_record(synced),
            "First line\nChorus [x2]\n[00:09.00]   Last <00:09.50> word\nplain line");
  // Unicode line separators split lines too, which is why the second tag counts as opening a line
  // and is removed.
  EXPECT_EQ(plain_from_lrclib_record({{"syncedLyrics", "[00:01.00]a\u2028[00:02.00]b\u0085c"}}), "a\nb\nc");
  EXPECT_EQ(plain_from_lrclib_record({{"plainLyrics", nullptr}, {"syncedLyrics", nullptr}}), "");
  EXPECT_EQ(plain_from_lrclib_record({{"trackName", "no lyrics keys"}}), "");
  // A tag that never closes is not a tag.
  EXPECT_EQ(plain_from_lrclib_record({{"syncedLyrics", "[00:01 unclosed"}}), "[00:01 unclosed");
}

struct ScoreCase {
  const char* what;
  Record record;
  LyricsQuery query;
  double expected;
};

TEST(LrclibScore, Table) {
  // Takes the title first, whereas a LyricsQuery starts with the artist.
  const auto rec = [](Record title, Record artist, Record duration) {
    return Record{{"trackName", std::move(title)},
                  {"artistName", std::move(artist)},
                  {"duration", std::move(duration)}};
  };
  // The score is a sum. An equal title gives 50 and a contained one 25; an equal artist gives 35
  // and a contained one 18. A duration within 2 s adds 30, within 5 s 18, within 10 s 8, within 20
  // s nothing, and beyond that it takes 20 away; each bound belongs to the better step. The first
  // row is 50 + 35 + 30 = 115, and "just over 20 s" is 50 - 20 = 30. A duration that is missing or
  // unreadable on either side neither adds nor costs anything.
  const std::vector<ScoreCase> cases = {
      {"all equal, duration close", rec("Song", "Band", 200), {"Band", "Song", 201.0}, 115.0},
      {"case, spacing, punctuation",
       rec("  song!! ", "THE-BAND", 200),
       {"The Band", "Song", std::nullopt},
       85.0},
      {"title contained, artist no match, within 2 s",
       rec("Song (Live)", "Other", 200),
       {"Band", "Song", 202.0},
       55.0},
      {"artist contained", rec("x", "The Band", nullptr), {"Band", "Song", std::nullopt}, 18.0},
      {"one letter contained anywhere", rec("Always", "", nullptr), {"", "a", std::nullopt}, 25.0},
      {"inner apostrophe splits the word", rec("Dont", "", nullptr), {"", "Don't", std::nullopt}, 0.0},
      {"punctuation-only artist", rec("Song", "Band", nullptr), {"!!!", "Song", std::nullopt}, 50.0},
      {"exactly 5 s", rec("Song", "", 205), {"", "Song", 200.0}, 68.0},
      {"exactly 10 s", rec("Song", "", 210), {"", "Song", 200.0}, 58.0},
      {"exactly 20 s", rec("Song", "", 220), {"", "Song", 200.0}, 50.0},
      {"just over 20 s", rec("Song", "", 220.01), {"", "Song", 200.0}, 30.0},
      {"duration as numeric text", rec("Song", "", "199.5"), {"", "Song", 200.0}, 80.0},
      {"duration text that is no number", rec("Song", "", "soon"), {"", "Song", 200.0}, 50.0},
      {"duration true counts as 1", rec("Song", "", true), {"", "Song", 2.0}, 80.0},
      {"duration null", rec("Song", "", nullptr), {"", "Song", 200.0}, 50.0},
      {"no duration asked", rec("Song", "", 900), {"", "Song", std::nullopt}, 50.0},
      {"duration text nan", rec("Song", "", "nan"), {"", "Song", 200.0}, 50.0},
  };
  for (const ScoreCase& c : cases) {
    EXPECT_DOUBLE_EQ(LrclibProvider::score(c.record, c.query), c.expected) << c.what;
  }
}

// The order of the members matters: the variable is set before the client and the fakes are built,
// and each provider needs the client and the address of a fake that already exists.
class LyricsProviders : public ::testing::Test {
 protected:
  vt::test::ScopedEnv ca_{"VELLUMTIDE_TEST_CA_FILE", vt::test::TestCa::shared().ca_file().string()};
  std::shared_ptr<LyricsHttpClient> client_ =
      std::make_shared<LyricsHttpClient>("Vellumtide/2.0 (test)", 2.0);
  FakeLrclib lrclib_;
  FakeLyricsOvh ovh_;
  LrclibProvider lrclib_provider_{client_, lrclib_.base_url()};
  FallbackLyricsProvider ovh_provider_{client_, ovh_.base_url()};
};

TEST_F(LyricsProviders, LrclibSendsTheTitleAlwaysAndTheArtistOnlyWhenKnown) {
  (void)lrclib_provider_.lookup({"Björk & Co", "Army of Me", std::nullopt});
  (void)lrclib_provider_.lookup({"", "Army of Me", 200.0});
  const auto requests = lrclib_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The artist's "&" has to be encoded, or it would end the parameter and leave only "Björk" to
  // search for. Spaces become "+" here, but "%20" in the path of the other service.
  EXPECT_EQ(requests[0].target, "/api/search?track_name=Army+of+Me&artist_name=Bj%C3%B6rk+%26+Co");
  EXPECT_EQ(requests[1].target, "/api/search?track_name=Army+of+Me");
  EXPECT_EQ(requests[0].header("User-Agent"), "Vellumtide/2.0 (test)");
}

TEST_F(LyricsProviders, LrclibAnswersWithTheBestRecordAboveTheMinimum) {
  const LyricsQuery query{"Band", "Song", 200.0};
  // Skipped: not an object, no lyrics at all (though it would score highest). Then a weak
  // match, the best one, and one as good that comes later.
  lrclib_.set_records(Record::array({"junk", FakeLrclib::record("Band", "Song", 200, "", ""),
                                     FakeLrclib::record("Other", "Song (Live)", 260, "weak"),
                                     FakeLrclib::record("Band", "Song", 201, "best\r\n\r\n\r\nverse"),
                                     FakeLrclib::record("Band", "Song", 199, "tied later")}));
  // The records of 201 and 199 seconds are both one second off and score 115, and the earlier one
  // wins the tie. The weak one gets 25 for its contained title and loses 20 for being 60 seconds
  // off.
  auto result = lrclib_provider_.lookup(query);
  EXPECT_EQ(result.status, LookupStatus::Found);
  EXPECT_EQ(result.provider, "LRCLIB");
  EXPECT_EQ(result.lyrics, "best\n\nverse");
  EXPECT_DOUBLE_EQ(result.confidence, 115.0);

  // A title match alone (50) is not enough with an artist asked for (55), enough without (40).
  lrclib_.set_records(Record::array({FakeLrclib::record("Nobody", "Song", 900, "title only")}));
  // No duration is asked for, so the record's 900 seconds cost nothing and the score stays at 50.
  EXPECT_EQ(lrclib_provider_.lookup({"Band", "Song", std::nullopt}).status, LookupStatus::NotFound);
  result = lrclib_provider_.lookup({"", "Song", std::nullopt});
  EXPECT_EQ(result.status, LookupStatus::Found);
  EXPECT_DOUBLE_EQ(result.confidence, 50.0);

  // Synced lyrics stand in for missing plain ones.
  lrclib_.set_records(
      Record::array({FakeLrclib::record("Band", "Song", 200, "", "[00:01.00] one\n\n[00:02.00] two")}));
  EXPECT_EQ(lrclib_provider_.lookup(query).lyrics, "one\ntwo");
}

TEST_F(LyricsProviders, LrclibAnswerShapesAndStatuses) {
  const LyricsQuery query{"Band", "Song", std::nullopt};
  lrclib_.set_records(Record::array());
  EXPECT_EQ(lrclib_provider_.lookup(query).status, LookupStatus::NotFound);
  // Valid JSON is not enough: a single record outside an array is an invalid response, while the
  // empty array above is a proper answer that nothing was found.
  lrclib_.force({200, R"({"trackName":"Song"})"});
  EXPECT_EQ(lrclib_provider_.lookup(query).status, LookupStatus::InvalidResponse);
  lrclib_.force({200, "null"});
  EXPECT_EQ(lrclib_provider_.lookup(query).status, LookupStatus::InvalidResponse);
  lrclib_.force({429, R"({"message":"Too many requests"})"});
  const auto throttled = lrclib_provider_.lookup(query);
  EXPECT_EQ(throttled.status, LookupStatus::TemporaryFailure);
  // The name is filled in on failure too. ProviderHealth keeps its counts by that name.
  EXPECT_EQ(throttled.provider, "LRCLIB");
  EXPECT_TRUE(throttled.lyrics.empty());
}

TEST_F(LyricsProviders, TheSecondServiceIsAskedByArtistAndTitleInThePath) {
  ovh_.add("AC/DC", "Back In Black?", "Back in black\r\nI hit the sack\n\n\n\n");
  const auto result = ovh_provider_.lookup({"AC/DC", "Back In Black?", 255.0});
  EXPECT_EQ(result.status, LookupStatus::Found);
  EXPECT_EQ(result.provider, FallbackLyricsProvider::NAME);
  EXPECT_EQ(result.lyrics, "Back in black\nI hit the sack");
  EXPECT_DOUBLE_EQ(result.confidence, 60.0);
  ASSERT_EQ(ovh_.requests().size(), 1u);
  // Unencoded, the slash in "AC/DC" would make an extra path segment and the question mark would
  // start a query string.
  EXPECT_EQ(ovh_.requests()[0].target, "/v1/AC%2FDC/Back%20In%20Black%3F");

  EXPECT_EQ(ovh_provider_.lookup({"Nobody", "Nothing", std::nullopt}).status, LookupStatus::NotFound);
  ovh_.force({200, R"({"lyrics":"  \n "})"});
  EXPECT_EQ(ovh_provider_.lookup({"A", "B", std::nullopt}).status, LookupStatus::NotFound);
  ovh_.force({200, R"(["not", "an", "object"])"});
  EXPECT_EQ(ovh_provider_.lookup({"A", "B", std::nullopt}).status, LookupStatus::InvalidResponse);
  ovh_.force({503, "down"});
  EXPECT_EQ(ovh_provider_.lookup({"A", "B", std::nullopt}).status, LookupStatus::TemporaryFailure);

  // Without an artist nothing is asked.
  const std::size_t sent = ovh_.request_count();
  // A request that was sent can also end in NotFound, as for "Nobody" above, so the status alone
  // proves nothing and the request counts are compared.
  EXPECT_EQ(ovh_provider_.lookup({"", "Song", std::nullopt}).status, LookupStatus::NotFound);
  EXPECT_EQ(ovh_.request_count(), sent);
}

// An artist or a title that is a dot segment would be removed from the path on the way ("AC"
// and ".." asked for "/v1/"): its dots are sent encoded, and the service gets what was asked.
TEST_F(LyricsProviders, AnArtistOrTitleOfDotsIsAskedForAsItIs) {
  const struct {
    const char* artist;
    const char* title;
    const char* target;
  } cases[] = {
      {"AC", "..", "/v1/AC/%2E%2E"},
      {"..", "Song", "/v1/%2E%2E/Song"},
      {".", ".", "/v1/%2E/%2E"},
      {"...", "a.b", "/v1/.../a.b"},  // no dot segment: the dots stay
  };
  for (const auto& c : cases) {
    // The words differ from row to row, so getting the right ones back shows that the fake read
    // the same artist and title out of the path.
    ovh_.add(c.artist, c.title, std::string("words of ") + c.artist + " " + c.title);
    const auto result = ovh_provider_.lookup({c.artist, c.title, std::nullopt});
    EXPECT_EQ(result.status, LookupStatus::Found) << c.artist << " " << c.title;
    EXPECT_EQ(result.lyrics, std::string("words of ") + c.artist + " " + c.title);
    ASSERT_FALSE(ovh_.requests().empty());
    EXPECT_EQ(ovh_.requests().back().target, c.target);
  }
}

}  // namespace
