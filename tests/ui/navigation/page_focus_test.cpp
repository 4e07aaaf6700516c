// SPDX-License-Identifier: MIT
// Page focus and Back in real windows: a notebook with the shared result list, a list page that
// refills itself, and pages without a list, driven through the small views the main window
// will implement.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <set>

#include "core/config.h"
#include "core/translations.h"
#include "support/gui_support.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/focus_controller.h"
#include "ui/navigation/navigation_controller.h"
#include "utils/gui/wx_dispatcher.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::ui::ListRestoreState;
using vt::ui::RowIdentity;

// The id is the prefix plus the row number, so page_videos("f", 3) gives "f0", "f1" and "f2". A
// test can therefore tell from the id which row a record started in, and different prefixes keep
// the lists' identities apart.
std::vector<Record> page_videos(const std::string& prefix, int n) {
  std::vector<Record> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({{"type", "video"},
                   {"id", prefix + std::to_string(i)},
                   {"title", "Video " + prefix + std::to_string(i)}});
  }
  return out;
}

// The lists need an owner to report to. These tests do not check opening, playing or context
// menus, so the callbacks do nothing.
struct NullOwner : vt::ui::MediaListOwner {
  void open_collection_item(const Record&) override {}
  void play_video_item(const Record&, vt::ui::BaseMediaListCtrl*, std::string_view) override {}
  void show_media_item_context_menu(const Record&, vt::ui::BaseMediaListCtrl*) override {}
};

/// A page like Favorites: its list refills from `source` each time the page is entered.
class ListPagePanel final : public wxPanel, public vt::ui::ListPage {
 public:
  ListPagePanel(wxWindow* parent, vt::ui::MediaListOwner& owner) : wxPanel(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    list = new vt::ui::BaseMediaListCtrl(this, wxID_ANY, owner);
    sizer->Add(list, 1, wxEXPAND);
    SetSizer(sizer);
  }
  vt::ui::SelectableList* GetListCtrl() override { return list; }
  // The counter lets a test tell a real refill from a page that merely became visible again.
  void PopulateList() override {
    ++populated;
    list->update_items(source);
  }
  vt::ui::BaseMediaListCtrl* list = nullptr;
  // What the next refill will show. Changing it does not alter the list until PopulateList runs.
  std::vector<Record> source;
  int populated = 0;
};

