// SPDX-License-Identifier: MIT
#include "utils/gui/mnemonic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/translations.h"
#include "support/c_locale.h"

namespace {

class MnemonicTest : public ::testing::Test {
 protected:
  void SetUp() override { vt::reset_mnemonic_cache_for_testing(); }
  void TearDown() override { vt::reset_mnemonic_cache_for_testing(); }
};

TEST_F(MnemonicTest, OneMenuGetsDistinctKeysInReadingOrder) {
  struct Step {
    std::string label, expected;
  };
  const std::vector<Step> steps = {
      {"Play", "&Play"},
      {"Play audio", "P&lay audio"},
      {"Add to queue", "&Add to queue"},
      {"Copy link\tCtrl+C", "&Copy link\tCtrl+C"},
      {"Open channel", "&Open channel"},
      {"Open playlist", "Op&en playlist"},
  };
  vt::UsedKeys used;
  for (const Step& step : steps)
    EXPECT_EQ(vt::apply_mnemonic(step.label, {}, &used), step.expected) << step.label;
  EXPECT_EQ(used, (vt::UsedKeys{"p", "l", "a", "c", "o", "e"}));
}

TEST_F(MnemonicTest, SingleLabels) {
  struct Case {
    std::string label, expected, recorded;
  };
  const std::vector<Case> cases = {
      {"Rock && Roll", "&Rock && Roll", "r"},
      {"Sa&ve", "Sa&ve", "v"},                         // an existing marker stays
      {"Save&", "&Save", "s"},                         // a trailing "&" is no marker
      {"1080p", "&1080p", "1"},                        // digits are keys like letters
      {"...", "...", ""},                              // nothing to mark
      {"&&x", "&&&x", "x"},                            // literal ampersand, then the marker before x
      {"&&&x", "&&&x", "x"},                           // already marked (the third "&")
      {"& more", "& more", ""},                        // a marker before a blank still counts as one
      {"&&", "&&", ""},                                // only a literal ampersand: stays escaped
      {"  Über", "  Ü&ber", "b"},                      // no English key types Ü in one chord
      {"Ünïcode\tCtrl+&U", "Ü&nïcode\tCtrl+&U", "n"},  // "&" after the tab belongs to the suffix
      {"", "", ""},
  };
  for (const Case& c : cases) {
    vt::UsedKeys used;
    EXPECT_EQ(vt::apply_mnemonic(c.label, {}, &used), c.expected) << c.label;
    EXPECT_EQ(used, c.recorded.empty() ? vt::UsedKeys{} : vt::UsedKeys{c.recorded}) << c.label;
  }
  // Applying the result again changes nothing.
  EXPECT_EQ(vt::apply_mnemonic("&&"), "&&");
  EXPECT_EQ(vt::apply_mnemonic(vt::apply_mnemonic("Open")), "&Open");
}

TEST_F(MnemonicTest, PreferredKeyIsTakenWhenFreeAndShown) {
  vt::UsedKeys used;
  EXPECT_EQ(vt::apply_mnemonic("Go to time", "t", &used), "Go &to time");
  EXPECT_EQ(used, vt::UsedKeys{"t"});
  EXPECT_EQ(vt::apply_mnemonic("Lyrics", " L ", nullptr), "&Lyrics");              // trimmed, any case
  EXPECT_EQ(vt::apply_mnemonic("History list", "ltx", nullptr), "History &list");  // first character only
  EXPECT_EQ(vt::apply_mnemonic("Close", "-", nullptr), "&Close");                  // not a letter or digit
}

TEST_F(MnemonicTest, PreferredKeyMissingFromTheTextIsIgnoredAndTheMarkedKeyRecorded) {
  // "x" does not occur in "Close": marking C while recording x would let a sibling take C too.
  vt::UsedKeys used;
  EXPECT_EQ(vt::apply_mnemonic("Close", "x", &used), "&Close");
  EXPECT_EQ(used, vt::UsedKeys{"c"});
  vt::UsedKeys sibling = used;
  EXPECT_EQ(vt::apply_mnemonic("Cancel", {}, &sibling), "C&ancel");
  // The remembered key is the one marked, so the next window marks the same letter.
  vt::UsedKeys fresh;
  EXPECT_EQ(vt::apply_mnemonic("Close", {}, &fresh), "&Close");
  EXPECT_EQ(fresh, vt::UsedKeys{"c"});
}

TEST_F(MnemonicTest, TakenPreferenceFallsBackToFirstFreeKeyWithoutTheCache) {
  (void)vt::apply_mnemonic("Search", "r");  // remembers r
  vt::UsedKeys used{"t"};
  EXPECT_EQ(vt::apply_mnemonic("Search", "T", &used), "&Search");
}

TEST_F(MnemonicTest, RememberedKeyFollowsTheTextAcrossScopes) {
  vt::UsedKeys crowded{"s"};
  EXPECT_EQ(vt::apply_mnemonic("Search", {}, &crowded), "S&earch");
  vt::UsedKeys fresh;
  EXPECT_EQ(vt::apply_mnemonic("  SEARCH ", {}, &fresh), "  S&EARCH ");  // same text, trimmed, any case
  // Where the remembered key is taken, the first free letter wins.
  vt::UsedKeys taken{"e"};
  EXPECT_EQ(vt::apply_mnemonic("Search", {}, &taken), "&Search");
}

TEST_F(MnemonicTest, CaseNeverMattersForUsedKeys) {
  vt::UsedKeys used{"l"};
  EXPECT_EQ(vt::apply_mnemonic("List", {}, &used), "L&ist");
  EXPECT_EQ(vt::apply_mnemonic("Loop", "L", &used), "L&oop");
}

TEST_F(MnemonicTest, DottedCapitalIIsNoKey) {
  // U+0130 lower-cases to i and a combining dot, which no key types: the next letter is taken.
  vt::UsedKeys used{"s"};
  EXPECT_EQ(vt::apply_mnemonic("S\u0130rA", {}, &used), "S\u0130&rA");
  EXPECT_EQ(used, (vt::UsedKeys{"s", "r"}));
}

TEST_F(MnemonicTest, NoFreeKeyLeavesTheLabelUnmarkedAndUnrecorded) {
  vt::UsedKeys used{"a", "b"};
  EXPECT_EQ(vt::apply_mnemonic("ab && ba", {}, &used), "ab && ba");
  EXPECT_EQ(used, (vt::UsedKeys{"a", "b"}));
}

TEST_F(MnemonicTest, AccessibleNames) {
  struct Case {
    std::string label, expected;
  };
  // No word of the name's own: the screen reader says the role in the user's language.
  const std::vector<Case> cases = {
      {"&Replies", "Replies Alt+r"},
      {"Replies", "Replies Alt+r"},
      {"Co&mments", "Comments Alt+m"},
      {"Copy link\tCtrl+C", "Copy link Alt+c"},
      {"...", "..."},
      {"", ""},
      {"  &Search: ", "Search: Alt+s"},
      {"Rock && Roll", "Rock & Roll Alt+r"},
  };
  for (const Case& c : cases) EXPECT_EQ(vt::mnemonic_accessible_name(c.label), c.expected) << c.label;
}

TEST_F(MnemonicTest, WhiteSpaceFollowsUnicode) {
  // No-break space, U+0085 and U+001F are blanks: the preference is trimmed to "k".
  EXPECT_EQ(vt::apply_mnemonic("Bookmarks", "\u00a0\u0085\x1fk"), "Boo&kmarks");
}

}  // namespace

