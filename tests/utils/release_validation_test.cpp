// SPDX-License-Identifier: MIT
// The release-time check on temporary trees: each problem it reports, all of them at once in
// their order, and a release that agrees.
#include "utils/release_validation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "base/errors.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
namespace rv = vt::release_validation;
using vt::Record;

// Builds a small release tree in a temporary folder and runs the release check on it, comparing
// the whole list of problems rather than single messages. A test writes info.json, the change log
// and sometimes the archive, then calls problems(), which turns the thrown error into a plain
// list. The tree lasts for the whole test, so each write replaces the file before it and later
// checks still see what earlier steps left behind.
class ReleaseValidation : public ::testing::Test {
 protected:
  // An ofstream does not create folders, so the parents come first. The stream is a temporary that
  // closes at the end of its statement, so the text is in the file before the check reads it.
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((dir.path() / relative).parent_path());
    std::ofstream(dir.path() / relative, std::ios::binary) << text;
  }
  void manifest(const Record& record) { write("info.json", record.dump()); }
  // Agrees with the "2.3.0" that problems() passes in. Tests copy this record and spoil one field,
  // so a reported problem can only come from that field.
  Record good() const {
    return Record{{"version", "2.3.0"},
                  {"file_name", "Vellumtide-2.3.0.tar.gz"},
                  {"installer_url", "https://host/vellumtide/download/Vellumtide-2.3.0.tar.gz"}};
  }
  /// The problems found, or none when the check passed.
  std::vector<std::string> problems(bool require_installer = false) {
    // Only ReleaseValidationError is turned into a list. Any other exception passes through to the
    // test, which the check on an unreadable info.json relies on.
    try {
      (void)rv::validate_release_metadata(rv::ReleasePaths::under(dir.path()), "2.3.0", require_installer);
    } catch (const rv::ReleaseValidationError& error) {
      // The message must be the same problems joined by line feeds, with none at the end: "a" and
      // "b" give "a\nb". The joined string is a temporary that lives until the comparison is done,
      // so its c_str() stays valid.
      EXPECT_STREQ(error.what(),
                   [&] {
                     std::string joined;
                     for (const auto& p : error.problems()) joined += (joined.empty() ? "" : "\n") + p;
                     return joined;
                   }()
                       .c_str());
      return error.problems();
    }
    return {};
  }
  vt::test::TempDir dir;
};

TEST_F(ReleaseValidation, AReleaseThatAgreesPassesWithOrWithoutItsArchive) {
  manifest(good());
  write("docs/changelog.md", "# Change log\n\n## [2.3.0] (in development)\n\n## [2.2.9]\n");
  // Called directly because the returned summary is needed. Without the third argument a missing
  // archive is no problem; it only shows as installer_exists being false.
  const auto summary = rv::validate_release_metadata(rv::ReleasePaths::under(dir.path()), "2.3.0");
  EXPECT_EQ(summary.file_name, "Vellumtide-2.3.0.tar.gz");
  EXPECT_FALSE(summary.installer_exists);
  EXPECT_EQ(problems(true), std::vector<std::string>{
                                "Installer artifact was not found: " +
                                (dir.path() / "dist" / "installer" / "Vellumtide-2.3.0.tar.gz").string()});
  write("dist/installer/Vellumtide-2.3.0.tar.gz", "archive");
  Record with_digest = good();
  std::string digest = rv::sha256_file(dir.path() / "dist" / "installer" / "Vellumtide-2.3.0.tar.gz");
  // The cast to unsigned char matters: toupper has undefined behaviour for a negative char.
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  with_digest["installer_sha256"] = digest;  // upper case matches
  manifest(with_digest);
  EXPECT_TRUE(problems(true).empty());
  with_digest["installer_sha256"] = " " + digest;  // a blank does not
  manifest(with_digest);
  // The archive is not required here, yet its digest is still compared because both the file and
  // installer_sha256 are present.
  EXPECT_EQ(problems(),
            std::vector<std::string>{"info.json installer_sha256 does not match the installer artifact"});
}

TEST_F(ReleaseValidation, EveryProblemIsReportedInItsOrder) {
  // Leaves out version and file_name, and no change log is written. "00" cannot equal a SHA-256
  // digest, which has 64 hex digits, so this one tree yields all five problems.
  manifest(Record{{"installer_url", "https://host/other.tar.gz"}, {"installer_sha256", "00"}});
  write("dist/installer/Vellumtide-2.3.0.tar.gz", "archive");
  EXPECT_EQ(problems(), (std::vector<std::string>{
                            "info.json version is None, expected '2.3.0'",
                            "info.json file_name is None, expected 'Vellumtide-2.3.0.tar.gz'",
                            "info.json installer_url does not point to the expected installer file",
                            "docs/changelog.md does not contain a 2.3.0 entry",
                            "info.json installer_sha256 does not match the installer artifact",
                        }));
}

TEST_F(ReleaseValidation, ValuesAndHeadingsTable) {
  write("docs/changelog.md", "## [2.3.0]\n");
  Record numeric = good();
  // A JSON number is shown bare as 2.3, while the expected text stands in quotes.
  numeric["version"] = 2.3;
  manifest(numeric);
  EXPECT_EQ(problems(), std::vector<std::string>{"info.json version is 2.3, expected '2.3.0'"});
  Record quote = good();
  // A value holding an apostrophe is shown in double quotes, and its line feed as a backslash and
  // an n.
  quote["file_name"] = "it's\n";
  manifest(quote);
  EXPECT_EQ(problems(), std::vector<std::string>{
                            "info.json file_name is \"it's\\n\", expected 'Vellumtide-2.3.0.tar.gz'"});
  Record cased = good();
  // Differs from the expected name only in the small "v", so the comparison minds letter case.
  cased["installer_url"] = "https://host/vellumtide-2.3.0.tar.gz";
  manifest(cased);
  EXPECT_EQ(problems(), std::vector<std::string>{
                            "info.json installer_url does not point to the expected installer file"});
  Record query = good();
  // The file name stands in the query and not in the path, and that still counts as pointing to
  // the installer.
  query["installer_url"] = "https://host/get?file=Vellumtide-2.3.0.tar.gz";
  manifest(query);
  EXPECT_TRUE(problems().empty());

  // Puts back a manifest that agrees, so in the table below only the change log can cause a
  // problem.
  manifest(good());
  // A heading counts when a line starts with exactly "## [2.3.0]"; text may follow the bracket. A
  // leading blank, a third "#", a "v" or a suffix inside the brackets makes it fail.
  const std::pair<const char*, bool> headings[] = {
      {"## [2.3.0]\n", true},       {"## [2.3.0] - 2026-12-17\n", true},
      {"### [2.3.0]\n", false},     {"## 2.3.0\n", false},
      {"## [v2.3.0]\n", false},     {"## [2.3.0-rc1]\n", false},
      {"text\n## [2.3.0]\n", true}, {" ## [2.3.0]\n", false},
  };
  for (const auto& [text, counts] : headings) {
    write("docs/changelog.md", text);
    EXPECT_EQ(problems().empty(), counts) << text;
  }
  fs::remove(dir.path() / "docs" / "changelog.md");
  EXPECT_EQ(problems(), std::vector<std::string>{"docs/changelog.md does not contain a 2.3.0 entry"});
  // A manifest that cannot be parsed is not one of the listed problems: it ends the check with an
  // exception.
  write("info.json", "not json");
  EXPECT_THROW((void)problems(), vt::Error);
}

}  // namespace
