// SPDX-License-Identifier: MIT
// The program's only way into the local database. Every operation names the repository
// operation that does the work; the four frequent writes leave the calling thread through the
// one background writer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "persistence/async_writes.h"
#include "persistence/database_maintenance.h"
#include "persistence/favorite_repository.h"
#include "persistence/history_repository.h"
#include "persistence/playback_record_repository.h"
#include "persistence/playback_session_repository.h"
#include "persistence/saved_playlist_repository.h"
#include "persistence/subscription_repository.h"

namespace vt::persistence {

class DataManager {
 public:
  /// Opens (creating it when missing) the database file in the application-data folder,
  /// completes its schema, then starts the writer. Throws when the folder or the database
  /// cannot be set up; no writer thread exists then.
  explicit DataManager(std::shared_ptr<const Clock> clock = system_clock());
  /// Lets every accepted write finish before the repositories go away.
  ~DataManager();
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  [[nodiscard]] const std::string& db_path() const { return db_path_; }

  // Search history
  void add_search_query(const std::optional<std::string>& query,
                        const std::optional<std::string>& search_type, bool async_mode = true,
                        const std::optional<std::string>& display_label = std::nullopt);
  void update_search_display_label(const std::optional<std::string>& query, const std::string& search_type,
                                   const std::optional<std::string>& display_label, bool async_mode = true);
  [[nodiscard]] std::vector<Record> get_search_history();
  /// As get_search_history, but a database error reaches the caller (the History page says so).
  [[nodiscard]] std::vector<Record> load_search_history();
  /// Deletes the entry of `search_type` whose query reads `query` as the history lists it.
  [[nodiscard]] bool delete_search_history_entry(const std::string& query, const std::string& search_type);
  /// A database error reaches the caller.
  void clear_search_history();

  // Playback history
  void add_playback_item(const std::string& video_id, const std::optional<std::string>& title,
                         const std::optional<std::string>& channel,
                         std::optional<double> last_position_seconds = 0.0, bool async_mode = true,
                         const std::optional<std::string>& channel_id = std::nullopt);
  void update_playback_position(const std::string& video_id, std::optional<double> last_position_seconds,
                                bool async_mode = true);
  [[nodiscard]] std::vector<Record> get_playback_history();
  /// As get_playback_history, but a database error reaches the caller.
  [[nodiscard]] std::vector<Record> load_playback_history();
  [[nodiscard]] bool delete_playback_history_item(const std::string& video_id);
  /// A database error reaches the caller.
  void clear_playback_history();

  // Channel subscriptions snapshot
  [[nodiscard]] bool replace_channel_subscriptions(const Record& subscriptions, bool complete = true);
  [[nodiscard]] bool upsert_channel_subscription(const Record& channel_id, const Record& subscription_id,
                                                 const Record& title = "", const Record& thumbnail_url = "");
  [[nodiscard]] bool remove_channel_subscription(const Record& channel_id);
  /// The stored snapshot stays but no longer counts as a complete sync.
  [[nodiscard]] bool mark_channel_subscriptions_incomplete();
  [[nodiscard]] Record get_channel_subscriptions();

  // Favorites
  [[nodiscard]] bool add_favorite(const Record& video_data);
  [[nodiscard]] bool remove_favorite(const std::string& video_id);
  [[nodiscard]] bool is_favorite(const std::string& video_id);
  [[nodiscard]] std::vector<Record> get_all_favorites();
  /// Adds or removes the favorite and speaks the outcome; returns whether the video is a
  /// favorite afterwards, as far as this call knows.
  bool toggle_favorite(const Record& video_data,
                       const std::function<void(const std::string&)>& speak_callback = {});

  // Saved playlists
  [[nodiscard]] bool add_saved_playlist(const Record& playlist_data);
  [[nodiscard]] bool remove_saved_playlist(const Record& playlist_id);
  [[nodiscard]] bool is_saved_playlist(const Record& playlist_id);
  [[nodiscard]] std::vector<Record> get_saved_playlists();

