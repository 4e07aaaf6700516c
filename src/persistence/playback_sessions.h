// SPDX-License-Identifier: MIT
// Persists named playback sessions and their portable backups.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "persistence/clock.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

inline constexpr std::string_view SESSIONS_BACKUP_FORMAT = "vellumtide.playback_sessions";
inline constexpr int SESSIONS_BACKUP_VERSION = 1;

class PlaybackSessionRepository {
 public:
  PlaybackSessionRepository(ConnectionFactory connection_factory, std::mutex& lock, std::shared_ptr<const Clock> clock);

  /// Saves under the cleaned name (insert, or update of that name) and keeps the newest 100.
  [[nodiscard]] bool save(const std::optional<std::string>& name, const Record& payload);
  /// `PlaybackSessionRecord`s, most recently updated first.
  [[nodiscard]] std::vector<Record> get_all();
  [[nodiscard]] std::optional<Record> get(std::int64_t session_id);
  [[nodiscard]] bool remove(std::int64_t session_id);
  /// Keeps the `max_sessions` (default 100; 0 means the default) most recently updated;
  /// returns how many were removed.
  [[nodiscard]] std::int64_t prune(std::optional<double> max_sessions = std::nullopt);
  bool clear();

  /// The trim inside a caller's transaction; the caller holds the lock.
  static std::int64_t trim_locked(Connection& conn, std::optional<double> max_sessions = std::nullopt);
  [[nodiscard]] static Record row_to_session(const SqlRow& row);

  /// The `SessionsBackup` record of every stored session.
  [[nodiscard]] Record export_backup();
  /// Merges a backup's sessions; returns how many imported sessions are stored afterwards
  /// (0 when the record is no backup or nothing was kept).
  [[nodiscard]] std::int64_t import_backup(const Record& backup_data);

 private:
  ConnectionFactory connection_factory_;
  std::mutex& lock_;
  std::shared_ptr<const Clock> clock_;
};

/// True when `text` is a stored time: "YYYY-MM-DDTHH:MM:SS" with an optional ".ffffff", naming
/// a real date and time.
[[nodiscard]] bool is_timestamp_text(const std::string& text);

}  // namespace vt::persistence