/// The main window as far as page focus and Back see it.
class Host final : public vt::ui::FocusHost, public vt::ui::NavigationHost {
 public:
  // Builds four pages whose order fixes the indexes used with SetSelection: 0 Search, 1 Favorites,
  // 2 Settings, 3 Empty. The order in which controls are created matters too, since the focus
  // chain tests expect it: search box, Back, results.
  Host() {
    frame = new wxFrame(nullptr, wxID_ANY, "Page focus", wxDefaultPosition, wxSize(700, 500));
    book = new wxNotebook(frame, wxID_ANY);
    search_page = new wxPanel(book);
    search_box = new wxTextCtrl(search_page, wxID_ANY);
    back_button = new wxButton(search_page, wxID_ANY, "Back");
    // The history starts empty, so Back starts disabled; push and back are expected to switch it
    // through enable_back_button.
    back_button->Disable();
    results = new vt::ui::VideoListCtrl(search_page, wxID_ANY, owner);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(search_box, 0, wxEXPAND);
    sizer->Add(back_button);
    sizer->Add(results, 1, wxEXPAND);
    search_page->SetSizer(sizer);
    favorites = new ListPagePanel(book, owner);
    settings = new wxPanel(book);
    // The checkbox sits one panel deeper than the Save button, so the focus chain has to descend
    // into nested panels to find it.
    auto* inner = new wxPanel(settings);
    new wxStaticText(inner, wxID_ANY, "Volume");
    option = new wxCheckBox(inner, wxID_ANY, "Option");
    save = new wxButton(settings, wxID_ANY, "Save");
    empty = new wxPanel(book);
    new wxStaticText(empty, wxID_ANY, "Nothing to focus");
    book->AddPage(search_page, "Search");
    book->AddPage(favorites, "Favorites");
    book->AddPage(settings, "Settings");
    book->AddPage(empty, "Empty");
    // Bound after the pages are added, so page events sent while the notebook is being filled do
    // not reach the focus controller.
    book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) { focus.on_tab_changed(e); });
    frame->Show();
  }
  ~Host() override {
    // Destroying a frame is deferred until the event loop gets to it. Running the loop here lets
    // the windows go while the owner, dispatcher and controllers they refer to still exist;
    // members are destroyed only after this body ends.
    frame->Destroy();
    vt::test::run_event_loop_for(5ms);
  }

  // FocusHost
  wxBookCtrlBase* notebook() override { return book; }
  wxWindow* search_page_panel() override { return search_page; }
  vt::ui::SelectableList* video_list_ctrl() override { return results; }
  const vt::ui::ShownView& shown_view() const override { return view; }

  // NavigationHost
  wxWindow* host_window() override { return frame; }
  // Both base classes ask for the shown view, one through a const method and one to change it. The
  // two overloads return the same object, so a view changed by Back is at once the one the focus
  // rules compare.
  vt::ui::ShownView& shown_view() override { return view; }
  vt::ui::NavigationHistory& navigation_history() override { return history; }
  std::optional<std::string> next_page_token() const override { return token; }
  void set_next_page_token(std::optional<std::string> t) override { token = std::move(t); }
  int num_results_setting() const override { return 5; }
  ListRestoreState capture_list_restore_state(vt::ui::SelectableList* list) override {
    // Passed on to the focus controller, so a Back entry and a saved page state find the current
    // row by the same rules.
    return focus.capture_list_restore_state(list);
  }
  void set_media_items(vt::ui::PreparedMediaItems items) override {
    results->set_media_items(std::move(items));
  }
  void speak(const std::string& message) override { spoken.push_back(message); }
  void enable_back_button(bool enable) override { back_button->Enable(enable); }
  bool cancel_pending_requests() override {
    // Counted so that a test can show that Back with an empty history cancels nothing.
    ++cancels;
    return true;
  }
  void set_search_text(const std::string& text) override {
    // ChangeValue sets the text without sending a text event, unlike SetValue, so a restored query
    // does not look like typing.
    search_box->ChangeValue(wxString::FromUTF8(text));
  }
  void select_search_type(int index) override { type_index = index; }
  void update_status_bar() override {
    // Takes title, row count and history depth at the moment of the call. "Results for cats 10 0"
    // thus also shows that the rows were back and the entry was gone before the status was
    // updated.
    status = view.display_title + " " + std::to_string(results->GetItemCount()) + " " +
             std::to_string(history.size());
  }
  // The page is looked up by its window, because removing a page shifts the indexes after it.
  void show_search_page() override { book->SetSelection(static_cast<size_t>(book->FindPage(search_page))); }
  // The returned text is the name to announce for the page. An empty string means that no page has
  // this name and that the selection was left alone.
  std::string show_page(std::string_view name) override {
    if (name != "favorites") return {};
    book->SetSelection(static_cast<size_t>(book->FindPage(favorites)));
    return "Favorites";
  }
  void start_new_search(bool push_history, bool offer_link_actions) override {
    // Both flags are kept as digits, so "10" means that history is pushed and link actions are not
    // offered.
    searches.push_back(std::to_string(push_history) + std::to_string(offer_link_actions));
  }

  /// Shows `items` as a new view of the shared list, pushing the one shown (as a search does).
  void show_view(const std::string& title, const std::vector<Record>& items) {
    // The push must come before the title and the rows change, since it records the view that is
    // being left. Fields not given here, such as the token, are taken from the host's current
    // values, so callers set those for the new view after this call.
    navigation.push({view.view_state, view.display_title, results->media_items(),
                     static_cast<long long>(results->GetItemCount())});
    view.display_title = title;
    results->set_media_items(items);
  }
  // Rows are selected from the event loop, not at once, so tests have to run the loop until the
  // row appears. The 10 seconds are just the limit for a slow machine.
  bool wait_selected(vt::ui::SelectableList* list, long row) {
    return vt::test::run_event_loop_until([&] { return list->GetFirstSelected() == row; }, 10s);
  }
  // Gives work that is still queued time to run. Tests use it before checking that a selection has
  // not been changed afterwards.
  void settle() { vt::test::run_event_loop_for(30ms); }

  NullOwner owner;
  wxFrame* frame = nullptr;
  wxNotebook* book = nullptr;
  wxPanel* search_page = nullptr;
  wxTextCtrl* search_box = nullptr;
  wxButton* back_button = nullptr;
  vt::ui::VideoListCtrl* results = nullptr;
  ListPagePanel* favorites = nullptr;
  wxPanel* settings = nullptr;
  wxCheckBox* option = nullptr;
  wxButton* save = nullptr;
  wxPanel* empty = nullptr;

  vt::ui::ShownView view;
  vt::ui::NavigationHistory history;
  std::optional<std::string> token;
  std::vector<std::string> spoken;
  std::vector<std::string> searches;
  std::string status;
  int type_index = -1;
  int cancels = 0;
  // The window the focus controller is told has the keyboard focus. Going through this pointer
  // keeps the Tab tests independent of whether the desktop really gives the frame the focus.
  wxWindow* pretend_focus = nullptr;
  // Must be declared before the two controllers: members are built in this order and destroyed in
  // reverse, so both can use the dispatcher for their whole life.
  vt::WxDispatcher dispatcher;
  vt::ui::FocusController focus{*this, dispatcher, [this] { return pretend_focus; }};
  vt::ui::NavigationController navigation{*this, dispatcher};
};