  // Playback sessions
  [[nodiscard]] bool save_playback_session(const std::optional<std::string>& name, const Record& payload);
  [[nodiscard]] std::vector<Record> get_playback_sessions();
  [[nodiscard]] std::optional<Record> get_playback_session(std::int64_t session_id);
  [[nodiscard]] bool delete_playback_session(std::int64_t session_id);
  [[nodiscard]] std::int64_t prune_playback_sessions(std::optional<double> max_sessions = std::nullopt);
  [[nodiscard]] Record export_playback_sessions();
  [[nodiscard]] SessionsImport import_playback_sessions(const Record& backup_data);
  [[nodiscard]] bool clear_playback_sessions();

  // Recovery state and bookmarks
  [[nodiscard]] bool save_recovery_state(const Record& payload);
  [[nodiscard]] std::optional<Record> get_recovery_state();
  [[nodiscard]] bool clear_recovery_state();
  /// The same two writes on the writer, so the player's saves never wait for the disk. A
  /// snapshot still waiting there gives way to the newer save or clear; after shutdown the write
  /// is made on the calling thread. False when it was made there and failed.
  bool save_recovery_state_async(Record payload);
  bool clear_recovery_state_async();
  [[nodiscard]] bool add_playback_bookmark(const Record& video_id, const Record& title,
                                           const Record& position_seconds, const Record& label = nullptr);
  [[nodiscard]] std::vector<Record> get_playback_bookmarks(const Record& video_id);
  [[nodiscard]] bool delete_playback_bookmark(const Record& bookmark_id);

  // Maintenance
  [[nodiscard]] bool update_video_channel_id(const Record& video_id, const Record& channel_id);
  [[nodiscard]] bool update_video_channel_ids(const Record& channel_ids_by_video);
  [[nodiscard]] bool compact_database();
  [[nodiscard]] bool clear_all_app_data();

  /// Stops the writer from accepting writes and waits up to `timeout` for the queue to drain;
  /// true when it has. Repeatable: each call waits again for what is left.
  bool shutdown(std::chrono::milliseconds timeout = std::chrono::seconds(2));

 private:
  [[nodiscard]] Connection get_conn() const;
  void initialize_db();
  /// Hands a position that an add did not replace back to the coalescing buffer.
  void restore_pending_position(const std::string& video_id, std::optional<std::int64_t> position);
  bool execute_async(std::function<void()> job);
  void update_playback_position_sync(const std::string& video_id,
                                     std::optional<double> last_position_seconds);
  /// A snapshot to store, or none to clear the row.
  using RecoveryWrite = std::optional<Record>;
  bool queue_recovery_write(RecoveryWrite write);
  /// Makes the newest waiting recovery write; true when there was none or it succeeded.
  bool flush_recovery_write();

  std::shared_ptr<const Clock> clock_;
  std::string db_path_;
  std::unique_ptr<DatabaseHandle> db_;
  std::unique_ptr<PlaybackSessionRepository> playback_sessions_;
  std::unique_ptr<PlaybackRecordRepository> playback_records_;
  std::unique_ptr<HistoryRepository> history_;
  std::unique_ptr<SubscriptionRepository> subscriptions_;
  std::unique_ptr<FavoriteRepository> favorites_;
  std::unique_ptr<SavedPlaylistRepository> saved_playlists_;
  std::unique_ptr<DatabaseMaintenance> maintenance_;
  std::unique_ptr<AsyncWriteCoordinator> async_writes_;
  std::unique_ptr<CoalescedWriteBuffer> position_writes_;
  std::mutex recovery_write_lock_;  // held while a write to the recovery row is made
  std::mutex recovery_lock_;        // guards the two fields below
  std::optional<RecoveryWrite> pending_recovery_;
  bool recovery_flush_queued_ = false;
};

}  // namespace vt::persistence
