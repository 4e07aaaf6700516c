// SPDX-License-Identifier: MIT
// The History and Favorites pages' reads and deletions, made on the program's database.
#pragma once

#include <memory>

#include "ui/panels/list_page_host.h"

namespace vt::persistence {
class DataManager;
}

namespace vt::ui {

class DatabaseListsStore final : public LocalListsStore {
 public:
  explicit DatabaseListsStore(std::shared_ptr<persistence::DataManager> data);

  std::vector<Record> search_history() override;
  std::vector<Record> playback_history() override;
  std::vector<Record> favorites() override;
  bool remove_search_entry(const std::string& query, const std::string& search_type) override;
  bool remove_playback_entry(const std::string& video_id) override;
  bool remove_favorite(const std::string& video_id) override;
  void clear_search_history() override;
  void clear_playback_history() override;

 private:
  std::shared_ptr<persistence::DataManager> data_;
};

}  // namespace vt::ui
