// SPDX-License-Identifier: MIT
// The main window built with fakes: accelerators, pages, the Search page, the status bar, the
// hand-offs of its commands and an early close.
#include "app/main_frame.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <set>

#include "app/wiring/accelerators.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "support/gui_support.h"
#include "support/recording_search.h"
#include "ui/command_ids.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/focus_helpers.h"
#include "ui/panels/help_panel.h"
#include "ui/panels/settings_panel.h"
#include "utils/gui/accessible_status_bar.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::Record;
using vt::app::MainFrame;

using vt::test::RecordingSearch;

/// The download, queue, rating and favorite controllers the keys reach.
struct RecordingActions final : vt::app::DownloadCommandsPort,
                                vt::app::QueuePort,
                                vt::app::RatingsPort,
                                vt::app::FavoritesPort {
  // One line per recorded call, oldest first, in the form verb, id, argument. The tests compare
  // whole lines, and often the whole vector, so changing a word or a space here breaks them. A
  // record without an id leaves that place blank.
  std::vector<std::string> calls;
  void download(const Record& item, std::string_view format) override {
    calls.push_back("download " + item.value("id", "") + " " + std::string(format));
  }
  void download_selected(std::string_view format) override {
    calls.push_back("download selected " + std::string(format));
  }
  // Leaves no trace in `calls`, so a refresh cannot upset a test that compares the whole log.
  void refresh_downloads() override {}
  void add(const Record& item) override { calls.push_back("queue " + item.value("id", "")); }
  void add_selected() override { calls.push_back("queue selected"); }
  void rate(const Record& item, std::string_view rating) override {
    calls.push_back("rate " + item.value("id", "") + " " + std::string(rating));
  }
  // The suffix makes the flag visible: a test that expects exactly "favorite v1" also proves that
  // `from_favorites` was false.
  void toggle(const Record& item, bool from_favorites) override {
    calls.push_back("favorite " + item.value("id", "") + (from_favorites ? " from favorites" : ""));
  }
  bool repair_missing_channel_ids(const std::vector<Record>&, bool) override { return false; }
};

// An account that is signed in from the start. `prepared` counts how often the work after start-up
// was asked for.
struct SignedIn final : vt::app::AuthPort {
  int prepared = 0;
  bool is_signed_in() const override { return true; }
  void prepare_after_startup() override { ++prepared; }
};

// Makes n videos with the ids v0 to v(n-1) and the same title, so the id alone tells which row a
// command took. With rows(3), row 1 is "v1"; n of 0 gives an empty list.
std::vector<Record> rows(int n) {
  std::vector<Record> out;
  for (int i = 0; i < n; ++i)
    out.push_back({{"type", "video"}, {"id", "v" + std::to_string(i)}, {"title", "V"}});
  return out;
}

// Builds a fresh window for each test on recording fakes. A test drives it through `command` or
// its own methods, then reads what reached `search`, `actions` and `spoken`.
class MainFrameTest : public ::testing::Test {
 protected:
  // The services are filled before the window is constructed, since the constructor is what
  // receives them. One object serves four ports, so calls to different ports land in a single log
  // in the order they were made. The speech callback holds `this`, so the window has to be gone
  // before the fixture is.
  void SetUp() override {
    services.search = search;
    services.downloads = actions;
    services.queue = actions;
    services.ratings = actions;
    services.favorites = actions;
    services.speak = [this](const std::string& text) { spoken.push_back(text); };
    frame = new MainFrame(services);
  }
  // A window that a test has already closed is not destroyed a second time. wxWidgets puts off
  // deleting a top-level window until the event loop runs, so the short loop lets that happen
  // while `spoken` and the fakes still exist.
  void TearDown() override {
    if (frame != nullptr && !frame->is_closing()) frame->Destroy();
    vt::test::run_event_loop_for(std::chrono::milliseconds(10));
  }
  // Sends the menu event an accelerator would produce, straight to the frame. It is handled before
  // this returns, so a test can check the result on the next line; no key is pressed and the
  // accelerator table is not consulted.
  void command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }
  wxNotebook* notebook() { return static_cast<wxNotebook*>(frame->notebook()); }

  std::shared_ptr<RecordingSearch> search = std::make_shared<RecordingSearch>();
  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
  // Slots that `SetUp` does not assign, such as `auth`, keep their defaults; that is why the
  // status bar test finds the account not logged in.
  vt::app::MainServices services;
  std::vector<std::string> spoken;
  // Not owned by a smart pointer: a wxWidgets top-level window is ended with `Destroy` and deleted
  // by the toolkit, so a `delete` here would be wrong.
  MainFrame* frame = nullptr;
};

