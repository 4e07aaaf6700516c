// SPDX-License-Identifier: MIT
// The diagnostics the Help page offers: a short plain-text summary of the installation and the
// running process (copied to the clipboard), and a ZIP package holding a fresh summary, a time
// stamp and the program's logs (exported to a file the user chooses). Nothing is kept between
// calls; every failure passes to the caller.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vt::diagnostics {

/// The summary text: one item per line, lines joined by a line feed, none after the last.
/// Creates the data folder when it is missing.
[[nodiscard]] std::string build_diagnostics_summary(const std::string& docs_dir);

/// Writes the diagnostics ZIP to `destination_path` (an existing file is replaced) and returns
/// that path. Throws vt::Error when the archive cannot be written or a log cannot be read.
std::filesystem::path export_diagnostics_package(const std::filesystem::path& destination_path,
                                                 const std::string& docs_dir);

/// The pieces of the summary, spelled out so each rule can be checked on its own.
namespace detail {

/// The absolute, lexically normal path of `path` when it names an existing regular file.
[[nodiscard]] std::optional<std::string> existing_file(const std::string& path);
/// The display form of a path: absolute and lexically normal. (Linux has no short 8.3 names,
/// so there is nothing to lengthen.)
[[nodiscard]] std::string normalize_display_path(const std::string& path);

/// The candidates for the program's executable, in the order they are tried.
struct ExecutableCandidates {
  std::string argv0;                              ///< the path the program was started by
  std::optional<std::string> process_image;       ///< /proc/self/exe
  std::optional<std::string> runtime_executable;  ///< the runtime's own idea of it
};
/// The first existing candidate whose file name is the program's (letter case ignored); in a
/// packaged build the runtime's executable when none matches; otherwise none.
[[nodiscard]] std::optional<std::string> resolve_application_executable(
    const ExecutableCandidates& candidates, bool packaged);
/// "Installed application" or "Development environment".
[[nodiscard]] std::string runtime_label(const std::optional<std::string>& app_exe, bool packaged);
/// The candidates of the running process.
[[nodiscard]] ExecutableCandidates current_executable_candidates();

/// The operating-system description: system name, kernel release and machine, joined by hyphens.
[[nodiscard]] std::string operating_system_description();

/// Lines 11 and 12 of the summary from the names of the live threads other than the main one.
[[nodiscard]] std::vector<std::string> thread_lines(std::vector<std::string> names);

}  // namespace detail

}  // namespace vt::diagnostics
