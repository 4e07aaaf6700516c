// SPDX-License-Identifier: MIT
#include "ui/panels/database_lists_store.h"

#include "persistence/data_manager.h"

namespace vt::ui {

// Serves the local lists by passing each call straight to one shared DataManager. It keeps no copy
// of the rows, so a read after a deletion asks the manager again. The methods use the pointer
// without testing it, so it must not be null.
DatabaseListsStore::DatabaseListsStore(std::shared_ptr<persistence::DataManager> data)
    : data_(std::move(data)) {}

std::vector<Record> DatabaseListsStore::search_history() { return data_->load_search_history(); }
std::vector<Record> DatabaseListsStore::playback_history() { return data_->load_playback_history(); }
std::vector<Record> DatabaseListsStore::favorites() { return data_->get_all_favorites(); }
// A search is identified by its query and type together, the other rows by video id alone; the
// manager's result is handed on unchanged.
bool DatabaseListsStore::remove_search_entry(const std::string& query, const std::string& search_type) {
  return data_->delete_search_history_entry(query, search_type);
}
bool DatabaseListsStore::remove_playback_entry(const std::string& video_id) {
  return data_->delete_playback_history_item(video_id);
}
bool DatabaseListsStore::remove_favorite(const std::string& video_id) {
  return data_->remove_favorite(video_id);
}
void DatabaseListsStore::clear_search_history() { data_->clear_search_history(); }
void DatabaseListsStore::clear_playback_history() { data_->clear_playback_history(); }

}  // namespace vt::ui