TEST(Accelerators, RowsAreDistinctAndStable) {
  const auto rows = vt::app::build_accelerator_entries();
  ASSERT_EQ(rows.size(), 21u);
  std::set<std::pair<int, int>> keys;
  std::set<int> ids;
  for (const auto& row : rows) {
    // `insert` reports false for a pair already in the set, so two rows sharing both key and
    // modifiers fail here, and the message names the pair.
    EXPECT_TRUE(keys.insert({row.flags, row.key_code}).second) << row.flags << " " << row.key_code;
    ids.insert(row.command_id);
  }
  // As many different ids as rows: no command is bound to two keys.
  EXPECT_EQ(ids.size(), 21u);
  // A second build gives equal rows, ids included, so a table built later still matches handlers
  // bound to the earlier ids.
  EXPECT_EQ(vt::app::build_accelerator_entries(), rows);
  const auto tabs = vt::app::tab_focus_ids();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // The page keys sit together from row 6 on, in tab order: i = 0 is row 6 with Alt+1, and i = 8
    // is row 14 with Alt+9. Inserting a row ahead of them shifts this offset.
    EXPECT_EQ(rows[6 + i], (vt::app::AcceleratorRow{wxACCEL_ALT, static_cast<int>('1' + i), tabs[i]}));
  }
}

TEST(Accelerators, APressRunsTheRowOfItsKeyAndModifiers) {
  // The key as a shortcut table matches it (the key pressed, not the character it typed); a
  // page key answers Alt with Shift too, as AZERTY types its digits.
  const auto rows = vt::app::build_accelerator_entries();
  const auto tabs = vt::app::tab_focus_ids();
  const vt::ui::CommandIds& ids = vt::ui::command_ids();
  struct Case {
    int key_code;
    int modifiers;
    // Empty when no row answers the press.
    std::optional<int> command;
  };
  // The modifiers have to match exactly, apart from the extra Shift on page keys: Alt+Shift+2
  // selects the second page, yet Alt+Shift+F finds nothing. Control added to Alt+1 rules it out as
  // well. D appears with three modifier sets to show that they lead to three different commands,
  // and a bare L stays free for typing.
  const Case cases[] = {
      {'1', wxMOD_ALT, tabs[0]},
      {'2', wxMOD_ALT | wxMOD_SHIFT, tabs[1]},
      {'9', wxMOD_ALT, tabs[8]},
      {'0', wxMOD_ALT, std::nullopt},
      {'1', wxMOD_CONTROL, std::nullopt},
      {'1', wxMOD_ALT | wxMOD_CONTROL, std::nullopt},
      {'F', wxMOD_ALT, ids.accel_toggle_favorite},
      {'F', wxMOD_ALT | wxMOD_SHIFT, std::nullopt},
      {'D', wxMOD_CONTROL, ids.accel_download},
      {'D', wxMOD_CONTROL | wxMOD_SHIFT, ids.accel_download_audio},
      {'D', wxMOD_ALT, ids.accel_dislike_video},
      {'L', wxMOD_CONTROL, ids.accel_search_focus},
      {'L', wxMOD_NONE, std::nullopt},
      {WXK_F5, wxMOD_NONE, ids.search_button},
      {WXK_RETURN, wxMOD_CONTROL, ids.accel_play_selected},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vt::app::accelerator_command(rows, c.key_code, c.modifiers), c.command)
        << c.key_code << " with " << c.modifiers;
  }
}

