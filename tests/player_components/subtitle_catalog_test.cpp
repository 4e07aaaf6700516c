// SPDX-License-Identifier: MIT
// The subtitle track records and catalogue on track lists as libmpv reports them for the video
// service's captions: manual and automatic captions, translations, languages, the original
// caption track, and tracing a caption load error in the log back to its track.
#include "player_components/subtitle_catalog.h"

#include <gtest/gtest.h>

#include "support/hostile_texts.h"

namespace {

using vt::Record;
using vt::player::SubtitleTrack;
using vt::player::SubtitleTrackCatalog;

const char* const CAPTIONS = "https://www.youtube.com/api/timedtext?v=abc&fmt=vtt";

// The title and address keys are added only when given, so a short call yields an entry that
// really lacks them, not one holding empty strings. The external flag follows from whether there
// is an address.
Record sub(int id, const std::string& lang, const std::string& title = "", const std::string& address = "",
           bool is_default = false) {
  Record entry{{"type", "sub"},         {"id", id},
               {"lang", lang},          {"codec", "webvtt"},
               {"default", is_default}, {"external", !address.empty()}};
  if (!title.empty()) entry["title"] = title;
  if (!address.empty()) entry["external-filename"] = address;
  return entry;
}

// CAPTIONS already has a query string, so further parameters are joined with an ampersand:
// caption("lang=de") ends in "&fmt=vtt&lang=de".
std::string caption(const std::string& query) { return std::string(CAPTIONS) + "&" + query; }

std::vector<int> ids(const SubtitleTrackCatalog& catalog) {
  std::vector<int> found;
  for (const auto& track : catalog.tracks()) found.push_back(track.track_id.get<int>());
  return found;
}

// Uses -1 for no track, which cannot be confused with a result because the track ids in these
// tests are positive.
int id_of(const std::optional<SubtitleTrack>& track) { return track ? track->track_id.get<int>() : -1; }

// A video with a video and an audio track, manual English captions, German captions, the
// automatic captions in the original language, and a translation of them into French.
const Record RECORDED = Record::array({
    Record{{"type", "video"}, {"id", 1}, {"codec", "h264"}},
    Record{{"type", "audio"}, {"id", 1}, {"lang", "en"}},
    sub(1, "en", "English", caption("lang=en")),
    sub(2, "de", "German", caption("lang=de")),
    sub(3, "en-orig", "English (Original)", caption("lang=en&kind=asr")),
    sub(4, "fr", "French", caption("lang=en&kind=asr&tlang=fr")),
    "not a track",
    Record{{"type", "SUB"}, {"id", 9}},
});

TEST(SubtitleTrack, RecognisesTranslatedAndOriginalCaptionsFromAddressTitleAndLanguage) {
  struct Case {
    Record entry;
    bool translated, source;
  };
  // Translated and source exclude each other, and translation wins: the first two entries carry an
  // original marker in title or language, yet their tlang parameter, in either case, makes them
  // translations. After that each single sign is enough for source: the title, the "-orig" suffix
  // or kind=asr.
  const std::vector<Case> cases = {
      {sub(1, "de", "Deutsch (original)", caption("TLANG=de")), true, false},
      {sub(1, "en-orig", "", caption("lang=en&tlang=de")), true, false},
      {sub(1, "en", "English (Original)"), false, true},
      {sub(1, "EN-ORIG"), false, true},
      {sub(1, "en", "", caption("lang=en&kind=asr")), false, true},
      {sub(1, "en", "English", caption("lang=en")), false, false},
  };
  for (const auto& c : cases) {
    const auto track = SubtitleTrack::from_mpv(c.entry);
    EXPECT_EQ(track.translated, c.translated) << c.entry.dump();
    EXPECT_EQ(track.source, c.source) << c.entry.dump();
  }
}

TEST(SubtitleTrack, ReadsEveryKeyThatMayBeMissingAndLabelsTheTrack) {
  // Only the underscore spelling of the file name key is present here, while sub() writes the
  // hyphenated one; both must be read. The remaining keys are missing and must fall back to empty
  // or false instead of throwing.
  Record only_underscore{
      {"id", 5}, {"external_filename", "https://x/captions?lang=en"}, {"title", " Q &amp; A "}};
  const auto track = SubtitleTrack::from_mpv(only_underscore);
  EXPECT_EQ(track.external_filename, "https://x/captions?lang=en");
  EXPECT_EQ(track.title, " Q & A ") << "references decoded, nothing trimmed";
  EXPECT_EQ(track.codec, "");
  EXPECT_FALSE(track.is_default);
  EXPECT_FALSE(track.external);
  EXPECT_EQ(SubtitleTrack::from_mpv(Record{{"id", 5}, {"external-filename", ""}}).external_filename, "");

  // The label falls back step by step: the title even when it contradicts the language, then the
  // name of the language, then the bare code, and finally the id.
  EXPECT_EQ(SubtitleTrack::from_mpv(sub(2, "de", "English")).label(), "English");
  EXPECT_EQ(SubtitleTrack::from_mpv(sub(2, "de")).label(), "German")
      << "a code is read by its language's name";
  EXPECT_EQ(SubtitleTrack::from_mpv(sub(2, "eng")).label(), "English");
  EXPECT_EQ(SubtitleTrack::from_mpv(sub(2, "xx")).label(), "xx") << "no language of that code";
  EXPECT_EQ(SubtitleTrack::from_mpv(Record{{"id", 5}}).label(), "Track 5");

  const Record entry = SubtitleTrack::from_mpv(sub(3, "en-orig", "", caption("lang=en&kind=asr"))).as_dict();
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry.items()) keys.push_back(key);
  // The keys are compared in order, so adding, renaming or moving one in as_dict fails here. The
  // file name key is written with an underscore, whichever spelling was read.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "lang", "codec", "default", "external",
                                            "external_filename", "translated", "source"}));
  EXPECT_EQ(entry["id"], 3);
  EXPECT_EQ(entry["lang"], "en-orig");
  EXPECT_EQ(entry["source"], true);
}

