// SPDX-License-Identifier: MIT
// The History and Favorites pages on the main window, over a real database in a private
// folder: built and filled on their first showing, reloaded through the window's hooks, known to
// the context menu by their lists, and their rows handed to the window's search and playback.
#include "app/library/list_pages.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include <cctype>
#include <functional>

#include "app/main_frame.h"
#include "app/playback/queue_controller.h"
#include "app/playback/session_controller.h"
#include "base/dispatcher.h"
#include "core/translations.h"
#include "persistence/persistence_test_support.h"
#include "platform/gui/accessible_name.h"
#include "services/youtube/search.h"
#include "support/fake_library_service.h"
#include "support/gui_support.h"
#include "support/recording_search.h"
#include "ui/lists/favorites_list_ctrl.h"
#include "ui/lists/history_list_ctrl.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/menus/media_context_menu.h"
#include "ui/panels/database_lists_store.h"
#include "ui/panels/favorites_panel.h"
#include "ui/panels/history_panel.h"
#include "ui/panels/library_panel.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::app::MainFrame;

using vt::test::RecordingSearch;

struct RecordingPlayback final : vt::app::MediaPlaybackPort {
  std::vector<std::string> calls;
  std::vector<wxWindow*> lists;
  void play_video_item(const Record& item, bool, wxWindow* list, std::string_view mode) override {
    calls.push_back("play " + item.value("id", "") + " " + std::string(mode));
    lists.push_back(list);
  }
  void activate_selected() override {}
  void launch(const std::string&, const std::string&, const std::optional<std::string>&,
              const std::optional<std::string>&, std::optional<double>, const std::string&) override {}
  void show_item_info_dialog(const Record&) override {}
  void copy_to_clipboard(const std::string&, const std::string&) override {}
};

/// The signed-in account as the Library page's loads see it; the fake library service answers
/// them, so no request reaches it.
struct NoRequests final : vt::services::ApiService {
  vt::services::ApiReadResult execute_read_request(const vt::services::ApiReadRequest&) const override {
    return vt::services::ApiReadResult::failure({vt::services::ApiError::Kind::other, {}, {}, "not here"});
  }
  vt::services::ApiReadResult execute_write_request(const vt::services::ApiWriteRequest&) const override {
    return vt::services::ApiReadResult::failure({vt::services::ApiError::Kind::other, {}, {}, "not here"});
  }
};

/// The bold texts shown on `page`: its title.
std::vector<const wxStaticText*> bold_texts(wxWindow* page) {
  std::vector<const wxStaticText*> found;
  std::vector<wxWindow*> stack{page};
  while (!stack.empty()) {
    wxWindow* window = stack.back();
    stack.pop_back();
    for (wxWindow* child : window->GetChildren()) stack.push_back(child);
    const auto* text = dynamic_cast<const wxStaticText*>(window);
    if (text != nullptr && text->IsShown() && text->GetFont().GetWeight() >= wxFONTWEIGHT_BOLD)
      found.push_back(text);
  }
  return found;
}

/// How far the text a label draws stands from its left and from its right edge, in pixels, as
/// the toolkit lays it out.
std::pair<int, int> text_gaps(const wxStaticText& text) {
  GtkWidget* widget = text.GetHandle();
  if (widget == nullptr || !GTK_IS_LABEL(widget)) return {-1, -1};
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  int x = 0;
  int y = 0;
  gtk_label_get_layout_offsets(GTK_LABEL(widget), &x, &y);
  PangoRectangle drawn;
  pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(widget)), nullptr, &drawn);
  const int start = x + drawn.x;
  return {start - box.x, box.x + box.width - (start + drawn.width)};
}

class ListPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.data->add_search_query("otters", "videos", false);
    db.data->add_playback_item("v1", "Otter dance", "Riverside", 75, false);
    ASSERT_TRUE(db.data->add_favorite({{"id", "f1"}, {"title", "Favourite otter"}}));
    vt::services::SearcherOptions options;
    options.dispatcher = dispatcher;
    options.library = vt::test::FakeLibraryService::factory(library);
    options.auth = [] { return std::make_shared<const NoRequests>(); };
    services.searcher = vt::services::YoutubeSearcher::create([](const std::string&) {}, nullptr, options);
    services.dispatcher = dispatcher;
    services.search = search;
    services.playback = playback;
    services.local_lists = std::make_shared<vt::ui::DatabaseListsStore>(data);
    services.speak = [this](const std::string& text) { spoken.push_back(text); };
    // The Queue and Sessions pages too, for what every page shows alike.
    services.queue = queue;
    services.sessions = sessions;
    frame = new MainFrame(services);
    queue->attach(frame);
    sessions->attach(frame);
    frame->Show();
  }
  void TearDown() override {
    queue->attach(nullptr);
    sessions->attach(nullptr);
    if (!frame->is_closing()) frame->Destroy();
    vt::test::run_event_loop_for(10ms);
  }
  /// The main window made anew, in the language set now.
  void rebuild_frame() {
    queue->attach(nullptr);
    sessions->attach(nullptr);
    frame->Destroy();
    vt::test::run_event_loop_for(10ms);
    frame = new MainFrame(services);
    queue->attach(frame);
    sessions->attach(frame);
    frame->Show();
    frame->SetSize(1280, 1024);
    vt::test::run_event_loop_for(100ms);
  }
  vt::ui::HistoryPanel* history() {
    return dynamic_cast<vt::ui::HistoryPanel*>(frame->built_page("history"));
  }
  vt::ui::FavoritesPanel* favorites() {
    return dynamic_cast<vt::ui::FavoritesPanel*>(frame->built_page("favorites"));
  }

  /// Runs what workers post until `done` holds; false when it never did. (The database keeps
  /// a worker of its own for good, so waiting for every worker would never end.)
  bool run_posted_until(const std::function<bool()>& done) {
    return vt::test::run_event_loop_until([&] {
      dispatcher->run_pending();
      return done();
    });
  }
  /// Runs what workers post until the History page shows the rows of its last refill.
  bool history_settled() {
    return run_posted_until([&] { return history() != nullptr && !history()->is_filling(); });
  }
  /// Runs what workers post until the Favorites page shows the rows of its last refill.
  bool favorites_settled() {
    return run_posted_until([&] { return favorites() != nullptr && !favorites()->is_filling(); });
  }
  std::string status() const { return vt::from_wx(frame->GetStatusBar()->GetStatusText(0)); }
  /// The status bar's summary of the page `tab` showing `count` rows.
  std::string showing(const char* tab, long long count) const {
    return vt::counted(vt::tr_key("status_showing_items"), vt::tr_key("status_showing_items_one"), count,
                       {{"title", _(tab)}, {"nav_count", 0}});
  }

  vt::test::DatabaseFixture db;
  std::shared_ptr<vt::persistence::DataManager> data{db.data.get(), [](vt::persistence::DataManager*) {}};
  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<vt::test::FakeLibraryService::State> library =
      std::make_shared<vt::test::FakeLibraryService::State>();
  std::shared_ptr<RecordingSearch> search = std::make_shared<RecordingSearch>();
  std::shared_ptr<RecordingPlayback> playback = std::make_shared<RecordingPlayback>();
  std::shared_ptr<vt::app::QueueController> queue = std::make_shared<vt::app::QueueController>();
  std::shared_ptr<vt::app::SessionController> sessions = std::make_shared<vt::app::SessionController>(data);
  vt::app::MainServices services;
  std::vector<std::string> spoken;
  MainFrame* frame = nullptr;
};