TEST_F(MainFrameTest, HasNinePagesWhoseAltDigitsSelectThem) {
  ASSERT_EQ(notebook()->GetPageCount(), 9u);
  EXPECT_EQ(vt::from_wx(notebook()->GetPageText(0)), _("tab_search") + " (Alt+1)");
  EXPECT_EQ(vt::from_wx(notebook()->GetPageText(8)), _("tab_library") + " (Alt+9)");
  EXPECT_EQ(vt::from_wx(frame->GetTitle()), "Vellumtide v2.3.0");
  const auto tabs = vt::app::tab_focus_ids();
  // Counts down because the window opens on page 0: starting there would change nothing, while
  // from 8 to 0 each command has to move the selection. It also leaves page 0 selected for the
  // check of an unknown name.
  for (int i = 8; i >= 0; --i) {
    command(tabs[static_cast<std::size_t>(i)]);
    EXPECT_EQ(notebook()->GetSelection(), i);
    EXPECT_EQ(notebook()->GetPage(static_cast<size_t>(i)), frame->page(vt::app::tab_definitions()[i].name));
  }
  frame->focus_tab("no such page");
  EXPECT_EQ(notebook()->GetSelection(), 0);
}

// The string repeats the suite and test name of the test below, so a rename has to change both.
VT_TEST_ON_OWN_DISPLAY("MainFrameTest.AnAltDigitForThePageShownSaysItAndMovesTheFocusAsAChangeOfPageDoes");

TEST_F(MainFrameTest, AnAltDigitForThePageShownSaysItAndMovesTheFocusAsAChangeOfPageDoes) {
  // Keyboard focus can only rest in a window that is on screen, so the frame is shown and raised
  // before any focus is set.
  frame->Show();
  frame->Raise();
  frame->set_media_items(rows(3));
  frame->results_list()->SetFocus();
  // Focus may arrive through later events, so the test runs the loop until it is there instead of
  // checking once.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == frame->results_list(); }));
  const auto tabs = vt::app::tab_focus_ids();
  const auto& pages = vt::app::tab_definitions();
  // Drops anything said while the window was set up, so the exact comparison below covers the
  // command alone.
  spoken.clear();
  // From the results, on the Search page: the page is said and the search box takes the focus,
  // so the next word typed is a search, not keys for the list.
  command(tabs[0]);
  EXPECT_EQ(notebook()->GetSelection(), 0);
  EXPECT_EQ(spoken, std::vector<std::string>{vt::app::tab_label(pages[0])});
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == frame->search_ctrl(); }));

  // From another page Alt+7 only changes the page (the screen reader says the page it enters);
  // again on Settings, the page is said and its first control, Sign in, takes the focus.
  command(tabs[6]);
  EXPECT_EQ(notebook()->GetSelection(), 6);
  // Still the one text from the first command: changing to Settings added nothing.
  EXPECT_EQ(spoken.size(), 1u);
  ASSERT_NE(frame->settings_panel(), nullptr);
  const std::vector<wxWindow*> chain = vt::ui::get_page_focus_chain(frame->page("settings"), notebook());
  ASSERT_FALSE(chain.empty());
  // Puts the focus on the last control of the page, so that finding it on the Sign in button
  // afterwards proves the second Alt+7 moved it.
  chain.back()->SetFocus();
  command(tabs[6]);
  EXPECT_EQ(spoken.back(), vt::app::tab_label(pages[6]));
  EXPECT_TRUE(vt::test::run_event_loop_until(
      [&] { return wxWindow::FindFocus() == frame->settings_panel()->login_button; }));
}

