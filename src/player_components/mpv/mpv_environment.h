// SPDX-License-Identifier: MIT
// The process environment that libmpv and its yt-dlp hook run in.
//
// On Linux libmpv comes from the system and is loaded by name through the system's library
// search when the first player opens, so there is no library file to point at and no DLL
// directory to register. What stays is the search path: the program's base folder goes in
// front of PATH (once, unless an equal entry is there), so the tools shipped beside the
// executable are found by the child processes libmpv starts.
// PATH is split at ":" and entries compare as absolute, normalised paths, case-sensitively.
#pragma once

#include <optional>
#include <string>

namespace vt::player {

/// The base folder: the folder of `executable` (absent: the running image, /proc/self/exe),
/// which is also what a development run gets unless `module_file` is given, whose folder's
/// parent it then is, made absolute and normalised. Never the working folder: empty when the
/// running image cannot be told. An absent `frozen` takes the packaged build flag.
[[nodiscard]] std::string resolve_mpv_base_dir(std::optional<bool> frozen = std::nullopt,
                                               std::optional<std::string> executable = std::nullopt,
                                               std::optional<std::string> module_file = std::nullopt);

/// `path` made absolute against the working folder, "." and ".." collapsed, repeated and
/// trailing separators dropped ("/" stays itself).
[[nodiscard]] std::string normalized_absolute_path(const std::string& path);

/// The PATH text with `base_dir` in front, unless an entry already names it; `base_dir` alone
/// for an empty PATH. Other entries are kept exactly as they were.
[[nodiscard]] std::string path_with_base_dir(const std::string& path_text, const std::string& base_dir);

/// Puts the base folder on PATH for the process (see above) and returns the name of the libmpv
/// the program loads ("libmpv.so.2"). GUI thread, before libmpv is loaded; later calls change
/// nothing further.
std::string configure_mpv_library_environment();

}  // namespace vt::player