/// A list that reports rows the way a test says, for the command-row rules.
struct FakeList : vt::ui::SelectableList {
  explicit FakeList(wxWindow* w) : window(w) {}
  wxWindow* list_window() override { return window; }
  // A null pointer means a list that keeps no media records, which is different from an empty
  // list.
  const std::vector<Record>* list_media_items() const override { return keeps_items ? &items : nullptr; }
  long row_count() const override { return static_cast<long>(items.size()); }
  long GetFocusedItem() const override { return focused; }
  // The set is ordered, so this is the lowest selected row, as in a real list.
  long GetFirstSelected() const override { return selected.empty() ? -1 : *selected.begin(); }
  // Selecting a row adds to the selection and clears nothing. Code that wants a single selected
  // row has to deselect the others itself, and the restore cases rely on this to check it.
  void Select(long row, bool on) override {
    if (on) {
      selected.insert(row);
    } else {
      selected.erase(row);
    }
  }
  void Focus(long row) override { focused = row; }
  void EnsureRowVisible(long row) override { visible = row; }
  wxWindow* window;
  std::vector<Record> items;
  bool keeps_items = true;
  long focused = -1;
  std::set<long> selected;
  long visible = -1;
};

// Checks the row rules against a list whose state is set directly, so no event loop or real focus
// is involved. It goes from finding the command row to capturing it and then to restoring it.
TEST(ListRowRulesTest, CommandRowCaptureAndRestore) {
  Host host;
  FakeList list(host.save);  // a window that does not have the keyboard focus
  list.items = page_videos("r", 10);
  const auto no_checker = vt::ui::DescendantChecker();

  struct Case {
    long focused;
    std::set<long> selected;
    long command_row;
  };
  // Ten records make rows 0 to 9 valid. With {5, {2}} the selected row 2 wins over the focused row
  // 5; with {12, {11}} both lie past the end and the answer is -1; with {12, {4}} the selection is
  // still usable.
  const Case cases[] = {
      {5, {2}, 2},     // without the keyboard focus the selection decides
      {3, {}, 3},      // no selection: the focused row
      {-1, {}, -1},    // nothing
      {12, {11}, -1},  // rows past the records are not rows
      {12, {4}, 4},
  };
  for (const Case& c : cases) {
    list.focused = c.focused;
    list.selected = c.selected;
    EXPECT_EQ(vt::ui::resolve_list_command_index(&list, no_checker), c.command_row) << c.focused;
  }

  list.focused = -1;
  list.selected = {7};
  EXPECT_EQ(vt::ui::capture_list_restore_state(&list, no_checker),
            (ListRestoreState{RowIdentity{"video", "r7"}, 7}));
  // Without records there is neither a command row nor anything to remember, although row 7 is
  // still selected.
  list.keeps_items = false;  // a Sessions or Downloads list
  EXPECT_EQ(vt::ui::resolve_list_command_index(&list, no_checker), -1);
  EXPECT_EQ(vt::ui::capture_list_restore_state(&list, no_checker), (ListRestoreState{std::nullopt, -1}));
  list.keeps_items = true;

  // Restore: identity first (lowest matching row), else the row kept within the list.
  list.items[9] = list.items[2];
  // "r7" remembered at index 2 is found at row 7, so the index is ignored. "gone" matches nothing,
  // and its index 42 is cut to the last row, 9. With no identity, -1 is raised to row 0 and 4 is
  // used as it is.
  const std::pair<ListRestoreState, long> restores[] = {
      {{RowIdentity{"video", "r7"}, 2}, 7},
      {{RowIdentity{"video", "r2"}, 9}, 2},
      {{RowIdentity{"video", "gone"}, 42}, 9},
      {{std::nullopt, -1}, 0},
      {{std::nullopt, 4}, 4},
  };
  for (const auto& [state, row] : restores) {
    // Starts each case with two other rows selected. The restored row must be the only one left,
    // so the old selection has to be cleared.
    list.selected = {1, 3};
    EXPECT_TRUE(vt::ui::restore_list_selection(&list, &state, false));
    EXPECT_EQ(list.selected, std::set<long>{row}) << state.index;
    EXPECT_EQ(list.focused, row);
    EXPECT_EQ(list.visible, row);
  }
  // A null state means nothing was remembered, which selects the first row.
  EXPECT_TRUE(vt::ui::restore_list_selection(&list, nullptr, false));
  EXPECT_EQ(list.selected, std::set<long>{0});

  // Invalid rows change nothing; an empty list restores nothing.
  EXPECT_FALSE(vt::ui::select_list_index(&list, -1));
  EXPECT_FALSE(vt::ui::select_list_index(&list, 10));
  EXPECT_EQ(list.selected, std::set<long>{0});
  list.items.clear();
  EXPECT_FALSE(vt::ui::restore_list_selection(&list, nullptr, false));
}

