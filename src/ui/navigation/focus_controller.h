// SPDX-License-Identifier: MIT
// The main window's page focus: which list belongs to the current page and which of its rows a
// command acts on; each list's row kept while the user is on another page and put back on
// return (by identity, so a refreshed list keeps the user's place); and Tab and Shift+Tab
// cycling between the tab strip and the first and last controls of the page.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/lists/selectable_list.h"
#include "ui/navigation/focus_helpers.h"
#include "ui/navigation/shown_view.h"

class wxBookCtrlBase;
class wxBookCtrlEvent;
class wxKeyEvent;
class wxNavigationKeyEvent;
class wxWindow;

namespace vt {
class Dispatcher;
}

namespace vt::ui {

/// The part of the main window the focus controller works on.
class FocusHost {
 public:
  virtual ~FocusHost() = default;
  /// The notebook of the pages; null before it exists.
  [[nodiscard]] virtual wxBookCtrlBase* notebook() = 0;
  /// The Search page and its shared result list; null before they exist.
  [[nodiscard]] virtual wxWindow* search_page_panel() = 0;
  [[nodiscard]] virtual SelectableList* video_list_ctrl() = 0;
  /// What the shared result list shows now.
  [[nodiscard]] virtual const ShownView& shown_view() const = 0;
};

/// Tells the views of the Search page's shared list apart; other pages have none.
struct PageContextKey {
  std::string view_state;
  std::string search_query;
  std::string search_type;
  std::optional<std::string> collection_type;
  std::optional<std::string> collection_id;
  friend bool operator==(const PageContextKey&, const PageContextKey&) = default;
};

/// A list, the record a command acts on, and its row (-1 and no record when none).
struct CommandItem {
  SelectableList* list = nullptr;
  std::optional<Record> item;
  long row = -1;
};

class FocusController {
 public:
  /// Answers which window has the keyboard focus (the toolkit's FindFocus when empty; tests
  /// that cannot give an X window the input focus say it themselves).
  using FocusFinder = std::function<wxWindow*()>;

  /// Posted focus changes go through `dispatcher` (the GUI thread's event loop).
  FocusController(FocusHost& frame, Dispatcher& dispatcher, FocusFinder find_focus = {});

  [[nodiscard]] SelectableList* get_active_media_list_ctrl();
  [[nodiscard]] long resolve_list_command_index(SelectableList* list_ctrl);
  [[nodiscard]] CommandItem get_active_media_item_for_command();
  [[nodiscard]] ListRestoreState capture_list_restore_state(SelectableList* list_ctrl);
  [[nodiscard]] std::vector<wxWindow*> get_page_focus_chain(wxWindow* page);
  bool focus_page_boundary_control(bool direction_forward, wxWindow* page = nullptr);

  /// Bound to wxEVT_NAVIGATION_KEY of the main window and of its notebook.
  void on_navigation_key(wxNavigationKeyEvent& event);
  /// Bound to wxEVT_CHAR_HOOK of the main window. GTK moves the focus on Tab natively and
  /// sends no navigation event, so Tab and Shift+Tab are met here by the same rules.
  void on_char_hook(wxKeyEvent& event);
  /// The rules for Tab (`forward`) and Shift+Tab: true when they moved the focus (a posted
  /// move), false when the key takes its ordinary course.
  bool handle_navigation(bool forward);
  /// Bound to wxEVT_NOTEBOOK_PAGE_CHANGED of the notebook.
  void on_tab_changed(wxBookCtrlEvent& event);

  /// The saved state of `page`, if any (for tests and diagnostics).
  [[nodiscard]] std::optional<ListRestoreState> saved_state(wxWindow* page) const;

 private:
  [[nodiscard]] SelectableList* list_for_page(wxWindow* page);
  [[nodiscard]] std::optional<PageContextKey> page_context_key(wxWindow* page);
  void prune_page_restore_states();
  [[nodiscard]] DescendantChecker descendant_checker() const;

  FocusHost& frame_;
  Dispatcher& dispatcher_;
  FocusFinder find_focus_;
  /// Keyed by the page window; pages that left the notebook are dropped at the next change.
  std::map<wxWindow*, std::pair<std::optional<PageContextKey>, ListRestoreState>> page_restore_states_;
};

}  // namespace vt::ui
