// SPDX-License-Identifier: MIT
#include "utils/resource_paths.h"

#include <gtest/gtest.h>

#include "core/translations.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
namespace rp = vt::resource_paths;
using vt::test::TempDir;

namespace {

// Checks how a document name and a language become a path in the docs folder, and how the root
// above that folder is chosen. The fixture builds a small docs tree for each test and hands it to
// localized_document_path_in. The ApplicationRoot tests first try made-up executables, then the
// real source tree, so those last ones need the read-me files to be present there.
class LocalizedDocumentTest : public ::testing::Test {
 protected:
  TempDir dir{"vt-docs"};
  // Members are initialised in the order they are declared, so this must stay below dir.
  fs::path docs = dir.path() / "docs";
  void SetUp() override {
    (void)dir.write_file("docs/README.md", "en");
    (void)dir.write_file("docs/README.es.md", "es");
    (void)dir.write_file("docs/changelog.md", "log");
    fs::create_directories(docs / "README.fr.md");  // a folder is never a variant
  }
  fs::path pick(std::optional<std::string_view> name, std::optional<std::string_view> language) {
    return rp::localized_document_path_in(docs, name, language);
  }
};

}  // namespace

TEST_F(LocalizedDocumentTest, PicksTheReadmeVariantOnlyWhenItApplies) {
  struct Case {
    std::optional<std::string_view> name;
    std::optional<std::string_view> language;
    fs::path expected;
  };
  // The language is trimmed and lower-cased ("  ES " finds README.es.md), but "es-ES" is not
  // shortened to "es". Only the last part of a name is kept, after either kind of slash, so
  // "../../etc/passwd" becomes docs/passwd and cannot leave the folder. An empty or absent name
  // gives the folder itself.
  const Case cases[] = {
      {"README.md", "es", docs / "README.es.md"},
      {"readme.md", "  ES ", docs / "README.es.md"},
      {"readme.md", "tr", docs / "readme.md"},  // missing variant: the caller's letter case
      {"README.md", "en", docs / "README.md"},
      {"README.md", "", docs / "README.md"},
      {"README.md", std::nullopt, docs / "README.md"},
      {"README.md", "es-ES", docs / "README.md"},
      {"README.md", "es_ES", docs / "README.md"},
      {"README.md", "fr", docs / "README.md"},
      {"changelog.md", "es", docs / "changelog.md"},
      {"some/folder\\README.md", "es", docs / "README.es.md"},
      {"../../etc/passwd", "es", docs / "passwd"},
      {"", "es", docs},
      {std::nullopt, "es", docs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick(c.name, c.language), c.expected)
        << c.name.value_or("<none>") << " / " << c.language.value_or("<none>");
  }
}

TEST(ApplicationRoot, FollowsTheExecutableOrTheSourceTree) {
  TempDir dir("vt-root");
  const fs::path program = dir.write_file("install/Vellumtide", "");
  const fs::path other = dir.write_file("elsewhere/runner", "");
  const fs::path source = dir.path() / "source";
  vt::diagnostics::detail::ExecutableCandidates started_by_name{program.string(), other.string(),
                                                                other.string()};
  // The first candidate is an existing file with the program's name, so its folder wins over both
  // the other candidates and the source tree.
  EXPECT_EQ(rp::application_root_for(started_by_name, false, source), program.parent_path());

  vt::diagnostics::detail::ExecutableCandidates other_name{"/no/such/file", other.string(), other.string()};
  // The first candidate names no file and the others are called "runner". The flag then decides:
  // false gives the source tree, true the runner's own folder.
  EXPECT_EQ(rp::application_root_for(other_name, false, source), source);
  EXPECT_EQ(rp::application_root_for(other_name, true, source), other.parent_path());
}

TEST(ApplicationRoot, ATestProgramRunsFromTheSourceTree) {
  EXPECT_EQ(rp::application_root(), rp::project_root());
  EXPECT_EQ(rp::docs_directory(), rp::project_root() / "docs");
  EXPECT_TRUE(fs::is_regular_file(rp::localized_document_path("README.md", "en")));
}

TEST(ApplicationRoot, EveryOfferedLanguageHasItsReadMe) {
  // A language added to the translator without its read-me fails here: with no README.es.md, say,
  // the lookup for "es" would fall back to README.md and differ from the expected path.
  for (const auto& language : vt::Translator::AVAILABLE_LANGUAGES()) {
    const std::string code(language.code);
    const fs::path expected = rp::docs_directory() / (code == "en" ? "README.md" : "README." + code + ".md");
    EXPECT_EQ(rp::localized_document_path("README.md", code), expected) << code;
    EXPECT_TRUE(fs::is_regular_file(expected)) << code;
  }
}
