// SPDX-License-Identifier: MIT
// The History and Favorites pages on the main window: how they are built, reloaded and asked
// about (their lists, the history shown, the favourites listed), and the main window as the two
// pages see it. The window hands each of these on in one line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dispatcher.h"
#include "base/json.h"
#include "ui/panels/list_page_host.h"

class wxWindow;

namespace vt::app {

class MainFrame;

class MainWindowListPages final : public ui::ListPageHost {
 public:
  /// `store` may be none: the pages then stay empty. The History page's reads come back
  /// through `dispatcher`, the GUI thread's.
  MainWindowListPages(MainFrame& frame, std::shared_ptr<ui::LocalListsStore> store,
                      std::shared_ptr<Dispatcher> dispatcher);

  /// The pages, made in `parent` (their tab's holder) when first shown.
  [[nodiscard]] wxWindow* make_history_page(wxWindow* parent);
  [[nodiscard]] wxWindow* make_favorites_page(wxWindow* parent);

  /// Refills the page called `name` ("history", "favorites") when it has been built; one not
  /// built yet reads the database when it is first shown.
  void reload(std::string_view name);
  /// The list of the page called `name`; null before the page is built.
  [[nodiscard]] wxWindow* list_window(std::string_view name) const;
  /// Whether the History page shows the playback history (false before it is built).
  [[nodiscard]] bool history_shows_playback() const;
  /// The Favorites list's records in its order; none before the page is built.
  [[nodiscard]] std::optional<std::vector<Record>> favorites_items() const;
  /// Whether the Favorites page is built and shown.
  [[nodiscard]] bool favorites_page_current() const;
  /// Writes repaired channel ids into the Favorites list's rows; its records afterwards, none
  /// before the page is built.
  std::optional<std::vector<Record>> apply_favorite_channel_ids(const Record& channel_ids);

  // ListPageHost
  void open_collection_item(const Record& item) override;
  void play_video_item(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source,
                       std::string_view media_mode) override;
  void show_media_item_context_menu(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source) override;
  void on_list_rows_changed(const ui::BaseMediaListCtrl& list) override;
  [[nodiscard]] std::optional<long> resolve_list_command_index(const ui::BaseMediaListCtrl& list) override;
  void speak(const std::string& message) override;
  void replay_search_from_history_item(const Record& entry) override;
  [[nodiscard]] std::string describe_search_query(std::string_view query) override;
  void repair_missing_channel_ids(const std::vector<Record>& items) override;

 private:
  MainFrame& frame_;
  std::shared_ptr<ui::LocalListsStore> store_;
  std::shared_ptr<Dispatcher> dispatcher_;
};

}  // namespace vt::app