TEST_F(MainFrameTest, PagesAreBuiltOnTheirFirstSelectionOnly) {
  // At start only the Search page exists; the Help page is built when its tab is first shown.
  EXPECT_EQ(frame->built_page("search"), frame->page("search"));
  EXPECT_EQ(frame->built_page("help"), nullptr);
  EXPECT_TRUE(frame->page("help")->GetChildren().empty());

  int built = 0;
  wxWindow* parent_seen = nullptr;
  // The builder counts its runs and keeps the parent it was given, which shows both when it ran
  // and where the page was placed.
  frame->register_page("library", [&](wxWindow* parent) {
    ++built;
    parent_seen = parent;
    auto* page = new wxPanel(parent);
    // The label is given without an ampersand, so one found in it later must have been added by
    // the window.
    new wxButton(page, wxID_ANY, "Refresh");
    return page;
  });
  EXPECT_EQ(built, 0);

  const auto tabs = vt::app::tab_focus_ids();
  command(tabs[8]);  // Alt+9, the library
  ASSERT_EQ(built, 1);
  EXPECT_EQ(parent_seen, frame->page("library"));
  ASSERT_NE(frame->built_page("library"), nullptr);
  EXPECT_EQ(frame->built_page("library")->GetParent(), frame->page("library"));
  // It fills its tab, and its labels got their Alt keys as every page's do.
  EXPECT_NE(frame->page("library")->GetSizer()->GetItem(frame->built_page("library")), nullptr);
  wxWindow* button = frame->built_page("library")->GetChildren().front();
  EXPECT_NE(vt::from_wx(button->GetLabel()).find('&'), std::string::npos);

  // Shown again, or chosen by the tab list itself: built once.
  frame->focus_tab("search");
  // Selects the tab through the notebook itself, a route that does not pass through `focus_tab`.
  notebook()->SetSelection(8);
  frame->focus_tab("library");
  EXPECT_EQ(built, 1);

  frame->focus_tab("help");
  EXPECT_NE(dynamic_cast<vt::ui::HelpPanel*>(frame->built_page("help")), nullptr);
  // A builder given while its tab is shown runs at once; a built page keeps its builder.
  frame->register_page("help", [&](wxWindow* parent) { return new wxPanel(parent); });
  // The second builder would have made a plain wxPanel, which fails this cast; a HelpPanel shows
  // that the first page was kept.
  EXPECT_NE(dynamic_cast<vt::ui::HelpPanel*>(frame->built_page("help")), nullptr);
  frame->register_page("queue", [&](wxWindow* parent) { return new wxPanel(parent); });
  EXPECT_EQ(frame->built_page("queue"), nullptr);
}

TEST_F(MainFrameTest, TheSearchPageStartsEmptyWithBackDisabled) {
  EXPECT_FALSE(frame->back_button()->IsEnabled());
  EXPECT_TRUE(frame->search_ctrl()->GetValue().empty());
  EXPECT_EQ(vt::from_wx(frame->search_ctrl()->GetHint()), _("hint_search"));
  EXPECT_EQ(frame->search_type_choice()->GetSelection(), 0);
  EXPECT_EQ(vt::from_wx(frame->search_type_choice()->GetString(4)), _("type_auto_detect"));
  EXPECT_EQ(frame->results_list()->GetItemCount(), 0);
  EXPECT_EQ(vt::from_wx(frame->current_view_label()->GetLabel()), _("search_results_label"));
  // Tab order: search box, type choice, Search button, the list (Back is skipped while disabled).
  const auto chain = frame->focus_controller().get_page_focus_chain(frame->page("search"));
  const std::vector<wxWindow*> expected = {frame->search_ctrl(), frame->search_type_choice(),
                                           frame->search_button(), frame->results_list()};
  EXPECT_EQ(chain, expected);
}