TEST(PageFocusTest, ListPageGetsItsRowBackByIdentityAfterARefresh) {
  Host host;
  host.favorites->source = page_videos("f", 10);
  // SetSelection sends the page-changed event, so this goes through on_tab_changed, which refills
  // the list; its first row is selected afterwards.
  host.book->SetSelection(1);
  ASSERT_TRUE(host.wait_selected(host.favorites->list, 0));
  EXPECT_EQ(host.favorites->populated, 1);
  vt::ui::select_list_index(host.favorites->list, 4);

  host.book->SetSelection(0);
  host.settle();
  // Leaving the page is what saved the row, with both its identity and its index.
  EXPECT_EQ(host.focus.saved_state(host.favorites), (ListRestoreState{RowIdentity{"video", "f4"}, 4}));

  // Two favorites were added meanwhile: the refreshed list has "f4" in row 6.
  auto source = page_videos("new", 2);
  for (const Record& item : page_videos("f", 10)) source.push_back(item);
  host.favorites->source = source;
  host.book->SetSelection(1);
  EXPECT_EQ(host.favorites->populated, 2);
  ASSERT_TRUE(host.wait_selected(host.favorites->list, 6)) << host.favorites->list->GetFirstSelected();
  // A refill also leads to a first-row selection. Running the loop a little longer shows that a
  // late one does not replace the restored row.
  host.settle();
  EXPECT_EQ(host.favorites->list->GetFirstSelected(), 6);
  EXPECT_EQ(host.favorites->list->GetFocusedItem(), 6);

  // Pages without a list save nothing; a page that leaves the notebook loses its state.
  host.book->SetSelection(2);
  host.book->SetSelection(3);
  EXPECT_EQ(host.focus.saved_state(host.settings), std::nullopt);
  // RemovePage takes the page out but keeps its window alive, which is why the test destroys the
  // panel itself at the end. The page change that follows gives the controller the chance to
  // forget the saved state.
  host.book->RemovePage(1);
  host.book->SetSelection(0);
  EXPECT_EQ(host.focus.saved_state(host.favorites), std::nullopt);
  host.favorites->Destroy();
}

