// SPDX-License-Identifier: MIT
#include "utils/resource_paths.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "base/strings.h"
#include "core/config.h"

namespace fs = std::filesystem;

namespace vt::resource_paths {

namespace {

// Works out where a document that ships with the program lies: the executable's folder or else the
// source root, then "docs" below it, then a read-me variant for the language. The functions
// without candidates or a folder among their parameters only look up the live values and pass them
// to `application_root_for` and `localized_document_path_in`, which make the decisions. A path
// that cannot be examined counts as missing, so lookups fall back instead of throwing.
bool regular_file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

const fs::path& project_root() {
  // Resolved on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const fs::path root = fs::weakly_canonical(fs::path(VT_SOURCE_DIR_FOR_DEV_LAYOUT));
  return root;
}

fs::path application_root_for(const diagnostics::detail::ExecutableCandidates& candidates, bool packaged,
                              const fs::path& root) {
  const auto executable = diagnostics::detail::resolve_application_executable(candidates, packaged);
  return executable ? fs::path(*executable).parent_path() : root;
}

fs::path application_root() {
  return application_root_for(diagnostics::detail::current_executable_candidates(), config::is_packaged(),
                              project_root());
}

fs::path docs_directory() { return application_root() / "docs"; }

fs::path localized_document_path_in(const fs::path& docs, std::optional<std::string_view> file_name,
                                    std::optional<std::string_view> language_code) {
  const std::string name(file_name.value_or(""));
  // Both separators count, so a name written for either system loses its folders.
  const auto cut = name.find_last_of("/\\");
  // "guide/readme.md" becomes "readme.md"; a name that ends in a separator leaves nothing and
  // gives the documents folder.
  const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base.empty()) return docs;

  std::string language = ascii_lower(trim_ascii(language_code.value_or("")));
  if (language.empty()) language = "en";
  // The code becomes part of a file name, so separators and dots must not get in. "pt-BR" fails on
  // its hyphen and gets the plain file.
  const bool letters_only =
      std::all_of(language.begin(), language.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
  if (ascii_lower(base) == "readme.md" && language != "en" && letters_only) {
    fs::path variant = docs / ("README." + language + ".md");
    if (regular_file_exists(variant)) return variant;
  }
  return docs / base;
}

fs::path localized_document_path(std::optional<std::string_view> file_name,
                                 std::optional<std::string_view> language_code) {
  return localized_document_path_in(docs_directory(), file_name, language_code);
}

}  // namespace vt::resource_paths
