// SPDX-License-Identifier: MIT
#include "ui/navigation/focus_helpers.h"

#include <wx/bookctrl.h>
#include <wx/control.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>

#include "base/dispatcher.h"
#include "utils/gui/window_lifecycle.h"

namespace vt::ui {

namespace {

// Null stands both for no list and for a list that has no records to give, so callers test one
// pointer before they read a row.
const std::vector<Record>* records_of(const SelectableList* list_ctrl) {
  return list_ctrl != nullptr ? list_ctrl->list_media_items() : nullptr;
}

bool accepts_keyboard_focus(const wxWindow* window) { return window->AcceptsFocusFromKeyboard(); }

// Plain containers such as panels fail the cast and stay out of the chain; collect still goes
// through them to the controls inside.
bool in_chain(wxWindow* window) {
  return dynamic_cast<wxControl*>(window) != nullptr && window->IsShown() && window->IsEnabled() &&
         accepts_keyboard_focus(window);
}

void collect(wxWindow* root, const wxWindow* left_out, std::vector<wxWindow*>& out) {
  for (wxWindow* child : root->GetChildren()) {
    // Only left_out itself is skipped: the recursion below still visits its children. Adding a
    // control before going into it gives the order whose two ends focus_page_boundary_control
    // uses.
    if (child != left_out && in_chain(child)) out.push_back(child);
    collect(child, left_out, out);
  }
}

}  // namespace

bool valid_list_index(const SelectableList* list_ctrl, long idx) {
  const std::vector<Record>* records = records_of(list_ctrl);
  // The sign is tested before the cast, so -1, the value for no row, is never converted to an
  // unsigned number. With no records every index is refused.
  return records != nullptr && idx >= 0 && static_cast<std::size_t>(idx) < records->size();
}

bool select_list_index(SelectableList* list_ctrl, long idx, bool focus) {
  // This check comes before any deselecting, so a refused row leaves the present selection alone.
  if (!valid_list_index(list_ctrl, idx)) return false;
  // Single selection: drop whatever is selected (bounded, in case a list keeps answering).
  for (long selected = list_ctrl->GetFirstSelected(), guard = 0; selected != -1 && guard < 1000;
       selected = list_ctrl->GetFirstSelected(), ++guard) {
    list_ctrl->Select(selected, false);
  }
  list_ctrl->Select(idx, true);
  list_ctrl->Focus(idx);
  list_ctrl->EnsureRowVisible(idx);
  // The keyboard focus comes last, when the row is already selected, focused and scrolled into
  // view.
  if (focus) list_ctrl->list_window()->SetFocus();
  return true;
}

bool list_has_effective_focus(SelectableList* list_ctrl, const DescendantChecker& descendant_checker) {
  if (list_ctrl == nullptr) return false;
  wxWindow* window = list_ctrl->list_window();
  // HasFocus settles the plain case; the lookup below also covers focus on a window inside the
  // list. With an empty descendant_checker only the list window itself counts.
  if (window->HasFocus()) return true;
  const wxWindow* focused = wxWindow::FindFocus();
  if (focused == nullptr) return false;
  return focused == window || (descendant_checker && descendant_checker(focused, window));
}

long resolve_list_command_index(SelectableList* list_ctrl, const DescendantChecker& descendant_checker) {
  if (records_of(list_ctrl) == nullptr) return -1;
  const long focused = list_ctrl->GetFocusedItem();
  const long selected = list_ctrl->GetFirstSelected();
  // With row 4 focused and row 2 selected, the answer is 4 while the list has the keyboard focus
  // and 2 otherwise. A focused row outside the records, say 5 of 5, falls through to the
  // selection.
  if (list_has_effective_focus(list_ctrl, descendant_checker) && valid_list_index(list_ctrl, focused))
    return focused;
  if (valid_list_index(list_ctrl, selected)) return selected;
  if (valid_list_index(list_ctrl, focused)) return focused;
  return -1;
}

ListRestoreState capture_list_restore_state(SelectableList* list_ctrl,
                                            const DescendantChecker& descendant_checker) {
  const long row = resolve_list_command_index(list_ctrl, descendant_checker);
  ListRestoreState state;
  state.index = row;
  // When no row applies, the state keeps index -1 and no identity, which restored_row later turns
  // into row 0.
  if (valid_list_index(list_ctrl, row)) {
    state.identity = media_item_identity_for_restore((*records_of(list_ctrl))[static_cast<std::size_t>(row)]);
  }
  return state;
}

long restored_row(const std::vector<Record>& records, const ListRestoreState& state) {
  if (records.empty()) return -1;
  // Without this guard, a state that has no identity would equal the first record that has none
  // either, and the saved index would be ignored.
  if (state.identity) {
    for (std::size_t row = 0; row < records.size(); ++row) {
      if (media_item_identity_for_restore(records[row]) == state.identity) return static_cast<long>(row);
    }
  }
  const long last = static_cast<long>(records.size()) - 1;
  // A saved index of 7 in a list now holding 5 records gives row 4, the last one; -1 gives row 0.
  return state.index < 0 ? 0 : std::min(state.index, last);
}

bool restore_list_selection(SelectableList* list_ctrl, const ListRestoreState* state, bool focus) {
  const std::vector<Record>* records = records_of(list_ctrl);
  if (records == nullptr || records->empty()) return false;
  // A null state becomes a default one, with no identity and index -1, so the first row is
  // selected.
  return select_list_index(list_ctrl, restored_row(*records, state != nullptr ? *state : ListRestoreState{}),
                           focus);
}

bool is_descendant_of(const wxWindow* window, const wxWindow* ancestor) {
  // The walk starts at the window itself, so a window counts as its own descendant, and a null
  // window ends the loop at once.
  for (const wxWindow* current = window; current != nullptr; current = current->GetParent()) {
    if (current == ancestor) return true;
  }
  return false;
}

std::vector<wxWindow*> collect_focusable_controls(wxWindow* root_window) {
  std::vector<wxWindow*> out;
  if (root_window != nullptr) collect(root_window, nullptr, out);
  return out;
}

std::vector<wxWindow*> get_page_focus_chain(wxWindow* page, const wxBookCtrlBase* notebook) {
  std::vector<wxWindow*> out;
  if (page != nullptr) collect(page, notebook, out);
  return out;
}

bool focus_page_boundary_control(Dispatcher& dispatcher, wxBookCtrlBase* notebook, bool direction_forward,
                                 wxWindow* page) {
  // The current page is used only when the caller names none. With neither page nor notebook the
  // chain is empty and the result is false.
  if (page == nullptr && notebook != nullptr) page = notebook->GetCurrentPage();
  const std::vector<wxWindow*> chain = get_page_focus_chain(page, notebook);
  if (chain.empty()) return false;
  post_set_focus(dispatcher, direction_forward ? chain.front() : chain.back());
  return true;
}

void post_set_focus(Dispatcher& dispatcher, wxWindow* window) {
  if (window == nullptr) return;
  // The window can be destroyed between the post and the call, so the closure holds a weak
  // reference, which wxWidgets clears on destruction, and not the bare pointer.
  dispatcher.post([target = wxWeakRef<wxWindow>(window)] {
    if (is_window_alive(target)) target->SetFocus();
  });
}

bool focus_is_or_returns_to(wxWindow* control) {
  if (control == nullptr) return false;
  wxWindow* focused = wxWindow::FindFocus();
  // No focus at all, or focus in another top-level window such as a closing dialog, counts as the
  // control's. Only a different window under the same top-level parent gives false.
  return focused == nullptr || focused == control ||
         wxGetTopLevelParent(focused) != wxGetTopLevelParent(control);
}

void disable_passing_focus(wxWindow* control, wxWindow* heir) {
  if (control == nullptr) return;
  // The focus has to be examined and handed over before Disable, which may itself take it from the
  // control. IsShownOnScreen also checks the heir's parents, so an heir on a hidden page is passed
  // over.
  if (heir != nullptr && focus_is_or_returns_to(control) && heir->IsShownOnScreen() && heir->IsEnabled())
    heir->SetFocus();
  // The control is disabled whether or not an heir could take the focus.
  control->Disable();
}

}  // namespace vt::ui
