// SPDX-License-Identifier: MIT
#include "app/library/list_pages.h"

#include <wx/bookctrl.h>

#include "app/main_frame.h"
#include "app/search/search_link_actions.h"
#include "ui/lists/base_media_list_ctrl.h"
#include "ui/panels/favorites_panel.h"
#include "ui/panels/history_panel.h"

namespace vt::app {

// Connects the History and Favorites panels with the main window: it builds the pages, answers
// questions about them and passes their requests on to the frame. Pages are asked for by name on
// each call and not stored here, so a query has to cope with a null page, which it turns into an
// empty or false answer. The frame is held by reference and must outlive this object.
MainWindowListPages::MainWindowListPages(MainFrame& frame, std::shared_ptr<ui::LocalListsStore> store,
                                         std::shared_ptr<Dispatcher> dispatcher)
    : frame_(frame), store_(std::move(store)), dispatcher_(std::move(dispatcher)) {}

// wxWidgets deletes child windows with their parent, so the plain `new` has no matching delete
// here.
wxWindow* MainWindowListPages::make_history_page(wxWindow* parent) {
  return new ui::HistoryPanel(parent, *this, store_, dispatcher_);
}

wxWindow* MainWindowListPages::make_favorites_page(wxWindow* parent) {
  return new ui::FavoritesPanel(parent, *this, store_, dispatcher_);
}

// The cast gives null for a null page and for one that is no ListPage, so either way nothing is
// refilled.
void MainWindowListPages::reload(std::string_view name) {
  if (auto* page = dynamic_cast<ui::ListPage*>(frame_.built_page(name))) page->PopulateList();
}

wxWindow* MainWindowListPages::list_window(std::string_view name) const {
  auto* page = dynamic_cast<ui::ListPage*>(frame_.built_page(name));
  // The page, its list and the list's window are tested in turn; the first one that is null makes
  // the answer null.
  ui::SelectableList* list = page != nullptr ? page->GetListCtrl() : nullptr;
  return list != nullptr ? list->list_window() : nullptr;
}

bool MainWindowListPages::history_shows_playback() const {
  const auto* page = dynamic_cast<const ui::HistoryListPage*>(frame_.built_page("history"));
  return page != nullptr && page->shows_playback_history();
}

// None means there is no Favorites page; a built page with no rows gives an empty vector instead.
std::optional<std::vector<Record>> MainWindowListPages::favorites_items() const {
  const auto* page = dynamic_cast<const ui::FavoritesPanel*>(frame_.built_page("favorites"));
  if (page == nullptr) return std::nullopt;
  return page->favorites_list_ctrl()->media_items();
}

bool MainWindowListPages::favorites_page_current() const {
  wxWindow* page = frame_.built_page("favorites");
  return page != nullptr && frame_.notebook()->GetCurrentPage() == frame_.page("favorites");
}

std::optional<std::vector<Record>> MainWindowListPages::apply_favorite_channel_ids(
    const Record& channel_ids) {
  auto* page = dynamic_cast<ui::FavoritesPanel*>(frame_.built_page("favorites"));
  if (page == nullptr) return std::nullopt;
  page->favorites_list_ctrl()->apply_channel_ids(channel_ids);
  // Read after the write, so the returned rows show the list as updated, and a sweep that
  // continues from them works on current channel ids.
  return page->favorites_list_ctrl()->media_items();
}

void MainWindowListPages::open_collection_item(const Record& item) { frame_.open_collection_item(item); }

void MainWindowListPages::play_video_item(const Record& item, ui::BaseMediaListCtrl* list_ctrl_source,
                                          std::string_view media_mode) {
  frame_.play_video_item(item, list_ctrl_source, media_mode);
}

void MainWindowListPages::show_media_item_context_menu(const Record& item,
                                                       ui::BaseMediaListCtrl* list_ctrl_source) {
  frame_.show_media_item_context_menu(item, list_ctrl_source);
}

void MainWindowListPages::on_list_rows_changed(const ui::BaseMediaListCtrl& list) {
  frame_.on_list_rows_changed(list);
}

// The cast is there because the focus controller is handed a non-const pointer, while this
// interface passes the list as const.
std::optional<long> MainWindowListPages::resolve_list_command_index(const ui::BaseMediaListCtrl& list) {
  // The main window's rule: the focused row while the list holds the keyboard focus.
  return frame_.focus_controller().resolve_list_command_index(const_cast<ui::BaseMediaListCtrl*>(&list));
}

void MainWindowListPages::speak(const std::string& message) { frame_.speak(message); }

void MainWindowListPages::replay_search_from_history_item(const Record& entry) {
  frame_.replay_search_from_history_item(entry);
}

// The `app::` qualifier selects the free function; the bare name would find this method first and
// call itself without end.
std::string MainWindowListPages::describe_search_query(std::string_view query) {
  return app::describe_search_query(query);
}

void MainWindowListPages::repair_missing_channel_ids(const std::vector<Record>& items) {
  frame_.repair_missing_channel_ids(items);
}

}  // namespace vt::app