// The rows are the same in both rounds, so "s3" could be found by identity either way. What
// differs is the search query of the shown view, and that alone has to decide whether the saved
// row is used.
TEST(PageFocusTest, SearchPageStateIsReusedOnlyForTheSameView) {
  for (const bool same_view : {true, false}) {
    Host host;
    host.results->set_media_items(page_videos("s", 10));
    ASSERT_TRUE(host.wait_selected(host.results, 0));
    vt::ui::select_list_index(host.results, 3);
    host.book->SetSelection(1);
    host.settle();
    if (!same_view) host.view.search_query = "another query";
    host.results->set_media_items(page_videos("s", 10));  // the list shows its first row again
    // Waiting for row 0 first makes the final check meaningful: a selected row 3 can then only
    // come from the saved state, not from the earlier selection.
    ASSERT_TRUE(host.wait_selected(host.results, 0));
    host.book->SetSelection(0);
    host.settle();
    EXPECT_EQ(host.results->GetFirstSelected(), same_view ? 3 : 0) << same_view;
  }
}

TEST(PageFocusTest, CommandItemComesFromTheCurrentPagesList) {
  Host host;
  host.favorites->source = page_videos("f", 5);
  host.book->SetSelection(1);
  ASSERT_TRUE(host.wait_selected(host.favorites->list, 0));
  vt::ui::select_list_index(host.favorites->list, 2);
  // The row comes from the list of the page now shown, not from the results list on the Search
  // page.
  const vt::ui::CommandItem item = host.focus.get_active_media_item_for_command();
  EXPECT_EQ(item.list, host.favorites->list);
  EXPECT_EQ(item.row, 2);
  ASSERT_TRUE(item.item.has_value());
  EXPECT_EQ((*item.item)["id"], "f2");

  // Settings has no list, so the command gets a null list, row -1 and no item, and callers have to
  // check for that.
  host.book->SetSelection(2);
  const vt::ui::CommandItem none = host.focus.get_active_media_item_for_command();
  EXPECT_EQ(none.list, nullptr);
  EXPECT_EQ(none.row, -1);
  EXPECT_FALSE(none.item.has_value());
}

TEST(PageFocusTest, FocusChainAndTabBetweenTabStripAndPage) {
  Host host;
  // Depth first, a control before the controls inside it; labels and panels are never in it.
  EXPECT_EQ(host.focus.get_page_focus_chain(host.settings), (std::vector<wxWindow*>{host.option, host.save}));
  EXPECT_EQ(host.focus.get_page_focus_chain(host.search_page),
            (std::vector<wxWindow*>{host.search_box, host.results}));  // Back is disabled
  // Hidden controls drop out of the chain just like disabled ones, so the chain has to be worked
  // out from the current state and not remembered.
  host.option->Hide();
  EXPECT_EQ(host.focus.get_page_focus_chain(host.settings), (std::vector<wxWindow*>{host.save}));
  host.option->Show();
  EXPECT_TRUE(host.focus.get_page_focus_chain(host.empty).empty());
  EXPECT_TRUE(vt::ui::is_descendant_of(host.option, host.settings));
  // A window counts as its own descendant, and a null window as nobody's.
  EXPECT_TRUE(vt::ui::is_descendant_of(host.settings, host.settings));
  EXPECT_FALSE(vt::ui::is_descendant_of(host.save, host.search_page));
  EXPECT_FALSE(vt::ui::is_descendant_of(nullptr, host.settings));

  host.book->SetSelection(2);
  struct Case {
    wxWindow* focused;
    bool forward;
    bool consumed;
  };
  // On this page the chain is the checkbox, then Save. Tab from Save and Shift+Tab from the
  // checkbox cross the edge of the page and are consumed. Moves between the two return false,
  // which leaves them to the normal Tab handling, as does a focus that is elsewhere or nowhere.
  const Case cases[] = {
      {host.book, true, true},        {host.book, false, true},    // into the page
      {host.save, true, true},        {host.option, false, true},  // out to the tab strip
      {host.option, true, false},     {host.save, false, false},   // inside the page
      {host.search_box, true, false}, {nullptr, true, false},      // not on this page
  };
  for (const Case& c : cases) {
    host.pretend_focus = c.focused;
    EXPECT_EQ(host.focus.handle_navigation(c.forward), c.consumed)
        << (c.focused ? c.focused->GetClassInfo()->GetClassName() : L"none") << " " << c.forward;
  }
  // With an empty chain there is nowhere to go from the tab strip, so the key must not be
  // consumed.
  host.book->SetSelection(3);
  host.pretend_focus = host.book;
  EXPECT_FALSE(host.focus.handle_navigation(true));  // nothing on the page takes the focus
}

