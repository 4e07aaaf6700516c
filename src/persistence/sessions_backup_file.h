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

#include "base/bounded_file.h"
#include "base/json.h"
#include "platform/atomic_file.h"

namespace vt::persistence {

struct SessionsBackupFileResult {
  std::optional<Record> backup;  ///< the checked backup; absent when refused
  std::string error;             ///< why it was refused or could not be written (for the log)
};

/// Larger files are no backup this program wrote.
inline constexpr std::uintmax_t MAX_SESSIONS_BACKUP_BYTES = 64ull * 1024 * 1024;

/// Far deeper than any snapshot nests.
inline constexpr std::size_t MAX_SESSIONS_BACKUP_DEPTH = 64;

/// What reading a backup file the user chose gave.
struct BackupFileRead {
  std::optional<Record> value;  ///< the JSON value the file holds; absent when refused
  std::string error;            ///< why it was refused (for the log)
  /// The file was read but holds no JSON this program writes (a byte-order mark, text that is no
  /// JSON or no UTF-8, nesting too deep, larger than the limit); false when it could not be read.
  bool content_error = false;
};

/// Writes `document` as JSON indented by two spaces, non-ASCII kept, no line break after the
/// last bracket, mode 0600, to a new temporary file of unpredictable name beside `path`, syncs
/// it, renames it over `path` and syncs the folder. On failure the temporary file is removed
/// and `path` is untouched. `hook` lets tests fail a step.
[[nodiscard]] SessionsBackupFileResult write_backup_file(const std::filesystem::path& path,
                                                         const Record& document,
                                                         const platform::WriteFaultHook& hook = {});
/// Reads the JSON value of a backup file, opened as `read_sessions_backup_file` opens it, of at
/// most `max_bytes`.
[[nodiscard]] BackupFileRead read_backup_file(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                              const OpenedHook& opened = {});
/// The JSON value of backup text: no byte-order mark, nesting within MAX_SESSIONS_BACKUP_DEPTH.
[[nodiscard]] BackupFileRead parse_backup_text(std::string_view text);

/// `write_backup_file` of a sessions backup.
[[nodiscard]] SessionsBackupFileResult write_sessions_backup_file(const std::filesystem::path& path,
                                                                  const Record& backup,
                                                                  const platform::WriteFaultHook& hook = {});
/// Reads the file and checks it (see `parse_sessions_backup`). The path is opened once, without
/// following a link or waiting on a FIFO; only a regular file of at most
/// MAX_SESSIONS_BACKUP_BYTES is read, from that one descriptor. `opened` runs once the file is
/// open (tests change the path there).
[[nodiscard]] SessionsBackupFileResult read_sessions_backup_file(const std::filesystem::path& path,
                                                                 const OpenedHook& opened = {});
/// Checks backup text: no byte-order mark, valid JSON, an object whose "format" is the sessions
/// tag and whose "sessions" is a list. The format version is not read: later versions keep the
/// same sessions.
[[nodiscard]] SessionsBackupFileResult parse_sessions_backup(std::string_view text);

}  // namespace vt::persistence
