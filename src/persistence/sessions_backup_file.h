// SPDX-License-Identifier: MIT
// The sessions backup as a file the user chooses: written through a temporary file so a failed
// export never destroys an existing backup, and read whole and checked before anything of it
// is imported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vt::persistence {

struct SessionsBackupFileResult {
  std::optional<Record> backup;  ///< the checked backup; absent when refused
  std::string error;             ///< why it was refused or could not be written (for the log)
};

/// Larger files are no backup this program wrote.
inline constexpr std::uintmax_t MAX_SESSIONS_BACKUP_BYTES = 64ull * 1024 * 1024;

/// Far deeper than any snapshot nests.
inline constexpr std::size_t MAX_SESSIONS_BACKUP_DEPTH = 64;

/// Writes `backup` as indented JSON (non-ASCII kept) to a temporary file beside `path`, then
/// renames it over `path`. On failure the temporary file is removed and `path` is untouched.
[[nodiscard]] SessionsBackupFileResult write_sessions_backup_file(const std::filesystem::path& path,
                                                                  const Record& backup);
/// Reads the whole file and checks it (see `parse_sessions_backup`).
[[nodiscard]] SessionsBackupFileResult read_sessions_backup_file(const std::filesystem::path& path);
/// Checks backup text: no byte-order mark, valid JSON, an object whose "format" is the sessions
/// tag, whose "format_version" is 1 and whose "sessions" is a list.
[[nodiscard]] SessionsBackupFileResult parse_sessions_backup(std::string_view text);

}  // namespace vt::persistence
