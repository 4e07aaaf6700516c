// SPDX-License-Identifier: MIT
// Which row a keyboard command acts on, how a list's row is remembered and put back, and which
// controls of a notebook page Tab reaches. Free functions without state; GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "ui/lists/selectable_list.h"
#include "ui/navigation/list_restore_state.h"

class wxBookCtrlBase;
class wxWindow;

namespace vt {
class Dispatcher;
}

namespace vt::ui {

/// Answers whether a window is the ancestor or lies inside it.
using DescendantChecker = std::function<bool(const wxWindow* window, const wxWindow* ancestor)>;

// ---- Rows of a list --------------------------------------------------------------------

/// True when `idx` is a row of a record of the list (the records decide, not the row count).
[[nodiscard]] bool valid_list_index(const SelectableList* list_ctrl, long idx);
/// Makes `idx` the only selected row, the focused row, and scrolls to it; with `focus` the
/// list takes the keyboard focus at once. False, changing nothing, for an invalid row.
bool select_list_index(SelectableList* list_ctrl, long idx, bool focus = false);
/// True when the keyboard focus is on the list or inside it.
[[nodiscard]] bool list_has_effective_focus(SelectableList* list_ctrl,
                                            const DescendantChecker& descendant_checker);
/// The row a command applies to, or -1: the focused row while the list has the keyboard
/// focus, else the selected row, else the focused row.
[[nodiscard]] long resolve_list_command_index(SelectableList* list_ctrl,
                                              const DescendantChecker& descendant_checker);
/// The command row and the identity of its record.
[[nodiscard]] ListRestoreState capture_list_restore_state(SelectableList* list_ctrl,
                                                          const DescendantChecker& descendant_checker);
/// The lowest row of `records` whose record has the state's identity, else the state's row kept
/// within them (row 0 for -1); -1 when there are no records.
[[nodiscard]] long restored_row(const std::vector<Record>& records, const ListRestoreState& state);
/// Selects the row `restored_row` names (row 0 for no state). False when the list has no records.
bool restore_list_selection(SelectableList* list_ctrl, const ListRestoreState* state, bool focus = false);

// ---- Focus chain of a page -------------------------------------------------------------

/// True when `window` is `ancestor` or lies below it; false for no window.
[[nodiscard]] bool is_descendant_of(const wxWindow* window, const wxWindow* ancestor);
/// The shown, enabled controls below `root_window` that the keyboard can reach, depth first,
/// each before the controls inside it.
[[nodiscard]] std::vector<wxWindow*> collect_focusable_controls(wxWindow* root_window);
/// The focus chain of `page` without `notebook` itself.
[[nodiscard]] std::vector<wxWindow*> get_page_focus_chain(wxWindow* page, const wxBookCtrlBase* notebook);
/// Posts the keyboard focus to the first (Tab) or last (Shift+Tab) control of `page`, or of
/// the notebook's current page; false, posting nothing, when it has none. The posted call
/// does nothing once the control is gone.
bool focus_page_boundary_control(Dispatcher& dispatcher, wxBookCtrlBase* notebook, bool direction_forward,
                                 wxWindow* page = nullptr);

/// Posts `window->SetFocus()`, skipped when the window has gone meanwhile.
void post_set_focus(Dispatcher& dispatcher, wxWindow* window);

/// Whether the keyboard focus is on `control` or is about to come back to it: right after a
/// modal dialog over its window has closed, the toolkit has not yet given the control its focus
/// back, so the focus counts as the control's unless another control of its window holds it.
[[nodiscard]] bool focus_is_or_returns_to(wxWindow* control);

/// Disables `control`. GTK leaves the keyboard focus of a control it disables on no control at
/// all (a screen reader says nothing, the next key goes nowhere), so unless another control of
/// its window holds the focus, `heir` (shown and enabled) takes it first.
void disable_passing_focus(wxWindow* control, wxWindow* heir);

}  // namespace vt::ui