// A track's title and language come from outside (yt-dlp's caption names, a media file's own
// track titles): what shows nothing yet turns the text around or reaches a screen reader as a
// control never reaches the label.
TEST(SubtitleTrack, TitlesAndLanguagesFromOutsideLoseTheirHiddenControls) {
  // The same text is sent as title and as language, so cleaning just one of the two fields would
  // show up.
  for (const vt::test::HostileText& text : vt::test::hostile_texts()) {
    const auto track = SubtitleTrack::from_mpv(sub(1, text.sent, text.sent));
    EXPECT_EQ(track.title, text.shown) << text.sent;
    EXPECT_EQ(track.language, text.shown) << text.sent;
    EXPECT_EQ(track.label(), text.shown) << text.sent;
  }
  // The colour sequence has to go as a whole; removing just the escape character would leave
  // "[31m" in the label. The address has no kind=asr, so source being true proves that the marker
  // is recognised in the title.
  const auto turned =
      SubtitleTrack::from_mpv(sub(2, "de", "Deutsch\x1b[31m (Original)\u202E", caption("lang=de")));
  EXPECT_EQ(turned.label(), "Deutsch (Original)");
  EXPECT_TRUE(turned.source);
  // Only hidden characters: the language names the track.
  EXPECT_EQ(SubtitleTrack::from_mpv(sub(3, "de", "\u202E\x1b[2J")).label(), "German");
}

TEST(SubtitleTrackCatalog, KeepsTheSubtitleEntriesInOrderWithoutTranslations) {
  const auto catalog = SubtitleTrackCatalog::from_mpv(RECORDED);
  // Of the eight recorded entries five drop out: the video, the audio, the French translation, the
  // bare string and the type written "SUB". Filtering by type matters because the video and audio
  // tracks also have id 1, the same as the English captions.
  EXPECT_EQ(ids(catalog), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(catalog.as_dicts().size(), 3u);
  EXPECT_EQ(id_of(catalog.by_id(2)), 2);
  EXPECT_EQ(id_of(catalog.by_id(7)), -1);

  // A null record, an empty array and a list without subtitles give the same empty catalogue, and
  // each query on it answers with nothing instead of failing.
  for (const Record& empty :
       {Record(), Record::array(), Record::array({Record{{"type", "audio"}, {"id", 1}}})}) {
    const auto none = SubtitleTrackCatalog::from_mpv(empty);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.preferred("en"));
    EXPECT_FALSE(none.preferred(""));
    EXPECT_FALSE(none.source_track());
    EXPECT_FALSE(none.track_for_failure("timedtext failed to open", {1}));
    EXPECT_TRUE(none.as_dicts().empty());
  }
}