TEST_F(MainFrameTest, SearchButtonF5AndEnterReachTheSearch) {
  command(vt::ui::command_ids().search_button);  // F5 arrives as the button's id
  vt::test::press_button(frame->search_button());
  // Built by hand with the search box's id and object, as the control would send it when Enter is
  // pressed in it.
  wxCommandEvent enter(wxEVT_TEXT_ENTER, frame->search_ctrl()->GetId());
  enter.SetEventObject(frame->search_ctrl());
  frame->search_ctrl()->ProcessWindowEvent(enter);
  // Three equal entries, one for each route: no route is lost, none starts the search twice, and
  // all pass the same two flags.
  EXPECT_EQ(search->starts, (std::vector<std::pair<bool, bool>>(3, {true, true})));
}

TEST_F(MainFrameTest, StatusBarShowsItsThreeFields) {
  wxStatusBar* bar = frame->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetFieldsCount(), 3);
  EXPECT_EQ(bar->GetStatusWidth(1), 150);
  EXPECT_EQ(bar->GetStatusWidth(2), 100);
  frame->set_media_items(rows(3));
  // The title holds an HTML entity on purpose. The status bar shows it as it stands, while the
  // label above the list shows it decoded.
  frame->shown_view().display_title = "Cats &amp; dogs";
  frame->update_status_bar();
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(0)),
            _("status_showing_items", {{"title", "Cats &amp; dogs"}, {"count", 3}, {"nav_count", 0}}));
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(1)), _("status_not_logged_in"));
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(2)), _("status_queue", {{"count", 0}}));
  // `GetLabelText` removes mnemonic markers, and a lone ampersand counts as one. The sign survives
  // only if the label holds it doubled, so this also checks the escaping.
  EXPECT_EQ(vt::from_wx(frame->current_view_label()->GetLabelText()), "Cats & dogs");
  frame->update_status_bar("Loading");
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(0)), "Loading");
  frame->update_status_bar_auth_message("Signing in");
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(1)), "Signing in");
  // `rfind` with position 0 tests for a prefix. The sign-in message has also rewritten field 0, so
  // "Loading" has given way to the title.
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(0)).rfind("Cats", 0), 0u);
  // Another page tells of itself, never of the search: a page without a list by its name, a
  // page with one by its name and the rows of its own list.
  frame->focus_tab("settings");
  frame->update_status_bar();
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(0)), _("tab_settings"));
  frame->focus_tab("favorites");
  frame->update_status_bar();
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(0)),
            _("status_showing_items", {{"title", _("tab_favorites")}, {"count", 0}, {"nav_count", 0}}));
  frame->focus_tab("search");
  frame->update_status_bar();
  EXPECT_EQ(vt::from_wx(bar->GetStatusText(0)),
            _("status_showing_items", {{"title", "Cats &amp; dogs"}, {"count", 3}, {"nav_count", 0}}));
  // The window says nothing of itself: that the program is ready is start-up's to say, once.
  EXPECT_TRUE(spoken.empty()) << spoken.front();
  // Each field's text is in a native label of the bar, where a screen reader reads it.
  auto* readable = dynamic_cast<vt::AccessibleStatusBar*>(bar);
  ASSERT_NE(readable, nullptr);
  for (int field = 0; field < 3; ++field) {
    ASSERT_NE(readable->field_label(field), nullptr);
    EXPECT_EQ(readable->field_label(field)->GetLabelText(), bar->GetStatusText(field)) << field;
    wxRect rect;
    ASSERT_TRUE(bar->GetFieldRect(field, rect));
    // The label's top left corner has to lie within its own field, so a label placed over a
    // neighbouring field fails.
    EXPECT_TRUE(rect.Contains(readable->field_label(field)->GetRect().GetTopLeft())) << field;
  }
  EXPECT_EQ(readable->field_label(3), nullptr);
}