TEST_F(ListPagesTest, PagesAreFilledOnTheirFirstShowingAndReloadedByTheHooks) {
  // Not built yet: the hooks change nothing, and nothing is known of the lists.
  frame->reload_history_page();
  frame->reload_favorites_page();
  EXPECT_EQ(history(), nullptr);
  EXPECT_EQ(frame->history_list(), nullptr);
  EXPECT_EQ(frame->favorites_list(), nullptr);
  EXPECT_FALSE(frame->favorites_media_items().has_value());

  frame->focus_tab("history");
  ASSERT_TRUE(history_settled());
  EXPECT_EQ(history()->history_list_ctrl()->GetItemCount(), 1);
  EXPECT_EQ(frame->history_list(), history()->history_list_ctrl());
  // The page's list is the one the window's commands and restore work on.
  EXPECT_EQ(frame->focus_controller().get_active_media_list_ctrl(), history()->GetListCtrl());

  // Recording a search does not refill the page; the hook does, as after sign-out.
  db.data->add_search_query("beavers", "videos", false);
  EXPECT_EQ(history()->history_list_ctrl()->GetItemCount(), 1);
  frame->reload_history_page();
  ASSERT_TRUE(history_settled());
  EXPECT_EQ(history()->history_list_ctrl()->GetItemCount(), 2);

  frame->focus_tab("favorites");
  ASSERT_TRUE(favorites_settled());
  ASSERT_TRUE(frame->favorites_media_items().has_value());
  EXPECT_EQ(frame->favorites_media_items()->size(), 1u);
  // A favourite added elsewhere (the toggle) shows once the hook reloads the page.
  ASSERT_TRUE(db.data->add_favorite({{"id", "f2"}, {"title", "Another otter"}}));
  frame->reload_favorites_page();
  ASSERT_TRUE(favorites_settled());
  EXPECT_EQ(frame->favorites_media_items()->size(), 2u);
  EXPECT_EQ(frame->favorites_media_items()->front().value("id", ""), "f2");
  EXPECT_EQ(frame->favorites_list(), favorites()->favorites_list_ctrl());
}

TEST_F(ListPagesTest, AListsLabelUnderlinesNoKeyButTheOneItsListAnnounces) {
  // Both pages relabel their list's label and hand its key to the list; the page-wide pass run
  // as a page shows must not give the label a second letter.
  struct Case {
    const char* tab;
    const char* label_key;
    std::function<wxWindow*()> list;
  };
  const std::vector<Case> cases = {
      {"favorites", "fav_panel_label", [&] { return frame->favorites_list(); }},
      {"history", "hist_recent_searches", [&] { return frame->history_list(); }},
  };
  for (const Case& page : cases) {
    SCOPED_TRACE(page.tab);
    frame->focus_tab(page.tab);
    wxWindow* list = page.list();
    ASSERT_NE(list, nullptr);
    // Shown once more, the page-wide pass runs again.
    frame->focus_tab("search");
    frame->focus_tab(page.tab);
    const wxStaticText* label = nullptr;
    for (const wxWindow* child : list->GetParent()->GetChildren()) {
      const auto* text = dynamic_cast<const wxStaticText*>(child);
      if (text != nullptr && vt::strip_mnemonic_markers(vt::from_wx(text->GetLabel())) ==
                                 vt::strip_mnemonic_markers(_(page.label_key)))
        label = text;
    }
    ASSERT_NE(label, nullptr);
    const std::string key = vt::platform::bound_mnemonic(list);
    ASSERT_FALSE(key.empty()) << "the list announces no Alt key";
    EXPECT_NE(vt::from_wx(list->GetName()).find("Alt+" + key), std::string::npos);
    const std::string shown = vt::from_wx(label->GetLabel());
    const std::size_t marker = shown.find('&');
    if (marker != std::string::npos && marker + 1 < shown.size()) {
      EXPECT_EQ(
          std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(shown[marker + 1])))), key)
          << shown;
    }
  }
}

