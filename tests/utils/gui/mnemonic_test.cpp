// SPDX-License-Identifier: MIT
#include "utils/gui/mnemonic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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
      {"  Über", "  &Über", "ü"},                      // Unicode letters, case-folded when recorded
      {"Ünïcode\tCtrl+&U", "&Ünïcode\tCtrl+&U", "ü"},  // "&" after the tab belongs to the suffix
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

TEST_F(MnemonicTest, DottedCapitalIMarksTheLetterItChose) {
  // U+0130 lower-cases to two characters; the marker still goes before the letter chosen.
  vt::UsedKeys used{"s"};
  EXPECT_EQ(vt::apply_mnemonic("S\u0130rA", {}, &used), "S&\u0130rA");
  EXPECT_EQ(used.count("i\u0307"), 1u);
}

TEST_F(MnemonicTest, NoFreeKeyLeavesTheLabelUnmarkedAndUnrecorded) {
  vt::UsedKeys used{"a", "b"};
  EXPECT_EQ(vt::apply_mnemonic("ab && ba", {}, &used), "ab && ba");
  EXPECT_EQ(used, (vt::UsedKeys{"a", "b"}));
}

TEST_F(MnemonicTest, AccessibleNames) {
  struct Case {
    std::string label, type, expected;
  };
  const std::vector<Case> cases = {
      {"&Replies", "list", "Replies list Alt+r"},
      {"Replies", "list", "Replies list Alt+r"},
      {"Co&mments", "", "Comments Alt+m"},
      {"Copy link\tCtrl+C", "", "Copy link Alt+c"},
      {"...", "", "..."},
      {"", "list", ""},
      {"  &Search: ", " combo box ", "Search: combo box Alt+s"},
      {"Rock && Roll", "", "Rock & Roll Alt+r"},
  };
  for (const Case& c : cases) EXPECT_EQ(vt::mnemonic_accessible_name(c.label, c.type), c.expected) << c.label;
}

TEST_F(MnemonicTest, WhiteSpaceFollowsUnicode) {
  // No-break space, U+0085 and U+001F are blanks: the preference is trimmed to "k".
  EXPECT_EQ(vt::apply_mnemonic("Bookmarks", "\u00a0\u0085\x1fk"), "Boo&kmarks");
}

}  // namespace