TEST_F(MainFrameTest, TheStatusBarsFixedFieldsAreAsWideAsTheirTexts) {
  // The sign-in and queue fields were sized for English: a longer text in another language, or
  // a long sign-in message, was drawn cut.
  wxStatusBar* bar = frame->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  // A field fits when it is at least 12 pixels wider than its text: a width of 150 holds a text of
  // 138 pixels, but not one of 139.
  const auto fits = [bar](int field) {
    return bar->GetStatusWidth(field) >= bar->GetTextExtent(bar->GetStatusText(field)).GetWidth() + 12;
  };
  frame->update_status_bar_auth_message("Signed in as a rather long account name of someone's");
  EXPECT_TRUE(fits(1)) << bar->GetStatusWidth(1);
  ASSERT_TRUE(vt::set_language("fr"));
  frame->update_status_bar();
  // Read while the bar still holds the French text. Going back to English does not redraw the bar,
  // so `fits(2)` below measures the French text too. The language is not tied to this window, so
  // it has to be put back for the tests that follow.
  const std::string queue = vt::from_wx(bar->GetStatusText(2));
  (void)vt::set_language("en");
  EXPECT_EQ(queue.rfind("File d'attente", 0), 0u) << queue;
  EXPECT_TRUE(fits(2)) << bar->GetStatusWidth(2);
  // The widths have to shrink again as well: after short texts both fields return to the 150 and
  // 100 they started with.
  frame->update_status_bar_auth_message(_("status_not_logged_in"));
  frame->update_status_bar();
  EXPECT_EQ(bar->GetStatusWidth(1), 150) << "a short text keeps the field's own width";
  EXPECT_EQ(bar->GetStatusWidth(2), 100);
}

TEST_F(MainFrameTest, ItemAcceleratorsHandTheSelectedRowOn) {
  frame->set_media_items(rows(3));
  frame->results_list()->Select(1);
  frame->results_list()->Focus(1);
  const auto& ids = vt::ui::command_ids();
  const std::vector<std::pair<int, std::string>> table = {{ids.accel_like_video, "rate v1 like"},
                                                          {ids.accel_dislike_video, "rate v1 dislike"},
                                                          {ids.accel_remove_video_rating, "rate v1 none"},
                                                          {ids.accel_toggle_favorite, "favorite v1"}};
  for (const auto& [id, expected] : table) {
    // Cleared before each command, so the comparison with a single line also shows that one
    // command makes one call.
    actions->calls.clear();
    command(id);
    EXPECT_EQ(actions->calls, std::vector<std::string>{expected});
  }
  // A page without a list: nothing is handed on.
  frame->focus_tab("help");
  actions->calls.clear();
  command(ids.accel_toggle_favorite);
  EXPECT_TRUE(actions->calls.empty());
}

// Runs the four item keys in three situations on the same window. With no item they speak and call
// nothing, on a playlist they do neither, and on a video they call and say nothing.
TEST_F(MainFrameTest, AltKeyRulesForNoItemACollectionAndAVideo) {
  const auto& ids = vt::ui::command_ids();
  struct Case {
    std::string page;
    std::vector<Record> rows;
    std::vector<std::string> calls;  // after Alt+F, Alt+L, Alt+D, Alt+U
    // Texts expected over all four keys together. The Help case lists three for four keys, so one
    // of them stays silent there.
    std::vector<std::string> spoken;
  };
  const std::string none = _("no_item_selected");
  // The last record has no type and is still handled as a video. The playlist row is selected, so
  // its silence differs from having no item.
  const std::vector<Case> cases = {
      {"help", {}, {}, {none, none, none}},
      {"search", {Record{{"type", "playlist"}, {"id", "p1"}}}, {}, {}},
      {"search",
       {Record{{"id", "v9"}}},
       {"favorite v9", "rate v9 like", "rate v9 dislike", "rate v9 none"},
       {}},
  };
  for (const Case& c : cases) {
    frame->set_media_items(c.rows);
    if (!c.rows.empty()) frame->results_list()->Select(0);
    frame->focus_tab(c.page);
    // Both logs are emptied after the rows and the page are in place, so whatever that setup says
    // or calls is not counted.
    actions->calls.clear();
    spoken.clear();
    for (int id : {ids.accel_toggle_favorite, ids.accel_like_video, ids.accel_dislike_video,
                   ids.accel_remove_video_rating}) {
      command(id);
    }
    EXPECT_EQ(actions->calls, c.calls) << c.page;
    EXPECT_EQ(spoken, c.spoken) << c.page;
  }
}