TEST_F(ListPagesTest, EveryPagesBoldTitleIsDrawnAsWideAsItsText) {
  // A title made bold after the toolkit measured it in the plain font wraps its last word onto a
  // line the page has no room for: "Play queue" was drawn "Play".
  frame->SetSize(1280, 1024);
  // The pages are built in a window already on the screen, as in the program.
  vt::test::run_event_loop_for(100ms);
  for (const char* tab : {"search", "favorites", "history", "queue", "sessions", "help"}) {
    SCOPED_TRACE(tab);
    frame->focus_tab(tab);
    vt::test::run_event_loop_for(20ms);
    wxWindow* page = frame->built_page(tab);
    ASSERT_NE(page, nullptr);
    page->Layout();
    int titles = 0;
    for (const wxStaticText* text : bold_texts(page)) {
      ++titles;
      EXPECT_GE(text->GetSize().GetWidth(), text->GetBestSize().GetWidth()) << vt::from_wx(text->GetLabel());
      // Measured in its own font, the title's text fits the width it has.
      wxClientDC dc(const_cast<wxStaticText*>(text));
      dc.SetFont(text->GetFont());
      EXPECT_GE(text->GetSize().GetWidth(), dc.GetTextExtent(text->GetLabelText()).GetWidth())
          << vt::from_wx(text->GetLabel());
    }
    EXPECT_GT(titles, 0);
  }
}

TEST_F(ListPagesTest, EveryPagesBoldTitleStandsAtTheEdgeItsLanguageReadsFrom) {
  // A title as wide as its page was drawn at the left edge in Arabic too.
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } back_to_english;
  for (const bool right_to_left : {false, true}) {
    SCOPED_TRACE(right_to_left ? "ar" : "en");
    ASSERT_TRUE(vt::set_language(right_to_left ? "ar" : "en"));
    rebuild_frame();
    ASSERT_EQ(frame->GetLayoutDirection() == wxLayout_RightToLeft, right_to_left);
    int titles = 0;
    for (const char* tab : {"favorites", "history", "queue", "sessions", "help"}) {
      SCOPED_TRACE(tab);
      frame->focus_tab(tab);
      wxWindow* page = frame->built_page(tab);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(vt::test::run_event_loop_until([&] { return page->IsShownOnScreen(); }));
      vt::test::run_event_loop_for(50ms);
      for (const wxStaticText* text : bold_texts(page)) {
        ++titles;
        const auto [left, right] = text_gaps(*text);
        const std::string shown = vt::from_wx(text->GetLabelText());
        EXPECT_LE(right_to_left ? right : left, 2) << shown << ": " << left << " left, " << right << " right";
        EXPECT_GT(right_to_left ? left : right, 20) << shown << " takes the page's width";
      }
    }
    EXPECT_GE(titles, 5);
  }
}

TEST_F(ListPagesTest, TheContextMenuKnowsHistoryAndFavoritesRows) {
  frame->focus_tab("history");
  frame->focus_tab("favorites");
  wxWindow* history_list = frame->history_list();
  const Record video = {{"type", "video"}, {"id", "v1"}};
  EXPECT_EQ(vt::ui::build_media_context_state(*frame, video, history_list),
            (vt::ui::MediaContextState{true, false, false, false}));
  wxChoice* choice = history()->history_type_choice();
  choice->SetSelection(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  // Known by the position chosen, whatever the entry's text.
  choice->SetString(1, "Wiedergabeverlauf");
  EXPECT_EQ(vt::ui::build_media_context_state(*frame, video, history_list),
            (vt::ui::MediaContextState{false, false, true, true}));
  EXPECT_EQ(vt::ui::build_media_context_state(*frame, video, frame->favorites_list()),
            (vt::ui::MediaContextState{false, true, false, true}));
  EXPECT_EQ(vt::ui::build_media_context_state(*frame, video, frame->results_list()->list_window()),
            (vt::ui::MediaContextState{false, false, false, true}));
}

TEST_F(ListPagesTest, RowsGoToTheSearchAndThePlayerThroughTheWindow) {
  frame->focus_tab("history");
  ASSERT_TRUE(history_settled());
  vt::ui::GenericHistoryListCtrl* list = history()->history_list_ctrl();
  list->Select(0);
  list->Focus(0);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  // The search runs again on the Search page, with its text and type.
  EXPECT_EQ(frame->notebook()->GetCurrentPage(), frame->page("search"));
  EXPECT_EQ(vt::from_wx(frame->search_ctrl()->GetValue()), "otters");
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !search->starts.empty(); }));
  EXPECT_EQ(search->starts.front(), (std::pair<bool, bool>{true, false}));
  EXPECT_EQ(spoken.back(), _("re_running_search", {{"query", "otters"}}));

  frame->focus_tab("history");
  wxChoice* choice = history()->history_type_choice();
  choice->SetSelection(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  wxCommandEvent changed(wxEVT_CHOICE, choice->GetId());
  changed.SetEventObject(choice);
  choice->GetEventHandler()->ProcessEvent(changed);
  ASSERT_TRUE(history_settled());
  list->Select(0);
  list->Focus(0);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN, true));
  EXPECT_EQ(playback->calls, std::vector<std::string>{"play v1 audio"});
  EXPECT_EQ(playback->lists, std::vector<wxWindow*>{list});

  frame->focus_tab("favorites");
  ASSERT_TRUE(favorites_settled());
  vt::ui::FavoritesListCtrlForPanel* favorites_list = favorites()->favorites_list_ctrl();
  favorites_list->Select(0);
  favorites_list->Focus(0);
  EXPECT_TRUE(vt::test::send_key(favorites_list, WXK_RETURN));
  EXPECT_EQ(playback->calls.back(), "play f1 video");
  EXPECT_EQ(playback->lists.back(), favorites_list);
  // Backspace in these lists is no Back of the Search page: the page stays, nothing is searched.
  const std::size_t searches = search->starts.size();
  (void)vt::test::send_key(favorites_list, WXK_BACK);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(frame->notebook()->GetCurrentPage(), frame->page("favorites"));
  EXPECT_EQ(search->starts.size(), searches);
}