TEST(BackNavigationTest, BackRestoresTheViewAndSelectsTheRememberedRow) {
  Host host;
  host.view = {"search_results", "Results for cats", "cats",       "playlists",
               std::nullopt,     std::nullopt,       std::nullopt, std::nullopt};
  host.token = "TOKEN_A";
  host.results->set_media_items(page_videos("a", 10));
  ASSERT_TRUE(host.wait_selected(host.results, 0));
  vt::ui::select_list_index(host.results, 5);

  host.show_view("Channel", page_videos("b", 3));
  // The view, type, context and token of the channel are set after the push. Set earlier, they
  // would end up in the entry of the view being left, and Back would bring back "TOKEN_B".
  host.view.view_state = "channel_contents";
  host.view.search_type = "videos";
  host.view.collection_context = Record{{"type", "channel"}, {"id", "UC1"}};
  host.token = "TOKEN_B";
  // Back to a search-results view replaces whatever stands in the search box with that view's own
  // query, "cats".
  host.search_box->ChangeValue("typed meanwhile");
  ASSERT_EQ(host.history.size(), 1u);
  EXPECT_TRUE(host.back_button->IsEnabled());

  host.navigation.back();
  EXPECT_EQ(host.spoken.back(), vt::_("back_to", {{"title", "Results for cats"}}));
  EXPECT_EQ(host.cancels, 1);
  EXPECT_EQ(host.view.view_state, "search_results");
  EXPECT_EQ(host.view.display_title, "Results for cats");
  EXPECT_EQ(host.view.search_query, "cats");
  EXPECT_EQ(host.view.search_type, "playlists");
  EXPECT_EQ(host.view.collection_context, std::nullopt);
  EXPECT_EQ(host.token, "TOKEN_A");
  EXPECT_EQ(host.search_box->GetValue(), "cats");
  // "playlists" is index 2 of the search types; "videos" is index 0 in the later tests.
  EXPECT_EQ(host.type_index, 2);
  EXPECT_EQ(host.status, "Results for cats 10 0");
  EXPECT_FALSE(host.back_button->IsEnabled());
  EXPECT_EQ(host.results->GetItemCount(), 10);
  ASSERT_TRUE(host.wait_selected(host.results, 5));
  host.settle();
  EXPECT_EQ(host.results->GetFirstSelected(), 5);  // not overwritten by the first-row selection

  // Nothing further back: said, Back disabled, nothing else touched.
  host.navigation.back();
  // With no entry left, Back only says so. The cancel count stays at 1 from the first Back, so
  // running requests are not disturbed.
  EXPECT_EQ(host.spoken.back(), vt::_("no_previous_view"));
  EXPECT_EQ(host.cancels, 1);
  EXPECT_EQ(host.view.display_title, "Results for cats");
}

