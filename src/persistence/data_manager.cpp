// SPDX-License-Identifier: MIT
#include "persistence/data_manager.h"

#include <filesystem>

#include "config.h"
#include "persistence/diagnostics.h"
#include "persistence/schema.h"

namespace vt::persistence {

DataManager::DataManager(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {
  db_path_ = (std::filesystem::path(config::get_app_data_dir()) / std::string(config::APP_DB_FILE)).string();
  initialize_db();
  ConnectionFactory factory = [this] { return get_conn(); };
  history_ = std::make_unique<HistoryRepository>(factory, lock_, clock_);
  maintenance_ = std::make_unique<DatabaseMaintenance>(factory, lock_);
  async_writes_ = std::make_unique<AsyncWriteCoordinator>();
  position_writes_ = std::make_unique<CoalescedWriteBuffer>(*async_writes_);
}

DataManager::~DataManager() {
  // The coordinator drains and joins in its destructor; the buffer's flushes must still find it.
  async_writes_.reset();
}

Connection DataManager::get_conn() const { return Connection::open(db_path_); }

void DataManager::initialize_db() {
  std::lock_guard guard(lock_);
  Connection conn = get_conn();
  initialize_database(conn);
  if (config::DEBUG_DATA_MANAGER) print_line("DataManager: Database initialized at " + db_path_);
}

bool DataManager::execute_async(std::function<void()> job) { return async_writes_->submit(std::move(job)); }

void DataManager::add_search_query(const std::optional<std::string>& query, const std::optional<std::string>& search_type,
                                   bool async_mode, const std::optional<std::string>& display_label) {
  if (!async_mode) return history_->add_search(query, search_type, display_label);
  (void)execute_async([repo = history_.get(), query, search_type, display_label] {
    repo->add_search(query, search_type, display_label);
  });
}

void DataManager::update_search_display_label(const std::optional<std::string>& query, const std::string& search_type,
                                              const std::optional<std::string>& display_label, bool async_mode) {
  if (!async_mode) return history_->update_search_display_label(query, search_type, display_label);
  (void)execute_async([repo = history_.get(), query, search_type, display_label] {
    repo->update_search_display_label(query, search_type, display_label);
  });
}

std::vector<Record> DataManager::get_search_history() { return history_->get_search(); }

void DataManager::clear_search_history() { history_->clear_search(); }

void DataManager::add_playback_item(const std::string& video_id, const std::optional<std::string>& title,
                                    const std::optional<std::string>& channel,
                                    std::optional<double> last_position_seconds, bool async_mode,
                                    const std::optional<std::string>& channel_id) {
  // Positions still waiting for this video are older than the add: without this, a flush queued
  // ahead of the add could carry a later position and then be overwritten by the add's own.
  // Retired, they cannot land after the add, and positions submitted from now on queue behind it.
  position_writes_->retire(video_id);
  if (!async_mode) return history_->add_playback(video_id, title, channel, last_position_seconds, channel_id);
  (void)execute_async([repo = history_.get(), video_id, title, channel, last_position_seconds, channel_id] {
    repo->add_playback(video_id, title, channel, last_position_seconds, channel_id);
  });
}

void DataManager::update_playback_position(const std::string& video_id, std::optional<double> last_position_seconds,
                                           bool async_mode) {
  if (video_id.empty()) return;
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

void DataManager::clear_playback_history() { history_->clear_playback(); }

bool DataManager::update_video_channel_id(const Record& video_id, const Record& channel_id) {
  return maintenance_->update_video_channel_id(video_id, channel_id);
}

bool DataManager::update_video_channel_ids(const Record& channel_ids_by_video) {
  return maintenance_->update_video_channel_ids(channel_ids_by_video);
}

bool DataManager::compact_database() { return maintenance_->compact(); }

bool DataManager::clear_all_app_data() {
  if (!maintenance_->clear_user_data()) return false;
  if (config::DEBUG_DATA_MANAGER) print_line("DataManager: All app data (history, favorites) cleared.");
  (void)compact_database();
  return true;
}

void DataManager::shutdown() { (void)async_writes_->shutdown(); }

}  // namespace vt::persistence