// The status bar counts the rows of the list on the page shown whenever they change, not only
// when the page is chosen: the Library's list loading after its page showed, a History entry
// deleted, a favourite added elsewhere or deleted here.
TEST_F(ListPagesTest, TheStatusBarCountFollowsTheListShown) {
  library->on_page([](const vt::test::FakeLibraryService::Call&) {
    Record playlists = Record::array();
    for (const char* id : {"PLroad", "PLnight"})
      playlists.push_back({{"type", "playlist"}, {"id", id}, {"title", std::string("Playlist ") + id}});
    return vt::services::make_page(playlists);
  });
  frame->focus_tab("library");
  ASSERT_NE(frame->library_panel(), nullptr);
  EXPECT_EQ(status(), showing("tab_library", 0));  // still loading
  ASSERT_TRUE(run_posted_until([&] { return frame->library_panel()->list()->GetItemCount() == 2; }));
  EXPECT_EQ(status(), showing("tab_library", 2));

  db.data->add_search_query("beavers", "videos", false);
  frame->focus_tab("history");
  ASSERT_TRUE(history_settled());
  vt::ui::GenericHistoryListCtrl* history_list = history()->history_list_ctrl();
  EXPECT_EQ(status(), showing("tab_history", 2));
  history_list->move_cursor_to(0);
  EXPECT_TRUE(vt::test::send_key(history_list, WXK_DELETE));
  ASSERT_TRUE(history_settled());
  ASSERT_EQ(history_list->GetItemCount(), 1);
  EXPECT_EQ(status(), showing("tab_history", 1));

  frame->focus_tab("favorites");
  ASSERT_TRUE(favorites_settled());
  EXPECT_EQ(status(), showing("tab_favorites", 1));
  ASSERT_TRUE(db.data->add_favorite({{"id", "f2"}, {"title", "Another otter"}}));
  frame->reload_favorites_page();
  ASSERT_TRUE(favorites_settled());
  EXPECT_EQ(status(), showing("tab_favorites", 2));
  vt::ScopedModalAnswerer yes([](wxDialog&) { return static_cast<int>(wxID_YES); });
  vt::ui::FavoritesListCtrlForPanel* favorites_list = favorites()->favorites_list_ctrl();
  favorites_list->move_cursor_to(0);
  EXPECT_TRUE(vt::test::send_key(favorites_list, WXK_DELETE));
  ASSERT_TRUE(favorites_settled());
  ASSERT_EQ(favorites_list->GetItemCount(), 1);
  EXPECT_EQ(status(), showing("tab_favorites", 1));
}

}  // namespace