TEST_F(MnemonicTest, KeysAreOneChordOnTheLanguagesKeyboard) {
  // Plain a-z first, then the letters the language's usual keyboard types with one key (case-
  // folded when recorded); a dead-key letter (Spanish í, ú), a French digit (Shift on AZERTY)
  // and İ (whose lower case is i and a combining dot) are no keys.
  struct Case {
    const char* language;
    const char* label;
    vt::UsedKeys used;
    const char* expected;
    const char* recorded;
  };
  const Case cases[] = {
      {"es", "Índice", {}, "Í&ndice", "n"},
      {"es", "Ñu", {"u"}, "&Ñu", "ñ"},
      {"es", "Íú", {}, "Íú", ""},
      {"fr", "École", {}, "É&cole", "c"},
      {"fr", "Été", {"t"}, "&Été", "é"},
      {"fr", "1080p", {}, "1080&p", "p"},
      {"fr", "1080", {}, "1080", ""},
      {"tr", "İptal", {}, "İ&ptal", "p"},
      {"tr", "Şu", {"u"}, "&Şu", "ş"},
      {"tr", "İ", {}, "İ", ""},
      {"ar", "بحث", {}, "&بحث", "ب"},
      {"ar", "أبحث", {}, "أ&بحث", "ب"},  // أ takes Shift on the Arabic keyboard
      // On the Arabic keyboard its own letters come first; a-z takes a Latin layout beside it.
      {"ar", "فتح في YouTube", {}, "&فتح في YouTube", "ف"},
      {"ar", "فتح YouTube", {"ف", "ت", "ح"}, "فتح &YouTube", "y"},
      {"ar", "YouTube 2", {}, "YouTube &2", "2"},
      {"tr", "Iı", {}, "&Iı", "i"},  // I is the key i, as the toolkit keys it
      {"en", "Über", {}, "Ü&ber", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.label);
    ASSERT_TRUE(vt::set_language(c.language));
    vt::reset_mnemonic_cache_for_testing();
    vt::UsedKeys used = c.used;
    EXPECT_EQ(vt::apply_mnemonic(c.label, {}, &used), c.expected);
    vt::UsedKeys expected = c.used;
    if (*c.recorded != '\0') expected.insert(c.recorded);
    EXPECT_EQ(used, expected);
  }
  ASSERT_TRUE(vt::set_language("en"));
}