TEST(BackNavigationTest, AViewOpenedFromAnotherPageGoesBackToThatPageAndItsRow) {
  Host host;
  host.view.display_title = "Results for cats";
  host.results->set_media_items(page_videos("a", 10));
  ASSERT_TRUE(host.wait_selected(host.results, 0));
  // A playlist opened from row 3 of the Favorites page: its view shows on the Search page.
  host.favorites->source = page_videos("f", 5);
  host.book->SetSelection(1);
  ASSERT_TRUE(host.wait_selected(host.favorites->list, 0));
  vt::ui::select_list_index(host.favorites->list, 3);
  // Pushed while Favorites is still the current page, with row 3 selected there. Showing the
  // Search page first would lose the place the user came from.
  host.show_view("Mix", page_videos("p", 3));
  host.view.view_state = "playlist_contents";
  // The origin belongs to the new view, so it is set after the push of the old one. The channel
  // opened later from the Search page has none, hence the reset below.
  host.view.origin_page = "favorites";
  host.show_search_page();
  // From the playlist, a channel opened on the Search page itself.
  host.show_view("Channel", page_videos("c", 2));
  host.view.view_state = "channel_contents";
  host.view.origin_page.reset();

  // Back from the channel: the playlist, on the Search page, still knowing where it came from.
  host.navigation.back();
  EXPECT_EQ(host.spoken.back(), vt::_("back_to", {{"title", "Mix"}}));
  EXPECT_EQ(host.book->GetCurrentPage(), host.search_page);
  // The origin was stored with the playlist's entry and comes back with it. Without that, the next
  // Back would stay on the Search page.
  EXPECT_EQ(host.view.origin_page, "favorites");
  // Back from the playlist: the Favorites page on the row it was opened from; the Search page
  // holds the results again.
  host.navigation.back();
  // For a view with an origin page, the name returned by show_page is announced and not the title
  // of the restored view, "Results for cats".
  EXPECT_EQ(host.spoken.back(), vt::_("back_to", {{"title", "Favorites"}}));
  EXPECT_EQ(host.book->GetCurrentPage(), host.favorites);
  ASSERT_TRUE(host.wait_selected(host.favorites->list, 3));
  EXPECT_EQ(host.view.display_title, "Results for cats");
  EXPECT_EQ(host.view.origin_page, std::nullopt);
  EXPECT_EQ(host.results->GetItemCount(), 10);
  EXPECT_TRUE(host.history.empty());
}

