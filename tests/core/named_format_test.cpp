// SPDX-License-Identifier: MIT
#include "core/named_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "support/temp_env.h"

using vt::format_named;
using vt::FormatArgs;
using vt::FormatOutcome;

// Checks format_named with tables of patterns, where a row gives the values or takes shared ones
// and names the expected text or outcome. The first test covers patterns that must format, the
// second those that must fail, and the last runs real numbers under a comma locale. Rows do not
// depend on one another. The last test alone changes process state: a guard object installs the
// locale and resets it when the test ends.
TEST(NamedFormat, FillsFieldsAndSpecifications) {
  struct Case {
    std::string pattern;
    FormatArgs values;
    std::string expected;
  };
  // Width and precision count characters, not bytes: "é" takes two bytes in UTF-8 but still gets
  // five stars in a width of 6. A sign counts in the width, so -42 in "05d" is "-0042". 42.25 is
  // exact in binary, and its tie at one decimal goes to the even digit, 42.2.
  const Case cases[] = {
      {"{n} of {total}", {{"n", 3}, {"total", 10}}, "3 of 10"},
      {"{name}!", {{"name", std::string("Ada")}}, "Ada!"},
      {"{{{name}}}", {{"name", "x"}}, "{x}"},
      {"{flag} {ratio}", {{"flag", true}, {"ratio", 0.5}}, "True 0.5"},
      {"{whole}", {{"whole", 2.0}}, "2.0"},
      {"{p:.1f}%", {{"p", 42.25}}, "42.2%"},
      {"{p:.0%}", {{"p", 0.256}}, "26%"},
      {"{n:,}", {{"n", 1234567}}, "1,234,567"},
      {"{n:>5}|{s:<4}|{s:^5}", {{"n", 42}, {"s", "ab"}}, "   42|ab  | ab  "},
      {"{n:05d}", {{"n", -42}}, "-0042"},
      {"{n:+d}", {{"n", 7}}, "+7"},
      {"{t:.2}", {{"t", "héllo"}}, "hé"},
      {"{t:*>6}", {{"t", "é"}}, "*****é"},
      {"{n:.2f}", {{"n", 3}}, "3.00"},
      {"{n:02}:{s:02}", {{"n", 5}, {"s", 7}}, "05:07"},
      {"no fields", {{"x", 1}}, "no fields"},
      {"{x}{x}", {{"x", "a"}, {"x", "b"}}, "bb"},  // the last value of a name wins
  };
  for (const auto& c : cases) {
    const auto result = format_named(c.pattern, c.values);
    EXPECT_EQ(result.outcome, FormatOutcome::Formatted) << c.pattern << ": " << result.error;
    EXPECT_EQ(result.text, c.expected) << c.pattern;
  }
}

TEST(NamedFormat, ReportsMissingNamesAndFaultsInReadingOrder) {
  struct Case {
    std::string pattern;
    FormatOutcome expected;
  };
  // Both names are given, so a row without "missing" can only fail by its pattern or by a
  // specification that does not suit the value's type, as "{s:d}" does for a text.
  const FormatArgs values = {{"n", 1}, {"s", "text"}};
  const Case cases[] = {
      {"{missing}", FormatOutcome::MissingName},
      {"{missing} }", FormatOutcome::MissingName},  // the first fault met decides
      {"} {missing}", FormatOutcome::Invalid},
      {"a { b", FormatOutcome::Invalid},
      {"trailing {", FormatOutcome::Invalid},
      {"{}", FormatOutcome::Invalid},
      {"{0}", FormatOutcome::Invalid},
      {"{n.real}", FormatOutcome::Invalid},
      {"{n!r}", FormatOutcome::Invalid},
      {"{n:{s}}", FormatOutcome::Invalid},
      {"{s:d}", FormatOutcome::Invalid},
      {"{s:+}", FormatOutcome::Invalid},
      {"{n:.2d}", FormatOutcome::Invalid},
      {"{n:q}", FormatOutcome::Invalid},
      {"{n:5.}", FormatOutcome::Invalid},
  };
  for (const auto& c : cases) {
    const auto result = format_named(c.pattern, values);
    EXPECT_EQ(result.outcome, c.expected) << c.pattern;
    EXPECT_FALSE(result.error.empty()) << c.pattern;
  }
}

namespace {

/// Builds a locale whose decimal point is a comma (in `dir`, for LOCPATH) and makes it the
/// numeric locale for the life of the object.
class CommaNumericLocale {
 public:
  explicit CommaNumericLocale(const std::filesystem::path& dir) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before localedef reads it.
    std::ofstream(dir / "comma.def") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                        "grouping 3\nEND LC_NUMERIC\n";
    const std::string command = "localedef -c -i '" + (dir / "comma.def").string() + "' -f ANSI_X3.4-1968 '" +
                                (dir / "vt_comma").string() + "' >/dev/null 2>&1";
    // The exit status is dropped because localedef may report mere warnings through it; whether
    // setlocale can load the result decides instead.
    static_cast<void>(std::system(command.c_str()));
    ::setenv("LOCPATH", dir.c_str(), 1);
    // LOCPATH has to be set by now, since glibc looks there during this call. On failure setlocale
    // returns null and leaves the locale as it was.
    ok_ = std::setlocale(LC_NUMERIC, "vt_comma") != nullptr;
  }
  ~CommaNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace

TEST(NamedFormat, RealNumbersUseADecimalPointWhateverTheNumericLocale) {
  vt::test::TempDir dir("vt-locale");
  // Declared after `dir`, so it is destroyed first and the locale is reset before `dir` goes.
  CommaNumericLocale comma(dir.path());
  ASSERT_TRUE(comma.ok()) << "localedef (Debian's libc-bin) must build the test locale";
  // Shows that the comma is really in force; under the C locale the cases below would prove
  // nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const std::pair<std::string, std::string> cases[] = {
      {"{p:.1f}%", "42.2%"}, {"{p:.3F}", "42.250"}, {"{p:e}", "4.225000e+01"}, {"{p:.2E}", "4.22E+01"},
      {"{p:g}", "42.25"},    {"{p:.3G}", "42.2"},   {"{p:.1%}", "4225.0%"},    {"{p:.3}", "42.2"},
      {"{p}", "42.25"},      {"{p:,.2f}", "42.25"},
  };
  for (const auto& [pattern, expected] : cases) {
    const auto result = format_named(pattern, {{"p", 42.25}});
    EXPECT_EQ(result.text, expected) << pattern;
  }
  // The locale groups digits by three with ".", yet grouping appears only when the pattern asks
  // for it, and then with ",".
  EXPECT_EQ(format_named("{p:.2f}", {{"p", 1234567.5}}).text, "1234567.50");
  EXPECT_EQ(format_named("{p:,.2f}", {{"p", 1234567.5}}).text, "1,234,567.50");
  EXPECT_EQ(format_named("{p:F}", {{"p", std::numeric_limits<double>::infinity()}}).text, "INF");
}