TEST_F(MnemonicTest, TheKeyIIsMarkedOnAnIUnderATurkishCLocale) {
  // There İ lower-cases to a plain i, yet the toolkit keys it as İ, which takes Shift on the
  // Turkish keyboard: the key i goes on an i the label shows, and a label whose only i is İ
  // takes another letter, preferred or remembered i or not.
  vt::test::ScopedCLocale turkish("tr_TR.UTF-8");
  ASSERT_TRUE(turkish.ok()) << turkish.error();
  ASSERT_TRUE(vt::set_language("tr"));
  struct Case {
    const char* label;
    const char* preferred;
    vt::UsedKeys used;
    const char* expected;
    const char* recorded;
  };
  const Case cases[] = {
      {"\u0130ndirme klas\u00f6r\u00fc", "", {"n", "d"}, "\u0130nd&irme klas\u00f6r\u00fc", "i"},
      {"\u0130ptal", "i", {}, "\u0130&ptal", "p"},
      {"\u0130\u0130", "i", {}, "\u0130\u0130", ""},
      {"Bilgi", "i", {}, "B&ilgi", "i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    vt::reset_mnemonic_cache_for_testing();
    vt::UsedKeys used = c.used;
    EXPECT_EQ(vt::apply_mnemonic(c.label, c.preferred, &used), c.expected);
    vt::UsedKeys expected = c.used;
    if (*c.recorded != '\0') expected.insert(c.recorded);
    EXPECT_EQ(used, expected);
    EXPECT_EQ(vt::mnemonic_key(c.expected), c.recorded);
  }
  // A remembered i, as the text had it in another window, goes on the i too.
  vt::reset_mnemonic_cache_for_testing();
  (void)vt::apply_mnemonic("\u0130ndir", "i");
  vt::UsedKeys fresh;
  EXPECT_EQ(vt::apply_mnemonic("\u0130ndir", {}, &fresh), "\u0130nd&ir");
  ASSERT_TRUE(vt::set_language("en"));
}
