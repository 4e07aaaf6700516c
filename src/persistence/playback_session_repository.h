// SPDX-License-Identifier: MIT
// Persists named playback sessions and their portable backups.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

inline constexpr std::string_view SESSIONS_BACKUP_FORMAT = "vellumtide.playback_sessions";
inline constexpr int SESSIONS_BACKUP_VERSION = 1;
/// The longest session name kept, in characters; a longer name is cut there.
inline constexpr std::size_t MAX_SESSION_NAME_CHARACTERS = 200;

/// What an import did with a backup's sessions.
struct SessionsImport {
  /// The usable sessions of the backup (an element with a name and a payload map; a repeated
  /// name counts again); 0 for a value that is no backup.
  std::int64_t imported = 0;
  /// How many of the imported names are stored afterwards. Imports never push the user's own
  /// sessions out: once the table holds the session bound, the remaining sessions of the
  /// backup are counted but not stored.
  std::int64_t kept = 0;
  /// How many usable sessions of the backup found the table full and were not stored.
  std::int64_t left_out = 0;
  friend bool operator==(const SessionsImport&, const SessionsImport&) = default;
};

/// A session name as it is stored: HTML character references decoded, on one line without
/// hidden controls (one_line_text: no NUL, BEL, ESC sequence, direction mark or line break),
/// white space trimmed at both ends, cut to MAX_SESSION_NAME_CHARACTERS. Empty means no name.
[[nodiscard]] std::string clean_session_name(const Record& name);

class PlaybackSessionRepository : public Repository {
 public:
  using Repository::Repository;

  /// Saves under the cleaned name (insert, or update of that name) and keeps the newest 100.
  [[nodiscard]] bool save(const std::optional<std::string>& name, const Record& payload);
  /// `PlaybackSessionRecord`s, most recently updated first.
  [[nodiscard]] std::vector<Record> get_all();
  [[nodiscard]] std::optional<Record> get(std::int64_t session_id);
  [[nodiscard]] bool remove(std::int64_t session_id);
  /// Keeps the `max_sessions` (default 100; 0 means the default) most recently updated;
  /// returns how many were removed.
  [[nodiscard]] std::int64_t prune(std::optional<double> max_sessions = std::nullopt);
  [[nodiscard]] bool clear();

  /// The trim inside a caller's transaction; the caller holds the lock.
  static std::int64_t trim_locked(Connection& conn, std::optional<double> max_sessions = std::nullopt);
  [[nodiscard]] static Record row_to_session(const SqlRow& row);

  /// The `SessionsBackup` record of every stored session.
  [[nodiscard]] Record export_backup();
  /// Merges a backup's sessions into the table (see `SessionsImport`); the format version is
  /// not read.
  [[nodiscard]] SessionsImport import_backup(const Record& backup_data);
};

/// True when `text` is a stored time: "YYYY-MM-DDTHH:MM:SS" with an optional ".ffffff", naming
/// a real date and time.
[[nodiscard]] bool is_timestamp_text(const std::string& text);

}  // namespace vt::persistence
