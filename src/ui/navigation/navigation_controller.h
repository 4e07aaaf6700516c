// SPDX-License-Identifier: MIT
// Back on the Search page's shared result list: a view about to be replaced is pushed as a
// history entry, and Back makes the newest entry the shown view again (rows, title, search
// text and type, page token, library and collection ids) with its remembered row selected.
// The main window reaches it through NavigationHost. GUI thread only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/lists/media_list_texts.h"
#include "ui/lists/selectable_list.h"
#include "ui/navigation/navigation_history.h"
#include "ui/navigation/shown_view.h"

class wxWindow;

namespace vt {
class Dispatcher;
}

namespace vt::ui {

/// The part of the main window Back works on.
class NavigationHost {
 public:
  virtual ~NavigationHost() = default;
  /// The window whose life bounds the calls Back posts (the main window).
  [[nodiscard]] virtual wxWindow* host_window() = 0;
  [[nodiscard]] virtual ShownView& shown_view() = 0;
  /// Oldest first.
  [[nodiscard]] virtual NavigationHistory& navigation_history() = 0;
  /// The searcher's token of the shown list's next page; none when there is none.
  [[nodiscard]] virtual std::optional<std::string> next_page_token() const = 0;
  virtual void set_next_page_token(std::optional<std::string> token) = 0;
  /// Rows per page of a search.
  [[nodiscard]] virtual int num_results_setting() const { return 25; }
  /// The shared result list.
  [[nodiscard]] virtual SelectableList* video_list_ctrl() = 0;
  /// The shared list's remembered row, by the page focus controller's rules.
  [[nodiscard]] virtual ListRestoreState capture_list_restore_state(SelectableList* list_ctrl) = 0;
  /// Replaces the shared list's rows (headers for their kind; the first row selected after).
  virtual void set_media_items(PreparedMediaItems items) = 0;
  virtual void speak(const std::string& message) = 0;
  virtual void enable_back_button(bool enable) = 0;
  /// Drops every media-view result still under way and frees the search controls; false when
  /// there is no search navigation yet.
  virtual bool cancel_pending_requests() = 0;
  virtual void set_search_text(const std::string& text) = 0;
  /// Selects the search-type choice's entry at `index`.
  virtual void select_search_type(int index) = 0;
  virtual void update_status_bar() = 0;
  virtual void show_search_page() = 0;
  /// Shows the page `name` ("library", "favorites" ...): its name as its tab reads ("Library"),
  /// or empty, showing nothing, when there is no such page.
  [[nodiscard]] virtual std::string show_page(std::string_view name) = 0;
  virtual void start_new_search(bool push_history, bool offer_link_actions) = 0;
};

/// What a view being left is pushed with. The four leading values are always given; the rest,
/// when left out, are the main window's current values. For the last four, "left out"
/// (nullopt) differs from "given as none" (an engaged empty optional).
struct HistoryPush {
  HistoryPush(std::string view_state_, std::string display_title_, std::vector<Record> all_items_,
              long long displayed_count_)
      : view_state(std::move(view_state_)),
        display_title(std::move(display_title_)),
        all_items(std::move(all_items_)),
        displayed_count(displayed_count_) {}

  std::string view_state;
  std::string display_title;
  std::vector<Record> all_items;
  long long displayed_count = 0;
  std::optional<std::string> search_query;
  std::optional<std::string> search_type;
  std::optional<ListRestoreState> focus_state;
  std::optional<std::optional<std::string>> next_page_token;
  std::optional<std::optional<std::string>> library_section;
  std::optional<std::optional<std::string>> library_collection_id;
  std::optional<std::optional<Record>> collection_context;
};

class NavigationController {
 public:
  NavigationController(NavigationHost& frame, Dispatcher& dispatcher);

  /// Saves the view being left. An empty view is stored only when it is search results.
  void push(const HistoryPush& view);
  /// The entry `push` would save for `view`, with `rows` for its rows, read where they are (the
  /// list's own, which stay shown); none when the view is not worth a step. Nothing is saved.
  [[nodiscard]] std::optional<NavigationEntry> entry_for(const HistoryPush& view,
                                                         std::span<const Record> rows) const;
  /// Saves an entry made by `entry_for`, holding the history to its bounds.
  void push(NavigationEntry entry);
  /// Makes the newest saved view the shown view again; says so, or that there is none.
  void back();
  /// Runs a search-history row's search again (its query and type), pushing the shown view.
  void replay_search(const Record& history_item);

 private:
  NavigationHost& frame_;
  Dispatcher& dispatcher_;
};

/// The collection the items were listed from (by the first item), or none.
[[nodiscard]] std::optional<Record> restored_collection_context(const std::vector<Record>& items);

}  // namespace vt::ui