TEST(BackNavigationTest, PushRulesAndRestoredValuesPerKindOfView) {
  Host host;
  // An empty collection is not a step; an empty search-results view is.
  host.navigation.push({"playlist_contents", "Empty playlist", {}, 0});
  EXPECT_TRUE(host.history.empty());
  EXPECT_FALSE(host.back_button->IsEnabled());
  host.navigation.push({"search_results", "Start", {}, 0});
  EXPECT_EQ(host.history.size(), 1u);
  EXPECT_TRUE(host.back_button->IsEnabled());

  // Left out: the current values; given as none: none.
  host.token = "CURRENT";
  host.view.library_collection_section = "liked";
  vt::ui::HistoryPush liked{"library_liked_videos", "Liked", page_videos("l", 2), 2};
  // The field is an optional within an optional. Assigning an empty inner one says "given, and
  // none"; assigning std::nullopt would say "left out" and take over "liked" from the current
  // view.
  liked.library_section = std::optional<std::string>();
  liked.search_type = "";
  host.navigation.push(liked);
  vt::ui::HistoryPush playlist{"playlist_contents", "Mix", page_videos("p", 2), 2};
  playlist.next_page_token = std::optional<std::string>();
  playlist.collection_context = Record{{"type", "playlist"}, {"id", "PL1"}, {"title", "Mix"}};
  host.navigation.push(playlist);
  ASSERT_EQ(host.history.size(), 3u);
  // The liked videos left the token out and so took "CURRENT" from the host; the playlist gave
  // none and kept none. Its section was left out, so it took "liked" from the view.
  EXPECT_EQ(host.history[1].next_page_token(), "CURRENT");
  EXPECT_EQ(host.history[2].next_page_token(), std::nullopt);
  EXPECT_EQ(host.history[2].library_section(), "liked");

  host.search_box->ChangeValue("kept");
  host.navigation.back();  // a playlist: the search box stays, library ids go, context comes back
  EXPECT_EQ(host.token, std::nullopt);
  EXPECT_EQ(host.search_box->GetValue(), "kept");
  EXPECT_EQ(host.view.library_collection_section, std::nullopt);
  EXPECT_EQ(host.view.collection_context, playlist.collection_context->value());
  host.navigation.back();  // liked page_videos without a section or type
  // The entry has no section and an empty type, and the Back before this one cleared the view's
  // section. Both values are therefore filled in from the kind of view, not left over.
  EXPECT_EQ(host.view.library_collection_section, "liked");
  EXPECT_EQ(host.view.search_type, "library");
  EXPECT_EQ(host.token, "CURRENT");
  EXPECT_TRUE(host.back_button->IsEnabled());
  host.navigation.back();  // the empty start view: no rows, the page_videos type, no row restored
  EXPECT_EQ(host.results->GetItemCount(), 0);
  // A search-results view sets the box even when its query is empty, whereas going back to the
  // playlist left "kept" alone.
  EXPECT_EQ(host.search_box->GetValue(), "");
  EXPECT_EQ(host.view.search_type, "videos");
  EXPECT_EQ(host.type_index, 0);
  EXPECT_FALSE(host.back_button->IsEnabled());

  // The same view twice is two steps; the eleventh push drops the oldest.
  for (int i = 0; i < vt::config::MAX_NAVIGATION_HISTORY_ENTRIES + 1; ++i) {
    host.navigation.push({"search_results", "View " + std::to_string(i), page_videos("v", 1), 1});
  }
  // The three Backs emptied the history, so the loop alone fills it: one push more than the
  // maximum drops "View 0" and leaves "View 1" at the front.
  EXPECT_EQ(host.history.size(), static_cast<std::size_t>(vt::config::MAX_NAVIGATION_HISTORY_ENTRIES));
  EXPECT_EQ(host.history.front().display_title(), "View 1");
}

TEST(BackNavigationTest, ReplayingASearchHistoryRow) {
  Host host;
  // Starts on Settings, so the replay has to bring the Search page forward itself.
  host.book->SetSelection(2);
  host.navigation.replay_search({{"query", ""}, {"type", "videos"}});
  host.navigation.replay_search({{"type", "videos"}});
  // A replayed search may start later from the event loop. Without running it, the empty lists
  // would not prove that rows with an empty or missing query are ignored.
  host.settle();
  EXPECT_TRUE(host.spoken.empty());
  EXPECT_TRUE(host.searches.empty());

  // The stored query still has a character reference, which is decoded for the box and the
  // announcement alike. "PLAYLISTS" matches its type regardless of case and gives index 2.
  host.navigation.replay_search(
      {{"query", "https://example.com/watch?v=x &amp; more"}, {"type", "PLAYLISTS"}});
  EXPECT_EQ(host.spoken.back(),
            vt::_("re_running_search", {{"query", "https://example.com/watch?v=x & more"}}));
  EXPECT_EQ(host.search_box->GetValue(), "https://example.com/watch?v=x & more");
  EXPECT_EQ(host.type_index, 2);
  EXPECT_EQ(host.book->GetSelection(), 0);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !host.searches.empty(); }, 10s));
  EXPECT_EQ(host.searches, std::vector<std::string>{"10"});  // history pushed, no link question

  // A row without a type goes back to index 0 and does not keep the 2 of the replay before it. An
  // unknown type such as "podcasts" is treated the same way.
  host.navigation.replay_search({{"query", "dogs"}});
  EXPECT_EQ(host.type_index, 0);
  host.navigation.replay_search({{"query", "dogs"}, {"type", "podcasts"}});
  EXPECT_EQ(host.type_index, 0);
}

}  // namespace
