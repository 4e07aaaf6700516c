// SPDX-License-Identifier: MIT
// The release-time check that the release manifest (info.json), the change log and the built
// release archive agree with the program's own name and version. The running program never
// calls it: the release procedure does, through tools/release_check, and the test suite runs
// that tool on the repository. It only reads files.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"

namespace vt::release_validation {

/// Where the release's files lie below a project root.
struct ReleasePaths {
  std::filesystem::path info;           ///< info.json
  std::filesystem::path changelog;      ///< docs/changelog.md
  std::filesystem::path installer_dir;  ///< dist/installer
  [[nodiscard]] static ReleasePaths under(const std::filesystem::path& root);
};

/// The release archive's file name for `version`: "Vellumtide-<version>.tar.gz".
[[nodiscard]] std::string expected_archive_name(const std::string& version);

/// A failed check: every problem found, one per line, in the order they were found.
class ReleaseValidationError : public std::invalid_argument {
 public:
  explicit ReleaseValidationError(std::vector<std::string> problems);
  [[nodiscard]] const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

struct ReleaseCheckSummary {
  std::string version;
  std::string file_name;
  bool installer_exists = false;
};

/// The manifest as parsed; the reading or parsing failure itself when it cannot be read.
[[nodiscard]] Record load_update_manifest(const std::filesystem::path& path);
/// Every "## [X.Y.Z]" heading's version, in file order; empty when the file does not exist.
[[nodiscard]] std::vector<std::string> get_changelog_versions(const std::filesystem::path& path);
/// The file's SHA-256 as 64 lower-case hex digits, read in pieces of 1 MiB.
[[nodiscard]] std::string sha256_file(const std::filesystem::path& path);
/// A manifest value as the problem texts quote it: 'text', None, True, False, a number.
[[nodiscard]] std::string literal(const Record* value);

/// Runs every check against `version`; throws ReleaseValidationError with all problems, or
/// the reading error of a file that cannot be read.
[[nodiscard]] ReleaseCheckSummary validate_release_metadata(const ReleasePaths& paths,
                                                            const std::string& version,
                                                            bool require_installer = false);

}  // namespace vt::release_validation
