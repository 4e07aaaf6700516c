// SPDX-License-Identifier: MIT
#include "utils/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/html_entities.h"

namespace vt {
namespace {

// Checks text cleaning from the smallest unit outward: character references in a plain string,
// then display text with or without its tags, then the text fields of single records and lists of
// records. Most tests push a table of inputs through the functions and name the failing row in the
// output. Expected non-ASCII text is mostly spelled as octal UTF-8 bytes, so a row shows exactly
// which bytes must come out. A last test covers a separate function that drops control and text
// direction characters. The tests share no state, so their order does not matter.
struct DecodeCase {
  std::string input;
  std::string expected;
};

// Expected texts are what a browser shows for the same text content.
TEST(HtmlCharacterReferences, DecodeByTheHtml5Rules) {
  // The longest known name wins: "&notin;" is one name, while "&notit;" matches only "not" and
  // leaves "it;". Some names work without a semicolon, others, such as the contour integral, need
  // it. Numbers 128 to 159 follow the browser's remapping (128 gives the euro sign), zero,
  // surrogates and values above 0x10FFFF give U+FFFD, and control characters other than tab, line
  // feed and carriage return vanish, as do noncharacters. Output is not scanned again, so
  // "&amp;lt;" ends as "&lt;".
  const std::vector<DecodeCase> cases = {
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
      {"&quot;quoted&quot; &#39;single&#39;", "\"quoted\" 'single'"},
      {"&amp", "&"},
      {"&ampx", "&x"},
      {"&amp123", "&123"},
      {"&AMP;", "&"},
      {"&Amp;", "&Amp;"},
      {"&notit;", "\302\254it;"},
      {"&notin;", "\342\210\211"},
      {"&not", "\302\254"},
      {"&copy2024", "\302\2512024"},
      {"&copysr;", "\342\204\227"},
      {"&noentity;", "&noentity;"},
      {"& alone", "& alone"},
      {"&;", "&;"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#xZ;", "&#xZ;"},
      {"&#abc;", "&#abc;"},
      {"&#65;&#x42;&#X43", "ABC"},
      {"&#0065", "A"},
      {"&#0;", "\357\277\275"},
      {"&#x0;", "\357\277\275"},
      {"&#128;", "\342\202\254"},
      {"&#x80;&#x81;&#x9F;", "\342\202\254\302\201\305\270"},
      {"&#13;", "\015"},
      {"&#x0D;", "\015"},
      {"&#1;a&#x8;b&#11;c&#x7F;d&#x1F;e", "abcde"},
      {"&#xFDD0;&#xFFFE;&#x1FFFF;&#x10FFFF;x", "x"},
      {"&#xD800;&#xDFFF;", "\357\277\275\357\277\275"},
      {"&#x110000;", "\357\277\275"},
      {"&#99999999999999999999;", "\357\277\275"},
      {"&#x1F600;", "\360\237\230\200"},
      {"&#9;&#10;", "\011\012"},
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&&amp;", "&&"},
      {"&#38;#38;", "&#38;"},
      {"a &lt b", "a < b"},
      {"&ltx", "<x"},
      {"&lt;&gt", "<>"},
      {"&gtX&ltY", ">X<Y"},
      {"&CounterClockwiseContourIntegral;", "\342\210\263"},
      {"&CounterClockwiseContourIntegral", "&CounterClockwiseContourIntegral"},
      {"&nbsp;x&nbspy", "\302\240x\302\240y"},
      {"&NotEqualTilde;", "\342\211\202\314\270"},
      {"&fjlig;", "fj"},
      {"&bne;", "=\342\203\245"},
      {"&acE;", "\342\210\276\314\263"},
      {"caf&eacute; &eacute &Eacute;", "caf\303\251 \303\251 \303\211"},
      {"&amp\303\251", "&\303\251"},
      {"&\303\251;", "&\303\251;"},
      {"\303\251&amp;\303\251", "\303\251&\303\251"},
      {"&#x20AC;&euro;", "\342\202\254\342\202\254"},
      {"&ampamp;", "&amp;"},
      {"&#x0000000041;", "A"},
      {"&#65x", "Ax"},
      {"&#x41g", "Ag"},
      {"text & more &amp; &unknown stuff", "text & more & &unknown stuff"},
  };
  for (const auto& c : cases) {
    // Adds the input to any failure below, since the loop reports the same line for every row.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decode_html_character_references(c.input), c.expected);
    // Without the strip option display cleaning must equal plain decoding, so the tags that the
    // "&lt;b&gt;" row decodes to stay in the text.
    EXPECT_EQ(clean_display_text(c.input), c.expected);
  }
}

TEST(HtmlCharacterReferences, TableIsSortedAndHoldsLegacyNames) {
  using html_detail::ENTITIES;
  // Starts at 1 because each name is compared with the one before it. Strictly less also rules out
  // duplicates, which a lookup that relies on sorted names could not tell apart.
  for (std::size_t i = 1; i < html_detail::ENTITY_COUNT; ++i) {
    // An assertion rather than an expectation, so a table out of order stops at the first bad pair
    // and does not print thousands of failures.
    ASSERT_LT(ENTITIES[i - 1].name, ENTITIES[i].name);
  }
  // A lower bound, so that a table cut short fails here even when what is left is sorted.
  EXPECT_GT(html_detail::ENTITY_COUNT, 2000u);
  // "&AElig" has no semicolon and is ended by the next "&", which must still start a reference of
  // its own.
  EXPECT_EQ(decode_html_character_references("&AElig&aelig;&yuml;&zwnj;"),
            "\303\206\303\246\303\277\342\200\214");
}

// One input with the result for each of the two modes, so a row shows side by side what tag
// removal changes.
struct StripCase {
  std::string input;
  std::string kept;      // tags kept, references decoded
  std::string stripped;  // line-break tags to line feeds, other tags removed, then decoded
};

TEST(CleanDisplayText, TagsGoOnlyWhenAsked) {
  // A tag runs from "<" to the next ">" with at least one character between, whatever that is. So
  // "if a < b and c > d then" loses "< b and c >" and keeps both spaces around it, "<<>>" loses
  // "<<>" and keeps ">", and "<>" or a "<" that is never closed stays. Only the lower-case forms
  // "<br>", "<br/>" and "<br />" become line feeds; "<BR>" and "<br  />" are dropped like other
  // tags. Tags go before decoding, which is why "&lt;br&gt;" survives as visible text.
  const std::vector<StripCase> cases = {
      {"a<br>b", "a<br>b", "a\012b"},
      {"a<BR>b", "a<BR>b", "ab"},
      {"a<br />b<br/>c", "a<br />b<br/>c", "a\012b\012c"},
      {"a<br  />b", "a<br  />b", "ab"},
      {"<b>bold</b> &amp; <i>it</i>", "<b>bold</b> & <i>it</i>", "bold & it"},
      {"&lt;b&gt;shown&lt;/b&gt;", "<b>shown</b>", "<b>shown</b>"},
      {"if a < b and c > d then", "if a < b and c > d then", "if a  d then"},
      {"x <> y", "x <> y", "x <> y"},
      {"<<>>", "<<>>", ">"},
      {"a<b", "a<b", "a<b"},
      {"a < b", "a < b", "a < b"},
      {"<a\012href='x'>link</a>", "<a\012href='x'>link</a>", "link"},
      {"<p>one</p><p>two</p>", "<p>one</p><p>two</p>", "onetwo"},
      {"3 < 4 &amp; 5 > 2", "3 < 4 & 5 > 2", "3  2"},
      {"<br>", "<br>", "\012"},
      {"<>", "<>", "<>"},
      {"<a<b>c>", "<a<b>c>", "c>"},
      {"tail <", "tail <", "tail <"},
      {"<b>caf&eacute;</b>", "<b>caf\303\251</b>", "caf\303\251"},
      {"A<br>&lt;br&gt;B", "A<br><br>B", "A\012<br>B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(clean_display_text(c.input), c.kept);
    EXPECT_EQ(clean_display_text(c.input, StripHtml::yes), c.stripped);
    // The record overload must agree with the string overload. The empty fallback plays no part,
    // because the input is never null here.
    EXPECT_EQ(clean_display_text(Record(c.input), Record(""), StripHtml::yes), Record(c.stripped));
  }
}

// A null text selects the fallback, which is handed back without decoding and without a change of
// type: the number 7 stays a number and does not become "7".
TEST(CleanDisplayText, NoneGivesTheFallbackAsPassed) {
  EXPECT_EQ(clean_display_text(Record(nullptr)), Record(""));
  EXPECT_EQ(clean_display_text(Record(nullptr), Record("&amp; stays")), Record("&amp; stays"));
  EXPECT_TRUE(clean_display_text(Record(nullptr), Record(nullptr)).is_null());
  EXPECT_EQ(clean_display_text(Record(nullptr), Record(7)), Record(7));
  EXPECT_EQ(clean_display_string(Record(nullptr), "&lt;none&gt;"), "&lt;none&gt;");
}

// Only null counts as missing. An empty or blank text is a value of its own, so the fallback is
// ignored, and spaces and line feeds at the ends are not trimmed.
TEST(CleanDisplayText, EmptyAndBlankTextsComeBackAsTheyAre) {
  EXPECT_EQ(clean_display_text(Record(""), Record("fallback")), Record(""));
  EXPECT_EQ(clean_display_text(Record("   "), Record("fallback")), Record("   "));
  EXPECT_EQ(clean_display_text("  a &amp; b \n\n"), "  a & b \n\n");
}

TEST(CleanDisplayText, NumbersGiveTheirDecimalText) {
  EXPECT_EQ(clean_display_text(Record(42)), Record("42"));
  EXPECT_EQ(clean_display_text(Record(-3)), Record("-3"));
  EXPECT_EQ(clean_display_text(Record(1.5)), Record("1.5"));
  // This value does not fit in 32 bits, so a conversion through a narrower integer would show up
  // here.
  EXPECT_EQ(clean_display_string(Record(1234567890123LL)), "1234567890123");
}

TEST(CleanDisplayText, InvalidUtf8BecomesReplacementCharacters) {
  // The pieces are joined with + because a hex escape takes every hex digit that follows: "\x82b"
  // in one literal would be read as a single escape.
  const std::string broken = std::string("a\xff") + "&amp;" + "\xe2\x82" + "b\xed\xa0\x80" + "&#x41;";
  // The stray 0xFF gives one replacement, the cut-off pair E2 82 gives one for both bytes, and the
  // encoded surrogate ED A0 80 gives three, one for each byte. References beside broken bytes are
  // still decoded.
  EXPECT_EQ(clean_display_text(broken), "a\357\277\275&\357\277\275b\357\277\275\357\277\275\357\277\275A");
  EXPECT_EQ(clean_display_text(std::string("\xc3"), StripHtml::yes), "\357\277\275");
}

// No time limit is checked. A quadratic scan would need about 200,000 times 200,000 steps, or 40
// billion, and would show as a test that hardly ends.
TEST(CleanDisplayText, LongTextsAreHandledInOnePass) {
  // Runs that would make a naive scan quadratic: many "<" without ">", a name run without end.
  const std::string lt(200000, '<');
  EXPECT_EQ(clean_display_text(lt, StripHtml::yes), lt);
  const std::string run = "&" + std::string(200000, 'a');
  // No beginning of this run is a known name, so the whole text must come back, the "&" included.
  EXPECT_EQ(clean_display_text(run), run);
  const std::string amps(200000, '&');
  EXPECT_EQ(clean_display_text(amps), amps);
  std::string repeated;
  for (int i = 0; i < 20000; ++i) repeated += "<b>x</b>&amp;";
  // The expected text is built separately: each of the 20,000 blocks loses its two tags and keeps
  // "x&".
  EXPECT_EQ(clean_display_text(repeated, StripHtml::yes), [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "x&";
    return s;
  }());
}

TEST(CleanMediaItemText, CleansTheTextFieldsOfACopy) {
  // Mixes text fields with others on purpose: "id" holds a reference that must survive,
  // "view_count" and "uploader" are both numbers but only the second is a text field, and
  // "channel" is null.
  const Record item = {{"id", "abc&amp;"},   {"title", "Rock &amp; Roll"},
                       {"channel", nullptr}, {"description", "<b>Fish &amp; Chips</b>"},
                       {"view_count", 12},   {"uploader", 7}};
  const Record cleaned = clean_media_item_text(item);
  EXPECT_EQ(cleaned["title"], "Rock & Roll");
  // A null field stays null; it does not turn into an empty string.
  EXPECT_TRUE(cleaned["channel"].is_null());
  EXPECT_EQ(cleaned["id"], "abc&amp;");
  EXPECT_EQ(cleaned["description"], "<b>Fish & Chips</b>");
  EXPECT_EQ(cleaned["view_count"], 12);
  // Numbers in text fields become text, while "view_count" above keeps its number type.
  EXPECT_EQ(cleaned["uploader"], "7");
  // The source record must not change, since callers of this form keep using it.
  EXPECT_EQ(item["title"], "Rock &amp; Roll");
  // Keys keep their order and no key is added.
  std::vector<std::string> keys;
  for (const auto& [key, value] : cleaned.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "title", "channel", "description", "view_count", "uploader"}));
}

TEST(CleanMediaItemText, EveryTextFieldIsCleaned) {
  Record item = Record::object();
  // The record is built from the field list itself, so a name added to that list is covered here
  // without a change to the test.
  for (std::string_view key : MEDIA_ITEM_TEXT_FIELDS) item[std::string(key)] = "a&lt;b";
  const Record cleaned = clean_media_item_text(item);
  for (std::string_view key : MEDIA_ITEM_TEXT_FIELDS) EXPECT_EQ(cleaned[std::string(key)], "a<b") << key;
}

// Other keys stay as they are, those as long as a text field's name, a text field's name in
// another case or cut short, and one longer than any name.
TEST(CleanMediaItemText, OtherKeysStayAsTheyAre) {
  const std::vector<std::string> keys = {
      "type", "kind", "Title", "titl", "channel_", "chann_title", "uploaded", "", std::string(70, 't')};
  // All the keys go into one record, so a match on length or on a prefix alone would show as a
  // decoded value under the wrong key.
  Record item = Record::object();
  for (const std::string& key : keys) item[key] = "a&lt;b";
  const Record cleaned = clean_media_item_text(item);
  for (const std::string& key : keys) EXPECT_EQ(cleaned[key], "a&lt;b") << key;
}

// Anything but an object passes through whole. An array is not searched, so the reference inside
// it stays, and an object without text fields equals its input.
TEST(CleanMediaItemText, NonRecordsComeBackUnchanged) {
  EXPECT_EQ(clean_media_item_text(Record("&amp;")), Record("&amp;"));
  EXPECT_EQ(clean_media_item_text(Record::array({"&amp;"})), Record::array({"&amp;"}));
  EXPECT_TRUE(clean_media_item_text(Record(nullptr)).is_null());
  const Record plain = {{"id", "x"}, {"type", "video"}};
  EXPECT_EQ(clean_media_item_text(plain), plain);
}

TEST(CleanMediaItems, CleansEachElementInOrder) {
  // Null counts as an empty list, so the result can be looped over without a check.
  EXPECT_EQ(clean_media_items(Record(nullptr)), Record::array());
  EXPECT_EQ(clean_media_items(Record::array()), Record::array());
  // An element that is not an object stays in its place uncleaned and is not dropped, so positions
  // in the result match those in the input.
  const Record items = Record::array({Record{{"title", "A &amp; B"}}, Record("&amp;")});
  EXPECT_EQ(clean_media_items(items), Record::array({Record{{"title", "A & B"}}, Record("&amp;")}));

  const std::vector<Record> list = {Record{{"title", "1 &lt; 2"}}, Record{{"name", "&quot;n&quot;"}}};
  const std::vector<Record> cleaned = clean_media_items(list);
  // Must stop the test on a wrong size, because the next lines index into the vector.
  ASSERT_EQ(cleaned.size(), 2u);
  EXPECT_EQ(cleaned[0]["title"], "1 < 2");
  EXPECT_EQ(cleaned[1]["name"], "\"n\"");
  EXPECT_TRUE(clean_media_items(std::vector<Record>{}).empty());
}

// Records taken over are cleaned in place with the same result as a cleaned copy, for texts
// that need nothing (plain ASCII) and texts that do (references, other scripts, broken UTF-8).
TEST(CleanMediaItems, TakenOverRecordsAreCleanedAsCopiesAre) {
  const std::vector<Record> items = {
      Record{{"title", "Plain title 1"}, {"channel", "Channel"}, {"id", "a&amp;"}},
      Record{{"title", "Fish &amp; Chips"}, {"channel", "Caf\u00e9 &lt;3"}},
      Record{{"title", "\u65e5\u672c"}, {"author", std::string("bad \xff byte")}},
      Record{{"title", nullptr}, {"channel", 42}, {"uploader", true}},
      Record{{"description", "<b>kept tags</b> &amp;"}, {"name", ""}},
      Record("&amp;"),
  };
  // The overload that takes records over consumes its argument, so it gets a copy. The originals
  // are still needed for the expected result and for the in-place call at the end.
  std::vector<Record> taken = items;
  const std::vector<Record> expected = clean_media_items(items);
  const std::vector<Record> cleaned = clean_media_items(std::move(taken));
  EXPECT_EQ(cleaned, expected);
  EXPECT_EQ(cleaned[1]["title"], "Fish & Chips");
  EXPECT_EQ(cleaned[2]["author"], "bad \uFFFD byte");
  EXPECT_EQ(cleaned[3]["channel"], "42");
  EXPECT_EQ(cleaned[0]["id"], "a&amp;");

  Record item = items[1];
  clean_media_item_text_in_place(item);
  EXPECT_EQ(item, expected[1]);
}

// Texts that need no cleaning come back as they are, with or without tag removal.
TEST(CleanDisplayText, TextsThatNeedNothingComeBackAsTheyAre) {
  // The texts include a lone ">", a tab and a percent sign, none of which starts a tag or a
  // reference.
  for (const std::string text : {"", "Video 12", "a > b", "tab\there", "100% done"}) {
    EXPECT_EQ(clean_display_text(text), text);
    EXPECT_EQ(clean_display_text(text, StripHtml::yes), text);
  }
  EXPECT_EQ(clean_display_text("a <i>b</i>", StripHtml::yes), "a b");
  EXPECT_EQ(clean_display_text("a<br>b", StripHtml::yes), "a\nb");
}

TEST(WithoutHiddenControls, ControlsAndTextDirectionCharactersGoAndEverythingElseStays) {
  // Escape sequences go with their parameters, not just the escape byte: "\x1b[2J" leaves nothing
  // behind, a window title ends at a bell or at "\x1b\\", and U+009B opens a sequence by itself,
  // so its "1m" goes too. A sequence cut off by the end of the text is dropped up to that end. The
  // nul is appended as a separate string because a literal converted to std::string would stop at
  // it.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"line one\nline two\tend", "line one\nline two\tend"},  // line feed and tab stay
      {"bell\a escape\x1b[31m del\x7f cr\r nul" + std::string(1, '\0'), "bell escape del cr nul"},
      {"C1 \u0085next \u009b1mcsi", "C1 next csi"},
      // Terminal sequences go whole: a screen clear, a colour, a window title, a charset switch.
      {"a\x1b[2Jb\x1b[38;5;196mc\x1b[?25ld", "abcd"},
      {"x\x1b]0;owned\ay\x1b]8;;https://x.test/\x1b\\z", "xyz"},
      {"x\x1b(By\x1b=z", "xyz"},
      {"cut \x1b[12", "cut "},
      // A title that would show its end reversed ("txt.exe" shown as "exe.txt") and marks.
      {"invoice\u202Etxt.exe", "invoicetxt.exe"},
      {"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061Cx", "x"},
      // Letters of right-to-left scripts, joiners and emoji are text, not controls.
      {"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627",
       "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"},
      {"\U0001F468\u200D\U0001F469 caf\u00E9", "\U0001F468\u200D\U0001F469 caf\u00E9"},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_hidden_controls(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace vt
