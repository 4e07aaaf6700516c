// SPDX-License-Identifier: MIT
#include "ui/navigation/focus_controller.h"

#include <wx/bookctrl.h>
#include <wx/event.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <set>

#include "base/dispatcher.h"
#include "utils/gui/window_lifecycle.h"

namespace vt::ui {

// Remembers which row each notebook page had selected, brings it back when the page is shown
// again, and carries Tab between the tab strip and the page's controls. A tab change saves the old
// page's state, chooses a state for the new one, refreshes that page and posts the restore through
// the dispatcher. States are kept by page pointer together with a context key, so a state saved
// for other search content is not reused. Finding the focused window goes through a replaceable
// function, which falls back to the toolkit's own when none is given.
FocusController::FocusController(FocusHost& frame, Dispatcher& dispatcher, FocusFinder find_focus)
    : frame_(frame), dispatcher_(dispatcher), find_focus_(std::move(find_focus)) {
  if (!find_focus_) find_focus_ = [] { return wxWindow::FindFocus(); };
}

DescendantChecker FocusController::descendant_checker() const { return is_descendant_of; }

namespace {

/// The list page a notebook page shows: the page itself, or the page built inside its holder.
ListPage* list_page_of(wxWindow* page) {
  if (page == nullptr) return nullptr;
  if (auto* list_page = dynamic_cast<ListPage*>(page)) return list_page;
  const wxWindowList& children = page->GetChildren();
  // Only a holder with exactly one child is looked into; with several children there is no telling
  // which is the page.
  return children.size() == 1 ? dynamic_cast<ListPage*>(children.front()) : nullptr;
}

}  // namespace

// A page that is a ListPage, or holds one, answers for itself; the search page is matched by
// pointer and uses the main window's shared list. Any other page has no list, and callers get
// null.
SelectableList* FocusController::list_for_page(wxWindow* page) {
  if (page == nullptr) return nullptr;
  if (ListPage* list_page = list_page_of(page)) return list_page->GetListCtrl();
  if (page == frame_.search_page_panel()) return frame_.video_list_ctrl();
  return nullptr;
}

// Only the search page has a key, because its shared list shows changing content. Other pages give
// none, and two absent keys compare equal, so their saved state stays usable on each visit.
std::optional<PageContextKey> FocusController::page_context_key(wxWindow* page) {
  if (page == nullptr || page != frame_.search_page_panel()) return std::nullopt;
  const ShownView& view = frame_.shown_view();
  PageContextKey key{view.view_state, view.search_query, view.search_type, std::nullopt, std::nullopt};
  // An absent or empty collection leaves both collection fields unset, so a plain search never
  // matches the key of an opened collection.
  if (view.collection_context && view.collection_context->is_object() && !view.collection_context->empty()) {
    const Record& context = *view.collection_context;
    if (const Record* type = find_value(context, "type"); type != nullptr && !type->is_null())
      key.collection_type = to_text(*type);
    if (const Record* id = find_value(context, "id"); id != nullptr && !id->is_null())
      key.collection_id = to_text(*id);
  }
  return key;
}

SelectableList* FocusController::get_active_media_list_ctrl() {
  wxBookCtrlBase* notebook = frame_.notebook();
  return notebook != nullptr ? list_for_page(notebook->GetCurrentPage()) : nullptr;
}

long FocusController::resolve_list_command_index(SelectableList* list_ctrl) {
  return ui::resolve_list_command_index(list_ctrl, descendant_checker());
}

CommandItem FocusController::get_active_media_item_for_command() {
  CommandItem out;
  out.list = get_active_media_list_ctrl();
  out.row = resolve_list_command_index(out.list);
  // The record is copied into the result, so it stays valid if the list's rows are replaced later.
  // With a negative row the item is left as it was constructed.
  if (out.row >= 0) out.item = (*out.list->list_media_items())[static_cast<std::size_t>(out.row)];
  return out;
}

ListRestoreState FocusController::capture_list_restore_state(SelectableList* list_ctrl) {
  return ui::capture_list_restore_state(list_ctrl, descendant_checker());
}

std::vector<wxWindow*> FocusController::get_page_focus_chain(wxWindow* page) {
  return ui::get_page_focus_chain(page, frame_.notebook());
}

bool FocusController::focus_page_boundary_control(bool direction_forward, wxWindow* page) {
  return ui::focus_page_boundary_control(dispatcher_, frame_.notebook(), direction_forward, page);
}

std::optional<ListRestoreState> FocusController::saved_state(wxWindow* page) const {
  const auto found = page_restore_states_.find(page);
  if (found == page_restore_states_.end()) return std::nullopt;
  return found->second.second;
}

// Drops the states of pages no longer in the notebook. The keys are bare pointers, and a new page
// could be created at the address of a destroyed one and inherit its row.
void FocusController::prune_page_restore_states() {
  wxBookCtrlBase* notebook = frame_.notebook();
  if (notebook == nullptr) {
    page_restore_states_.clear();
    return;
  }
  std::set<wxWindow*> present;
  for (size_t i = 0; i < notebook->GetPageCount(); ++i) present.insert(notebook->GetPage(i));
  std::erase_if(page_restore_states_, [&](const auto& entry) { return present.count(entry.first) == 0; });
}

void FocusController::on_tab_changed(wxBookCtrlEvent& event) {
  // Skipped at once, so that the early returns below still let other handlers see the event.
  event.Skip();
  prune_page_restore_states();
  wxBookCtrlBase* notebook = frame_.notebook();
  if (notebook == nullptr) return;
  const int old_page = event.GetOldSelection();
  // The old selection is -1 when no page was selected before, and the upper check covers an index
  // past the pages that exist now.
  if (old_page >= 0 && static_cast<size_t>(old_page) < notebook->GetPageCount()) {
    wxWindow* page = notebook->GetPage(static_cast<size_t>(old_page));
    if (SelectableList* list = list_for_page(page)) {
      page_restore_states_[page] = {page_context_key(page), capture_list_restore_state(list)};
    }
  }
  const int new_page = event.GetSelection();
  if (new_page < 0 || static_cast<size_t>(new_page) >= notebook->GetPageCount()) return;
  wxWindow* page = notebook->GetPage(static_cast<size_t>(new_page));
  // Building a page's list (the Library's, on first use) comes before anything is restored.
  SelectableList* list = list_for_page(page);
  const std::optional<PageContextKey> key = page_context_key(page);
  std::optional<ListRestoreState> chosen;
  // A saved state counts only if its key still matches. If the search page was left showing "jazz"
  // and now shows "rock", the keys differ and the list's present state is used instead.
  if (const auto saved = page_restore_states_.find(page);
      saved != page_restore_states_.end() && saved->second.first == key) {
    chosen = saved->second.second;
  } else if (list != nullptr) {
    chosen = capture_list_restore_state(list);
  }
  // The refresh runs first, so what it posts (a list's own first-row selection) runs before
  // the restore posted below and the remembered row is the one that stays selected.
  if (ListPage* list_page = list_page_of(page)) list_page->PopulateList();
  if (list == nullptr || !chosen) return;
  // By the time this runs the list may have been destroyed. The weak reference turns null in that
  // case, and the raw `list` pointer is touched only after that check.
  dispatcher_.post([window = wxWeakRef<wxWindow>(list->list_window()), list, state = *chosen] {
    if (is_window_alive(window)) (void)restore_list_selection(list, &state, false);
  });
  // Stores the chosen state under the present key, replacing one whose key no longer matched.
  page_restore_states_[page] = {key, *chosen};
}

void FocusController::on_navigation_key(wxNavigationKeyEvent& event) {
  if (!handle_navigation(event.GetDirection())) event.Skip();
}

void FocusController::on_char_hook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool tab = key == WXK_TAB || key == WXK_NUMPAD_TAB;
  // Tab with Ctrl or Alt is left to others, and Shift turns the direction round. The key is
  // consumed only if the focus is really moved.
  if (tab && !event.ControlDown() && !event.AltDown() && handle_navigation(!event.ShiftDown())) return;
  event.Skip();
}

// Returns true only when it has dealt with the key; false leaves the normal move between controls
// to the toolkit. Only the edges of the page are handled: with the chain A, B, C, Tab on C and
// Shift+Tab on A go to the tab strip, while Tab on A or B returns false.
bool FocusController::handle_navigation(bool forward) {
  wxBookCtrlBase* notebook = frame_.notebook();
  wxWindow* page = notebook != nullptr ? notebook->GetCurrentPage() : nullptr;
  if (page == nullptr) return false;
  wxWindow* focused = find_focus_();
  // On the tab strip: into the page, at its first or last control.
  if (focused == notebook) return focus_page_boundary_control(forward, page);
  // Focus outside the current page, or nowhere, is not this controller's concern.
  if (focused == nullptr || !is_descendant_of(focused, page)) return false;
  const std::vector<wxWindow*> chain = get_page_focus_chain(page);
  if (chain.empty()) return false;
  if ((forward && focused == chain.back()) || (!forward && focused == chain.front())) {
    // The focus change is posted, not made inside the key event that is still being handled.
    post_set_focus(dispatcher_, notebook);
    return true;
  }
  return false;
}

}  // namespace vt::ui
