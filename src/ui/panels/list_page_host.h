// SPDX-License-Identifier: MIT
// What the History and Favorites pages reach outside themselves: the main window, to which
// their lists hand a row as every media list does (play it, open its menu), and the local
// database they show. The app layer implements both; tests give fakes or a real database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "ui/lists/media_list_owner.h"

namespace vt::ui {

/// The main window as the two pages see it. It offers no Back: Backspace in their lists stays
/// there, the Back history belongs to the Search page.
class ListPageHost : public MediaListOwner {
 public:
  /// Speaks `message`, interrupting what is being spoken.
  virtual void speak(const std::string& message) = 0;
  /// Runs a search-history entry's search again on the Search page.
  virtual void replay_search_from_history_item(const Record& entry) = 0;
  /// The text shown for a stored search (a link becomes the name of its item type).
  [[nodiscard]] virtual std::string describe_search_query(std::string_view query) = 0;
  /// Asks for the background repair of the channel ids the listed favourites lack.
  virtual void repair_missing_channel_ids(const std::vector<Record>& items) = 0;
};

/// The local database as the two pages read and change it. Every operation runs on the calling
/// thread, and a failing database throws: the pages catch it and say so.
class LocalListsStore {
 public:
  virtual ~LocalListsStore() = default;
  /// Newest first.
  [[nodiscard]] virtual std::vector<Record> search_history() = 0;
  /// Most recently played first.
  [[nodiscard]] virtual std::vector<Record> playback_history() = 0;
  /// Newest added first.
  [[nodiscard]] virtual std::vector<Record> favorites() = 0;
  /// Deletes the search-history entry listed with `query` and `search_type`; false when there
  /// was none or it could not be deleted.
  [[nodiscard]] virtual bool remove_search_entry(const std::string& query,
                                                 const std::string& search_type) = 0;
  [[nodiscard]] virtual bool remove_playback_entry(const std::string& video_id) = 0;
  [[nodiscard]] virtual bool remove_favorite(const std::string& video_id) = 0;
  virtual void clear_search_history() = 0;
  virtual void clear_playback_history() = 0;
};

}  // namespace vt::ui
