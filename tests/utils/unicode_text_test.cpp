// SPDX-License-Identifier: MIT
// Unicode case folding for comparisons without regard to letter case.
#include "utils/unicode_text.h"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeText, CaseFoldingIsFullAndKeepsWhatItCannotFold) {
  const std::pair<std::string, std::string> cases[] = {
      {"Chrome:Profile 1", "chrome:profile 1"},
      {"STRASSE", "strasse"},
      {"Stra\u00dfe", "strasse"},           // full folding: one letter becomes two
      {"\u0130stanbul", "i\u0307stanbul"},  // dotted capital I
      {"\u03a3\u03c2", "\u03c3\u03c3"},     // capital and final sigma fold alike
      {std::string("a\0B", 3), std::string("a\0b", 3)},
      {"\xff", "\ufffd"},
      {"", ""},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(vt::unicode::casefold(text), folded) << text;
}

}  // namespace