TEST(SubtitleTrackCatalog, ThePreferredTrackFollowsTheLanguageThenTheDefaultThenTheOriginal) {
  const auto recorded = SubtitleTrackCatalog::from_mpv(RECORDED);
  // The catalogue is built straight from the tracks because from_mpv leaves translations out, and
  // the cases about translated tracks need them in.
  const auto make = [](std::vector<Record> entries) {
    std::vector<SubtitleTrack> tracks;
    for (const auto& entry : entries) tracks.push_back(SubtitleTrack::from_mpv(entry));
    return SubtitleTrackCatalog(tracks);
  };
  struct Case {
    const char* name;
    SubtitleTrackCatalog catalog;
    std::string language;
    int expected;
  };
  // In the first case "EN" is folded and matches "en-US" as a prefix, so track 2 wins by coming
  // before the exact match, track 3. A requested language that is missing yields nothing, while an
  // empty one means no wish and goes on to the default, the original and the first untranslated
  // track.
  const std::vector<Case> cases = {
      {"a prefix match, not the exact one", make({sub(1, "de"), sub(2, "en-US"), sub(3, "en")}), "EN", 2},
      {"never another language, not even the default", make({sub(1, "de", "", "", true)}), "en", -1},
      {"untranslated before translated", make({sub(1, "en", "", caption("tlang=en")), sub(2, "en")}), "en",
       2},
      {"only translated ones", make({sub(1, "en", "", caption("tlang=en"))}), "en", 1},
      {"no language: the default even after the original",
       make({sub(1, "en-orig"), sub(2, "de", "", "", true)}), "", 2},
      {"no language and no default: the original", make({sub(1, "de"), sub(2, "en-orig")}), "", 2},
      {"no language, default or original: the first untranslated",
       make({sub(1, "de", "", caption("tlang=de")), sub(2, "fr")}), "", 2},
      {"only translations: the first", make({sub(1, "de", "", caption("tlang=de"))}), "", 1},
      {"the recorded video in German", recorded, "de", 2},
      {"the recorded video in English: the manual captions first", recorded, "en", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(id_of(c.catalog.preferred(c.language)), c.expected) << c.name;
}

TEST(SubtitleTrackCatalog, TheOriginalTrackSkipsExcludedIds) {
  const auto catalog = SubtitleTrackCatalog::from_mpv(RECORDED);
  EXPECT_EQ(id_of(catalog.source_track()), 3);
  // With the original excluded the search falls back to the first track that is left, here 1 and
  // not 2. Only when every id is excluded is there no result.
  EXPECT_EQ(id_of(catalog.source_track({3})), 1);
  EXPECT_EQ(id_of(catalog.source_track({1, 2, 3})), -1);
}

TEST(SubtitleTrackCatalog, QueryValuesAreFoundAfterAnOpenerDecodedTrimmedAndFolded) {
  struct Case {
    std::string text, name;
    // nullopt means the parameter was not found, and an empty string means it was found but
    // nothing remained after trimming. The two must stay distinct.
    std::optional<std::string> expected;
  };
  // The name must directly follow a question mark or ampersand, so xlang and tlang do not pass for
  // lang. In "lang=&lang=it" the first has no value and the search moves on to "it", whereas ".)"
  // is a value that trimming empties. A broken escape such as %zz stays as written, a plus is not
  // turned into a space, and a space ends the value.
  const std::vector<Case> cases = {
      {"timedtext?v=x&amp;lang=DE&fmt=vtt", "lang", "de"},
      {"timedtext?lang=en%2DUS", "lang", "en-us"},
      {"(see https://x/timedtext?lang=en).", "lang", "en"},
      {"https://x/timedtext?xlang=en", "lang", std::nullopt},
      {"https://x/timedtext?tlang=fr", "lang", std::nullopt},
      {"https://x/timedtext?lang=&lang=it", "lang", "it"},
      {"https://x/timedtext?lang=.)", "lang", ""},
      {"https://x/timedtext?lang=a+b%zz", "lang", "a+b%zz"},
      {"https://x/timedtext?LANG=pt failed", "lang", "pt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SubtitleTrackCatalog::query_value(c.text, c.name), c.expected) << c.text;
}

TEST(SubtitleTrackCatalog, ALoadFailureIsTracedToItsTrackOrToNone) {
  const std::vector<SubtitleTrack> two = {SubtitleTrack::from_mpv(sub(1, "en", "", caption("lang=en"))),
                                          SubtitleTrack::from_mpv(sub(2, "de", "", caption("lang=de")))};
  const SubtitleTrackCatalog catalog(two);
  const SubtitleTrackCatalog one({two.front()});
  // This message mentions timedtext but carries no lang parameter, so the language cannot narrow
  // the candidates.
  const std::string plain = "Cannot open timedtext: HTTP error 404";
  // The preferred id 7 belongs to no track, but a single candidate needs no choice. With two
  // candidates the same id decides nothing, and no track is better than a guess.
  EXPECT_EQ(id_of(one.track_for_failure(plain, {7})), 1) << "the only candidate";
  EXPECT_EQ(id_of(catalog.track_for_failure(plain, {7})), -1) << "two candidates, no preferred id";
  // The null entry in the preferred ids is passed over, and the next one, 2, picks the track.
  EXPECT_EQ(id_of(catalog.track_for_failure(plain, {Record(), 2})), 2) << "the preferred ids choose";
  // The address names German, which leaves track 2 alone, so the preferred id 1 has no say even
  // when it is given twice.
  EXPECT_EQ(id_of(catalog.track_for_failure(caption("lang=de") + " failed to open", {1, 1})), 2)
      << "the language narrows first";
  // No track is French, so both remain candidates, and the preferred id 1 decides between them.
  EXPECT_EQ(id_of(catalog.track_for_failure(caption("lang=fr") + " failed to open", {Record(), 1})), 1)
      << "a narrowing that finds nothing leaves every candidate";
  // The failed address also has lang=en, which tracks 1 and 3 would match, and both are preferred.
  // Its tlang must be noticed first, or a working English track would be blamed for the failed
  // translation.
  EXPECT_EQ(id_of(SubtitleTrackCatalog::from_mpv(RECORDED).track_for_failure(
                caption("lang=en&kind=asr&tlang=fr") + " error 429", {1, 3})),
            -1)
      << "a translation's failure: the catalogue holds no translated track";
}

}  // namespace