TEST_F(MainFrameTest, SearchControlsAreDisabledAndFreedAgain) {
  // Kept from before the search state, to compare the Alt key with it now and the whole label once
  // the search is cancelled.
  const wxString search_label = frame->search_button()->GetLabel();
  frame->set_search_controls_enabled(false);
  EXPECT_FALSE(frame->search_ctrl()->IsEnabled());
  EXPECT_FALSE(frame->search_type_choice()->IsEnabled());
  // The Search button stays, as the search's Cancel button, with the same Alt key.
  EXPECT_TRUE(frame->search_button()->IsEnabled());
  const wxString cancel_label = frame->search_button()->GetLabel();
  EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(cancel_label)), vt::_("btn_cancel_search"));
  EXPECT_EQ(vt::mnemonic_key(vt::from_wx(cancel_label)), vt::mnemonic_key(vt::from_wx(search_label)));
  EXPECT_TRUE(frame->search_running());
  // Opens a request under the media view's key. Cancelling has to make this number stale, so that
  // an answer arriving late can be told from a current one.
  const long long before = frame->request_guard()->begin(vt::app::MEDIA_VIEW_REQUEST);
  EXPECT_TRUE(frame->cancel_pending_requests());
  EXPECT_FALSE(frame->request_guard()->is_current(vt::app::MEDIA_VIEW_REQUEST, before));
  EXPECT_TRUE(frame->search_ctrl()->IsEnabled());
  EXPECT_TRUE(frame->search_button()->IsEnabled());
  EXPECT_EQ(frame->search_button()->GetLabel(), search_label);
  EXPECT_FALSE(frame->search_running());
}

TEST_F(MainFrameTest, AnEarlyCloseStopsBothStartupTimers) {
  EXPECT_TRUE(frame->startup_timers_running());
  // Fetched before the close, so the last check asks the same guard that issued the number.
  const auto guard = frame->request_guard();
  const long long generation = guard->begin(vt::app::MEDIA_VIEW_REQUEST);
  // Closing does not free the window at once: deletion waits for the event loop, so the checks
  // below can still read it. `TearDown` then sees it closing and just runs the loop.
  frame->Close();
  EXPECT_TRUE(frame->is_closing());
  EXPECT_FALSE(frame->is_alive());
  EXPECT_FALSE(frame->startup_timers_running());
  EXPECT_FALSE(guard->is_current(vt::app::MEDIA_VIEW_REQUEST, generation));
}

// Does without the fixture because the account has to be in the services before the window is
// built. The other services keep their defaults, and those answer no to the favorite, the saved
// playlist and the loaded cache.
TEST(MainFrameServices, StandInsReportNoSuccessAndASignedInAccountShows) {
  auto auth = std::make_shared<SignedIn>();
  vt::app::MainServices services;
  services.auth = auth;
  auto* frame = new MainFrame(services);
  EXPECT_EQ(frame->auth_status_message(), _("status_logged_in"));
  EXPECT_FALSE(frame->is_favorite("v1"));
  EXPECT_FALSE(frame->is_saved_playlist("p1"));
  EXPECT_FALSE(frame->subscription_cache().loaded());
  frame->Destroy();
  vt::test::run_event_loop_for(std::chrono::milliseconds(10));
  // The window was destroyed before the event loop had run, so the work after start-up was never
  // asked for, even with the loop running afterwards. The test's own pointer keeps the counter
  // readable once the window is gone.
  EXPECT_EQ(auth->prepared, 0);
}

}  // namespace
