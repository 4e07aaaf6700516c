// SPDX-License-Identifier: MIT
// Files that ship with the program: its root folder, the documents folder, and the document to
// open in the user's language. Works for the installed program and for a run from the source
// tree; every call looks at the file system again.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "utils/diagnostics.h"

namespace vt::resource_paths {

/// The root of the source tree (this folder's parent), the root when nothing else is found.
[[nodiscard]] const std::filesystem::path& project_root();

/// The folder of the program's executable when it runs under its own name (or is packaged),
/// otherwise the root of the source tree.
[[nodiscard]] std::filesystem::path application_root();
/// The same decision for given candidates, so every layout can be checked.
[[nodiscard]] std::filesystem::path application_root_for(
    const diagnostics::detail::ExecutableCandidates& candidates, bool packaged,
    const std::filesystem::path& root);

/// `application_root()` / "docs"; whether it exists is the caller's business.
[[nodiscard]] std::filesystem::path docs_directory();

/// The read-me in the user's language ("README.es.md") when that file exists, else
/// `file_name` itself (its last path component) in the documents folder; only "readme.md"
/// (any letter case) has language variants. An empty name gives the documents folder.
[[nodiscard]] std::filesystem::path localized_document_path(
    std::optional<std::string_view> file_name, std::optional<std::string_view> language_code = "en");
/// The same in a given documents folder.
[[nodiscard]] std::filesystem::path localized_document_path_in(const std::filesystem::path& docs,
                                                               std::optional<std::string_view> file_name,
                                                               std::optional<std::string_view> language_code);

}  // namespace vt::resource_paths
