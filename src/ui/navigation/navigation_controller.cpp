// SPDX-License-Identifier: MIT
#include "ui/navigation/navigation_controller.h"

#include <wx/weakref.h>
#include <wx/window.h>

#include <utility>

#include "base/dispatcher.h"
#include "core/config.h"
#include "core/translations.h"
#include "ui/navigation/focus_helpers.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/media_items.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"

namespace vt::ui {

std::optional<Record> restored_collection_context(const std::vector<Record>& items) {
  if (items.empty()) return std::nullopt;
  return collection_context_from_item(items.front());
}

NavigationController::NavigationController(NavigationHost& frame, Dispatcher& dispatcher)
    : frame_(frame), dispatcher_(dispatcher) {}

void NavigationController::push(const HistoryPush& view) {
  if (std::optional<NavigationEntry> entry = entry_for(view, view.all_items)) push(std::move(*entry));
}

std::optional<NavigationEntry> NavigationController::entry_for(const HistoryPush& view,
                                                               std::span<const Record> rows) const {
  // An empty search-results view is a view like any other (the start view, a search that
  // found nothing); an empty collection is not worth a step.
  if (rows.empty() && view.view_state != VIEW_SEARCH_RESULTS) return std::nullopt;
  const ListRestoreState focus =
      view.focus_state ? *view.focus_state : frame_.capture_list_restore_state(frame_.video_list_ctrl());
  const ShownView& shown = frame_.shown_view();

  HistoryEntrySource source;
  source.view_state = view.view_state;
  source.display_title = view.display_title;
  source.displayed_count = view.displayed_count;
  source.next_page_token = view.next_page_token ? *view.next_page_token : frame_.next_page_token();
  source.library_section = view.library_section ? *view.library_section : shown.library_collection_section;
  source.library_collection_id =
      view.library_collection_id ? *view.library_collection_id : shown.library_collection_id;
  source.search_query = view.search_query ? *view.search_query : shown.search_query;
  source.search_type = view.search_type ? *view.search_type : shown.search_type;
  source.focus_state = to_record(focus);
  source.page_size = frame_.num_results_setting();
  source.collection_context = view.collection_context ? *view.collection_context : shown.collection_context;
  source.origin_page = shown.origin_page;
  return build_history_entry(source, rows);
}

void NavigationController::push(NavigationEntry entry) {
  NavigationHistory& history = frame_.navigation_history();
  history.push_back(std::move(entry));
  trim_history(history, normalized_history_limit(config::MAX_NAVIGATION_HISTORY_ENTRIES, 10),
               normalized_byte_limit(config::MAX_NAVIGATION_HISTORY_BYTES, 8388608));
  frame_.enable_back_button(true);
}

void NavigationController::back() {
  NavigationHistory& history = frame_.navigation_history();
  if (history.empty()) {
    frame_.speak(_("no_previous_view"));
    frame_.enable_back_button(false);
    return;
  }
  // Results still under way for the view being left must not overwrite the restored one.
  (void)frame_.cancel_pending_requests();
  const NavigationEntry entry = std::move(history.back());
  history.pop_back();
  // The rows the list showed, kept cleaned: the list is given them as they are, with no pass
  // over them here.
  PreparedMediaItems items = PreparedMediaItems::cleaned_already(entry.restore_items());

  ShownView& view = frame_.shown_view();
  // A view opened from another page (a playlist from the Library) goes back to that page, to
  // the row it was opened from (the page keeps it); the Search page shows the earlier view.
  const std::optional<std::string> return_to = std::exchange(view.origin_page, entry.origin_page());
  view.view_state = entry.view_state();
  view.display_title = entry.display_title();
  view.search_query = entry.search_query();
  if (!entry.search_type().empty()) view.search_type = entry.search_type();
  if (entry.view_state() == VIEW_LIBRARY_LIKED_VIDEOS) {
    view.library_collection_section = entry.library_section().value_or(std::string(LIBRARY_SECTION_LIKED));
    view.library_collection_id = entry.library_collection_id();
    if (entry.search_type().empty()) view.search_type = "library";
  } else {
    view.library_collection_section.reset();
    view.library_collection_id.reset();
  }
  view.collection_context = entry.collection_context();
  if (entry.view_state() == VIEW_SEARCH_RESULTS) {
    frame_.set_search_text(entry.search_query());
    frame_.select_search_type(index_for_search_type(view.search_type));
  }
  const bool restored_any = !items.empty();
  frame_.set_media_items(std::move(items));
  frame_.set_next_page_token(entry.next_page_token());
  frame_.enable_back_button(!history.empty());
  if (return_to) {
    const std::string page = frame_.show_page(*return_to);
    if (!page.empty()) {
      frame_.speak(_("back_to", {{"title", page}}));
      frame_.update_status_bar();
      return;
    }
  }
  frame_.speak(_("back_to", {{"title", entry.display_title()}}));
  frame_.update_status_bar();
  frame_.show_search_page();

  SelectableList* list = frame_.video_list_ctrl();
  if (list == nullptr || !restored_any || (!entry.focus_identity() && entry.focus_index() < 0)) return;
  // Posted after the list's own first-row selection and the page change's restore, so the
  // remembered row is the one that stays selected, and the list has the keyboard focus.
  dispatcher_.post([window = wxWeakRef<wxWindow>(list->list_window()), list, state = entry.focus_state()] {
    if (is_window_alive(window)) (void)restore_list_selection(list, &state, true);
  });
}

void NavigationController::replay_search(const Record& history_item) {
  const Record* stored_query = find_value(history_item, "query");
  const std::string query = clean_display_string(stored_query != nullptr ? *stored_query : Record(), "");
  if (query.empty()) return;
  frame_.speak(_("re_running_search", {{"query", query}}));
  frame_.set_search_text(query);
  std::string type = get_text_if_set(history_item, "type", "videos");
  type = unicode::to_utf8(unicode::to_lower(unicode::to_u32(type)));
  frame_.select_search_type(index_for_search_type(type));
  frame_.show_search_page();
  // A link in the query is searched as text: replaying history never asks about links.
  dispatcher_.post([window = wxWeakRef<wxWindow>(frame_.host_window()), frame = &frame_] {
    if (is_window_alive(window)) frame->start_new_search(true, false);
  });
}

}  // namespace vt::ui
