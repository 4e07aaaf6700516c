// SPDX-License-Identifier: MIT
#include "persistence/data_manager.h"

#include <filesystem>

#include "base/stdout_lines.h"
#include "core/config.h"
#include "core/translations.h"
#include "persistence/schema.h"
#include "persistence/text_services.h"

namespace vt::persistence {

// Sets up the database file and its repositories, then forwards calls to them, either on the
// calling thread or as jobs on one background writer. Playback positions pass through a buffer
// keyed by video id, recovery snapshots through a single pending slot. The order of construction
// matters: the schema is completed before a repository is built over the handle, and the writer
// exists before the buffer that refers to it. Queued jobs hold raw pointers to this object or to
// its history repository, so the destructor ends the writer while both are still alive.
DataManager::DataManager(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {
  db_path_ = (std::filesystem::path(config::get_app_data_dir()) / std::string(config::APP_DB_FILE)).string();
  // The handle gets its connections by calling back into this object, so db_path_ must be set
  // before the first connection is asked for, and the object must stay at one address.
  db_ = std::make_unique<DatabaseHandle>([this] { return get_conn(); }, clock_);
  initialize_db();
  playback_sessions_ = std::make_unique<PlaybackSessionRepository>(*db_);
  playback_records_ = std::make_unique<PlaybackRecordRepository>(*db_);
  history_ = std::make_unique<HistoryRepository>(*db_);
  subscriptions_ = std::make_unique<SubscriptionRepository>(*db_);
  favorites_ = std::make_unique<FavoriteRepository>(*db_);
  saved_playlists_ = std::make_unique<SavedPlaylistRepository>(*db_);
  maintenance_ = std::make_unique<DatabaseMaintenance>(*db_);
  async_writes_ = std::make_unique<AsyncWriteCoordinator>();
  position_writes_ = std::make_unique<CoalescedWriteBuffer>(*async_writes_);
}

DataManager::~DataManager() {
  // The coordinator drains and joins in its destructor; the buffer's flushes must still find it.
  async_writes_.reset();
}

Connection DataManager::get_conn() const { return Connection::open(db_path_); }

void DataManager::initialize_db() {
  // History, favorites and sessions are as private as the settings: the file (and so the
  // journals SQLite gives the file's mode) is the user's alone.
  make_database_file_private(db_path_);
  // This is the first use of the handle, and it must succeed before the constructor goes on: the
  // repositories expect the tables to exist.
  db_->write([](Connection& conn) { initialize_database(conn); });
  if (config::DEBUG_DATA_MANAGER) print_line("DataManager: Database initialized at " + db_path_);
}

// False means the writer did not accept the job. The history calls then drop their write, while
// queue_recovery_write makes it on the calling thread.
bool DataManager::execute_async(std::function<void()> job) { return async_writes_->submit(std::move(job)); }

void DataManager::add_search_query(const std::optional<std::string>& query,
                                   const std::optional<std::string>& search_type, bool async_mode,
                                   const std::optional<std::string>& display_label) {
  // The synchronous path can use the references directly. The job below captures copies of the
  // strings, because the caller's may be gone by the time it runs.
  if (!async_mode) return history_->add_search(query, search_type, display_label);
  (void)execute_async([repo = history_.get(), query, search_type, display_label] {
    repo->add_search(query, search_type, display_label);
  });
}

void DataManager::update_search_display_label(const std::optional<std::string>& query,
                                              const std::string& search_type,
                                              const std::optional<std::string>& display_label,
                                              bool async_mode) {
  // As in add_search_query, only the synchronous path lets an exception from the repository reach
  // the caller; the queued one runs on another thread.
  if (!async_mode) return history_->update_search_display_label(query, search_type, display_label);
  (void)execute_async([repo = history_.get(), query, search_type, display_label] {
    repo->update_search_display_label(query, search_type, display_label);
  });
}

std::vector<Record> DataManager::get_search_history() { return history_->get_search(); }
std::vector<Record> DataManager::load_search_history() { return history_->load_search(); }
bool DataManager::delete_search_history_entry(const std::string& query, const std::string& search_type) {
  return history_->remove_search(query, search_type);
}

void DataManager::clear_search_history() { history_->clear_search(); }

void DataManager::add_playback_item(const std::string& video_id, const std::optional<std::string>& title,
                                    const std::optional<std::string>& channel,
                                    std::optional<double> last_position_seconds, bool async_mode,
                                    const std::optional<std::string>& channel_id) {
  // Positions still waiting for this video are older than the add: without retiring them, a
  // flush queued ahead of the add could carry a later position and then be overwritten by the
  // add's own. Retired, they cannot land after the add, and positions submitted from now on
  // queue behind it. They are retired only for an add that is accepted: an add refused or
  // failed leaves the pending position to be written.
  if (!async_mode) {
    // The add runs at once here, so the position is taken out beforehand and kept. With 120
    // pending and an add at 0, success drops the 120, while a false result from add_playback puts
    // it back in the buffer.
    const auto pending = position_writes_->retire(video_id);
    if (!history_->add_playback(video_id, title, channel, last_position_seconds, channel_id)) {
      restore_pending_position(video_id, pending);
    }
    return;
  }
  // Queued first and retired second, because only the answer to the submit tells whether the add
  // will run.
  const bool accepted =
      execute_async([repo = history_.get(), video_id, title, channel, last_position_seconds, channel_id] {
        (void)repo->add_playback(video_id, title, channel, last_position_seconds, channel_id);
      });
  if (accepted) (void)position_writes_->retire(video_id);
}

void DataManager::restore_pending_position(const std::string& video_id,
                                           std::optional<std::int64_t> position) {
  // Nothing was waiting when the add began, so there is nothing to hand back.
  if (!position) return;
  (void)position_writes_->submit(video_id, *position, [this](const std::string& key, std::int64_t value) {
    // The buffer carries whole seconds as integers and the repository takes a double, hence the
    // conversion.
    update_playback_position_sync(key, static_cast<double>(value));
  });
}

void DataManager::update_playback_position(const std::string& video_id,
                                           std::optional<double> last_position_seconds, bool async_mode) {
  // An empty id is dropped before either path; in the buffer it would be one key shared by all
  // videos without an id.
  if (video_id.empty()) return;
  // The synchronous path hands over the position as given, fractional or absent. The buffered one
  // first reduces it through whole_seconds, since the buffer keeps std::int64_t values.
  if (!async_mode) return update_playback_position_sync(video_id, last_position_seconds);
  (void)position_writes_->submit(video_id, whole_seconds(last_position_seconds),
                                 [this](const std::string& key, std::int64_t value) {
                                   update_playback_position_sync(key, static_cast<double>(value));
                                 });
}

void DataManager::update_playback_position_sync(const std::string& video_id,
                                                std::optional<double> last_position_seconds) {
  history_->update_playback_position(video_id, last_position_seconds);
}

std::vector<Record> DataManager::get_playback_history() { return history_->get_playback(); }
std::vector<Record> DataManager::load_playback_history() { return history_->load_playback(); }
bool DataManager::delete_playback_history_item(const std::string& video_id) {
  return history_->remove_playback(video_id);
}

void DataManager::clear_playback_history() { history_->clear_playback(); }

bool DataManager::replace_channel_subscriptions(const Record& subscriptions, bool complete) {
  return subscriptions_->replace(subscriptions, complete);
}
bool DataManager::upsert_channel_subscription(const Record& channel_id, const Record& subscription_id,
                                              const Record& title, const Record& thumbnail_url) {
  return subscriptions_->upsert(channel_id, subscription_id, title, thumbnail_url);
}
bool DataManager::remove_channel_subscription(const Record& channel_id) {
  return subscriptions_->remove(channel_id);
}
bool DataManager::mark_channel_subscriptions_incomplete() { return subscriptions_->mark_incomplete(); }
Record DataManager::get_channel_subscriptions() { return subscriptions_->get_snapshot(); }

bool DataManager::add_favorite(const Record& video_data) { return favorites_->add(video_data); }
bool DataManager::remove_favorite(const std::string& video_id) { return favorites_->remove(video_id); }
bool DataManager::is_favorite(const std::string& video_id) { return favorites_->contains(video_id); }
std::vector<Record> DataManager::get_all_favorites() { return favorites_->get_all(); }

bool DataManager::toggle_favorite(const Record& video_data,
                                  const std::function<void(const std::string&)>& speak_callback) {
  const Record* id_value = find_value(video_data, "id");
  const Record* title_value = find_value(video_data, "title");
  // The title is used for the spoken messages only; add_favorite reads video_data itself.
  const std::string title =
      clean_display_text(title_value ? *title_value : Record(nullptr), translate(tr_key("unknown_video")));
  // An empty callback silences the messages and leaves the return values as they are.
  auto speak = [&](std::string_view key, bool with_title) {
    if (!speak_callback) return;
    speak_callback(with_title ? translate(key, {{"title", title}}) : translate(key));
  };
  // Only the key "id" counts here: an item that carries its id just under "video_id" gets the
  // missing-id message and is not looked up.
  if (id_value == nullptr || !is_set(*id_value)) {
    speak(tr_key("fav_missing_id"), false);
    return false;
  }
  const std::string video_id = to_text(*id_value);
  // The result tells the state afterwards, not success: a removal that worked and an add that
  // failed both give false, an add that worked and a removal that failed both give true.
  if (is_favorite(video_id)) {
    if (remove_favorite(video_id)) {
      speak(tr_key("fav_removed"), true);
      return false;
    }
    speak(tr_key("fav_remove_failed"), true);
    return true;
  }
  if (add_favorite(video_data)) {
    speak(tr_key("fav_added"), true);
    return true;
  }
  speak(tr_key("fav_add_failed"), true);
  return false;
}

bool DataManager::add_saved_playlist(const Record& playlist_data) {
  return saved_playlists_->add(playlist_data);
}
bool DataManager::remove_saved_playlist(const Record& playlist_id) {
  return saved_playlists_->remove(playlist_id);
}
bool DataManager::is_saved_playlist(const Record& playlist_id) {
  return saved_playlists_->contains(playlist_id);
}
std::vector<Record> DataManager::get_saved_playlists() { return saved_playlists_->get_all(); }

bool DataManager::save_playback_session(const std::optional<std::string>& name, const Record& payload) {
  return playback_sessions_->save(name, payload);
}
std::vector<Record> DataManager::get_playback_sessions() { return playback_sessions_->get_all(); }
std::optional<Record> DataManager::get_playback_session(std::int64_t session_id) {
  return playback_sessions_->get(session_id);
}
bool DataManager::delete_playback_session(std::int64_t session_id) {
  return playback_sessions_->remove(session_id);
}
std::int64_t DataManager::prune_playback_sessions(std::optional<double> max_sessions) {
  return playback_sessions_->prune(max_sessions);
}
Record DataManager::export_playback_sessions() { return playback_sessions_->export_backup(); }
SessionsImport DataManager::import_playback_sessions(const Record& backup_data) {
  return playback_sessions_->import_backup(backup_data);
}
bool DataManager::clear_playback_sessions() {
  const bool cleared = playback_sessions_->clear();
  // Compaction follows only a successful clear, and its own failure does not change the result,
  // because the rows are gone either way.
  if (cleared) (void)compact_database();
  return cleared;
}

// A write made here is newer than one still waiting on the writer, which then makes none; a
// read first makes the waiting one, so it sees the last write asked for.
bool DataManager::save_recovery_state(const Record& payload) {
  // Held through the database write, so a flush on the writer has either finished before this one
  // or starts after it. The locks are taken in this order throughout, recovery_write_lock_ outside
  // and recovery_lock_ inside; the reverse order somewhere could deadlock.
  std::lock_guard writing(recovery_write_lock_);
  {
    std::lock_guard lock(recovery_lock_);
    // Only the payload is dropped. A flush job already queued stays queued with its flag set, and
    // finds nothing to write unless a newer request has come in.
    pending_recovery_.reset();
  }
  return playback_records_->save_recovery_state(payload);
}
std::optional<Record> DataManager::get_recovery_state() {
  (void)flush_recovery_write();
  return playback_records_->get_recovery_state();
}
bool DataManager::clear_recovery_state() {
  // The same two locks in the same order as in save_recovery_state, so a snapshot already being
  // written lands before the clear and cannot bring the row back.
  std::lock_guard writing(recovery_write_lock_);
  {
    std::lock_guard lock(recovery_lock_);
    pending_recovery_.reset();
  }
  return playback_records_->clear_recovery_state();
}

bool DataManager::save_recovery_state_async(Record payload) {
  return queue_recovery_write(std::move(payload));
}
bool DataManager::clear_recovery_state_async() { return queue_recovery_write(std::nullopt); }

bool DataManager::queue_recovery_write(RecoveryWrite write) {
  bool schedule = false;
  {
    std::lock_guard lock(recovery_lock_);
    // An empty RecoveryWrite still gives pending_recovery_ a value. The outer optional tells
    // whether a write is waiting, the inner one whether it stores a snapshot or clears the row.
    pending_recovery_ = std::move(write);
    // One job serves all the requests that arrive before it runs: three saves in a row submit one
    // job, and it stores the third payload.
    schedule = !recovery_flush_queued_;
    recovery_flush_queued_ = true;
  }
  // Submitted outside the lock: a full queue blocks the submit until the writer, which takes
  // the lock to flush, has made room.
  if (!schedule || execute_async([this] { (void)flush_recovery_write(); })) return true;
  // The writer refused the job, so the write is made here. The flush also resets
  // recovery_flush_queued_, which lets the next request try the writer again. A true result above
  // means queued, not yet stored.
  return flush_recovery_write();
}

bool DataManager::flush_recovery_write() {
  // Taking and making the write under one lock keeps the writes to the row in the order asked.
  std::lock_guard writing(recovery_write_lock_);
  std::optional<RecoveryWrite> write;
  {
    std::lock_guard lock(recovery_lock_);
    write.swap(pending_recovery_);
    // Reset in the same locked step that takes the write: a request arriving later then submits
    // its own job instead of relying on one that has already looked.
    recovery_flush_queued_ = false;
  }
  // A synchronous save or clear, or the flush in get_recovery_state, may have emptied the slot
  // before the queued job ran; that counts as success.
  if (!write) return true;
  return *write ? playback_records_->save_recovery_state(**write) : playback_records_->clear_recovery_state();
}
bool DataManager::add_playback_bookmark(const Record& video_id, const Record& title,
                                        const Record& position_seconds, const Record& label) {
  return playback_records_->add_bookmark(video_id, title, position_seconds, label);
}
std::vector<Record> DataManager::get_playback_bookmarks(const Record& video_id) {
  return playback_records_->get_bookmarks(video_id);
}
bool DataManager::delete_playback_bookmark(const Record& bookmark_id) {
  return playback_records_->delete_bookmark(bookmark_id);
}

bool DataManager::update_video_channel_id(const Record& video_id, const Record& channel_id) {
  return maintenance_->update_video_channel_id(video_id, channel_id);
}

bool DataManager::update_video_channel_ids(const Record& channel_ids_by_video) {
  return maintenance_->update_video_channel_ids(channel_ids_by_video);
}

bool DataManager::compact_database() { return maintenance_->compact(); }

bool DataManager::clear_all_app_data() {
  // A failed clear ends here, before the debug line and the compaction. A failed compaction still
  // gives true, as the deletion has already succeeded.
  if (!maintenance_->clear_user_data()) return false;
  if (config::DEBUG_DATA_MANAGER) print_line("DataManager: All app data (history, favorites) cleared.");
  (void)compact_database();
  return true;
}

bool DataManager::shutdown(std::chrono::milliseconds timeout) {
  // The coordinator takes its limit in seconds as a double, so 1500 milliseconds become 1.5 and no
  // fraction is lost.
  return async_writes_->shutdown(std::chrono::duration<double>(timeout).count());
}

}  // namespace vt::persistence
