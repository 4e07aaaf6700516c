// SPDX-License-Identifier: MIT
// The Library page in a real window over the real searcher and the loopback Data API fake with
// the account it serves: sections, labels and headers, pages of 25 as the focus nears the end,
// failures, saved playlists, and the two write actions with scripted prompts. Posted calls wait
// in a queue until the test runs them.
#include "ui/panels/library_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/library_test_support.h"
#include "services/youtube/search.h"
#include "support/fake_media_list_owner.h"
#include "support/gui_support.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"
#include "utils/youtube_errors.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::test::FakeVideo;
using vt::ui::LibraryPanel;

// These use the keyboard focus of their display, which no other test may take meanwhile.
VT_TEST_ON_OWN_DISPLAY("LibraryPanelTest.TheButtonThatHoldsTheFocusKeepsItWhileItsActionRunsAndSaysSo");

/// The saved playlists as the database keeps them, newest first.
struct MemorySavedPlaylists final : vt::ui::SavedPlaylistStore {
  std::vector<Record> rows;
  bool refuse = false;
  std::vector<Record> get_saved_playlists() override { return rows; }
  bool is_saved_playlist(const std::string& id) override {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const Record& row) { return row.value("id", "") == id; });
  }
  bool add_saved_playlist(const Record& item) override {
    if (refuse) return false;
    rows.insert(rows.begin(), item);
    return true;
  }
};

class LibraryPanelTest : public vt::test::LibraryApiTest {
 protected:
  void SetUp() override {
    LibraryApiTest::SetUp();
    signed_in = service();
    vt::services::SearcherOptions options;
    options.dispatcher = dispatcher;
    searcher = vt::services::YoutubeSearcher::create([this](const std::string& text) { say(text); },
                                                     signed_in, std::move(options));
    frame = new wxFrame(nullptr, wxID_ANY, "Library page test");
    panel = new LibraryPanel(frame, owner, hooks(dispatcher));
    frame->Show();
  }
  /// The page's hooks over the fixture's fakes, posting through `through`.
  vt::ui::LibraryPageHooks hooks(std::shared_ptr<vt::Dispatcher> through) {
    vt::ui::LibraryPageHooks hooks;
    hooks.speak = [this](const std::string& text) { say(text); };
    hooks.searcher = searcher;
    hooks.service = [this]() -> std::shared_ptr<const vt::services::ApiService> {
      std::lock_guard lock(mutex);
      return signed_out ? nullptr : signed_in;
    };
    hooks.saved_playlists = saved;
    hooks.subscriptions_page = [this](const std::vector<Record>& items, bool complete) {
      cache_pages.push_back({items.size(), complete});
    };
    hooks.dispatcher = std::move(through);
    hooks.prompt = [this](wxWindow*, const std::string& label,
                          const std::string&) -> std::optional<std::string> {
      prompts.push_back(label);
      if (answers.empty()) return std::nullopt;
      std::optional<std::string> answer = answers.front();
      answers.pop_front();
      return answer;
    };
    return hooks;
  }
  void TearDown() override {
    settle();
    frame->Destroy();
    vt::test::run_event_loop_for(10ms);
    LibraryApiTest::TearDown();
  }

  void say(const std::string& text) {
    std::lock_guard lock(mutex);
    spoken.push_back(text);
  }
  bool said(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::find(spoken.begin(), spoken.end(), text) != spoken.end();
  }
  void settle() {
    ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
    dispatcher->run_pending();
  }
  void choose(int index) { choose(*panel, index); }
  static void choose(LibraryPanel& page, int index) {
    page.section_choice()->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, page.section_choice()->GetId());
    event.SetInt(index);
    event.SetEventObject(page.section_choice());
    page.section_choice()->GetEventHandler()->ProcessEvent(event);
  }
  /// The status line as it shows.
  std::string status() const { return vt::from_wx(panel->status_label()->GetLabelText()); }
  std::size_t rows() const { return panel->list()->media_items().size(); }
  /// Moves the list's cursor to `row` as the arrow keys do, then runs what that posted.
  void focus_row(long row) {
    panel->list()->Select(row);
    panel->list()->Focus(row);
    wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, panel->list(), panel->list()->GetCurrentItem());
    panel->list()->GetEventHandler()->ProcessEvent(event);
    vt::test::run_event_loop_for(20ms);
  }
  void add_playlists(int count) {
    for (int i = 0; i < count; ++i) account_.add_playlist("Playlist " + std::to_string(i));
  }

  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<const vt::services::YoutubeApiService> signed_in;
  bool signed_out = false;
  std::shared_ptr<vt::services::YoutubeSearcher> searcher;
  std::shared_ptr<MemorySavedPlaylists> saved = std::make_shared<MemorySavedPlaylists>();
  vt::test::FakeMediaListOwner owner;
  wxFrame* frame = nullptr;
  LibraryPanel* panel = nullptr;
  std::mutex mutex;
  std::vector<std::string> spoken;
  std::vector<std::pair<std::size_t, bool>> cache_pages;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> prompts;
};

// Two sections load at once on workers of their own, one answers while the page lives and the
// other only once the page has closed. The workers hold the page by its token alone, so they
// touch nothing that the page's own deliveries and its destruction change on the GUI thread
// (the threads program sees any such race), and the late answer reaches no page.
TEST_F(LibraryPanelTest, TwoSectionsLoadingWhileThePageClosesTouchNoWindowOffTheGuiThread) {
  add_playlists(3);
  account_.add_subscriptions(2);
  auto* closing = new wxFrame(nullptr, wxID_ANY, "Library page closing");
  auto* page = new LibraryPanel(closing, owner, hooks(std::make_shared<vt::WxDispatcher>()));
  closing->Show();
  api_.hold("subscriptions");
  page->PopulateList();  // the playlists
  choose(*page, 2);      // the subscriptions, while the playlists still load
  ASSERT_TRUE(page->is_loading());
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    return !page->store().is_loading(std::string(LibraryPanel::SECTION_PLAYLISTS));
  })) << "the playlists arrive while the page lives";

  const wxWeakRef<wxFrame> gone(closing);
  closing->Destroy();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !gone; }));
  api_.release();
  ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
  vt::test::run_event_loop_for(50ms);  // the subscriptions' answer, delivered to no page
  EXPECT_TRUE(cache_pages.empty()) << "no page took the late answer";
}

TEST_F(LibraryPanelTest, SectionsHaveTheirLabelsButtonAndHeaders) {
  EXPECT_EQ(panel->section_choice()->GetCount(), 3u);
  struct Case {
    int index;
    const char* label_key;
    bool button_shown;
    const char* button_key;
  };
  const Case cases[] = {
      {0, "library_section_playlists", true, "playlist_create_title"},
      {1, "library_section_saved_playlists", true, "saved_playlist_add_button"},
      {2, "library_section_subscriptions", false, "playlist_create_title"},
  };
  for (const Case& c : cases) {
    choose(c.index);
    settle();
    EXPECT_EQ(vt::from_wx(panel->list_label()->GetLabelText()), _(c.label_key));
    EXPECT_EQ(panel->create_button()->IsShown(), c.button_shown) << c.label_key;
    EXPECT_EQ(vt::from_wx(panel->create_button()->GetLabelText()), _(c.button_key));
    EXPECT_EQ(vt::from_wx(panel->list()->GetName()).find(_(c.label_key)), 0u)
        << "the list is named after its section";
  }
}

TEST_F(LibraryPanelTest, PlaylistsComeTwentyFiveAtATimeAsTheFocusNearsTheEnd) {
  add_playlists(49);  // with the liked list at the head of the first page, 50 rows
  panel->PopulateList();
  EXPECT_EQ(status(), _("library_status_loading"));
  EXPECT_TRUE(panel->is_loading());
  vt::test::press_button(panel->create_button());
  EXPECT_TRUE(prompts.empty()) << "no action while a section loads";
  EXPECT_TRUE(said(_("library_status_loading"))) << "a press meanwhile says so";
  settle();
  ASSERT_EQ(rows(), 26u) << "the liked list and the first 25 playlists";
  EXPECT_EQ(panel->list()->media_items()[0].value("library_special", ""), "liked_videos");
  EXPECT_EQ(status(), _("library_status_loaded", {{"count", "26"}}));
  EXPECT_TRUE(panel->create_button()->IsEnabled());

  focus_row(10);
  settle();
  EXPECT_EQ(rows(), 26u) << "only the last two rows ask for more";
  focus_row(25);
  settle();
  EXPECT_EQ(rows(), 50u);
  EXPECT_EQ(status(), _("library_status_loaded", {{"count", "50"}}));
  EXPECT_EQ(owner.fetches, 0) << "the Search page's list is never paged from here";
  focus_row(49);
  settle();
  EXPECT_EQ(rows(), 50u) << "the last page asks for nothing more";
  EXPECT_EQ(count("GET", "playlists"), 2u);

  // Showing the page again neither refills nor asks.
  panel->PopulateList();
  settle();
  EXPECT_EQ(count("GET", "playlists"), 2u);
}

TEST_F(LibraryPanelTest, AFailedPageKeepsItsTokenAndAFailedFirstPageIsAskedAgain) {
  add_playlists(40);
  panel->PopulateList();
  settle();
  ASSERT_EQ(rows(), 26u);
  account_.fail("GET", "playlists", 2,
                vt::test::FakeResponse(403, vt::test::api_error_body(403, "quotaExceeded", "Quota")));
  focus_row(25);
  settle();
  EXPECT_TRUE(said(_("library_status_error")));
  EXPECT_EQ(rows(), 26u) << "the earlier page stays";
  focus_row(24);
  settle();
  EXPECT_EQ(rows(), 41u) << "the same page is asked again";

  // A first page that fails leaves the section to be asked again on the next visit.
  account_.fail("GET", "subscriptions", 1,
                vt::test::FakeResponse(403, vt::test::api_error_body(403, "quotaExceeded", "Quota")));
  account_.add_subscriptions(3);
  choose(2);
  settle();
  EXPECT_EQ(status(), _("library_status_error"));
  choose(0);
  choose(2);
  settle();
  EXPECT_EQ(rows(), 3u);
  EXPECT_EQ(cache_pages, (std::vector<std::pair<std::size_t, bool>>{{3u, true}}))
      << "the subscription cache hears the page, and that it was the last";
}

// Before signing in nothing failed: each remote section says what it needs, shown and said
// once, never that it could not be loaded; and the page is free again.
TEST_F(LibraryPanelTest, SignedOutEachRemoteSectionSaysToSignInAndFreesThePage) {
  signed_out = true;
  for (const int section : {0, 2}) {
    SCOPED_TRACE(section);
    {
      std::lock_guard lock(mutex);
      spoken.clear();
    }
    if (section == 0) {
      panel->PopulateList();
    } else {
      choose(section);
    }
    settle();
    EXPECT_EQ(status(), _("library_login_required"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(spoken, std::vector<std::string>{_("library_login_required")});
  }
  EXPECT_FALSE(panel->is_loading());
}

TEST_F(LibraryPanelTest, SavedPlaylistsComeFromTheStoreAndAreAddedFromALink) {
  saved->rows = {Record{{"type", "playlist"}, {"id", "PLsaved00001"}, {"title", "Kept"}}};
  choose(1);
  EXPECT_EQ(rows(), 1u);
  EXPECT_EQ(status(), "1 item") << "one, in the singular";
  EXPECT_EQ(vt::wait_for_spawned_threads(1s), true) << "no worker for a local section";

  const std::string id = account_.add_playlist("Road songs");
  answers = {"https://www.youtube.com/playlist?list=" + id};
  panel->create_or_add();
  EXPECT_TRUE(said(_("saved_playlist_saving")));
  settle();
  EXPECT_TRUE(said(_("saved_playlist_added", {{"playlist", "Road songs"}})));
  ASSERT_EQ(saved->rows.size(), 2u);
  EXPECT_EQ(saved->rows[0]["id"], id);
  EXPECT_EQ(saved->rows[0]["url"], "https://www.youtube.com/playlist?list=" + id);
  EXPECT_EQ(rows(), 2u) << "the section is read again";

  answers = {id};
  panel->create_or_add();
  EXPECT_TRUE(said(_("saved_playlist_already_saved")));
}

TEST_F(LibraryPanelTest, OnlyPlaylistLinksAndIdsAreSaved) {
  struct Case {
    std::string input;
    std::string id;
  };
  const Case cases[] = {
      {"https://www.youtube.com/playlist?list=PLabcdefgh", "PLabcdefgh"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLxyz12345", "PLxyz12345"},
      {"  PLabcdefgh  ", "PLabcdefgh"},
      {"12345678", "12345678"},
      {"1234567", ""},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", ""},
      {"not a playlist", ""},
      {"PL/../../x?y=z", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LibraryPanel::extract_playlist_id(c.input), c.id) << c.input;
}

TEST_F(LibraryPanelTest, CreatingAPlaylistReloadsTheSectionAndSaysSo) {
  panel->PopulateList();
  settle();
  answers = {std::nullopt};
  panel->create_or_add();
  EXPECT_TRUE(account_.playlist_ids().empty()) << "cancelled: nothing happens";
  answers = {"   "};
  panel->create_or_add();
  EXPECT_TRUE(said(_("playlist_title_required")));
  // A title with an "&" shows on the status line as it is.
  answers = {"  Night & day  "};
  panel->create_or_add();
  EXPECT_TRUE(panel->is_loading());
  settle();
  EXPECT_TRUE(said(_("playlist_created", {{"playlist", "Night & day"}})));
  EXPECT_EQ(status(), _("playlist_created", {{"playlist", "Night & day"}}))
      << "the outcome stays on the line";
  settle();
  ASSERT_EQ(account_.playlist_ids().size(), 1u);
  EXPECT_EQ(account_.playlist_title(account_.playlist_ids()[0]), std::optional<std::string>("Night & day"));
  EXPECT_EQ(rows(), 2u) << "the liked list and the new playlist";
  EXPECT_EQ(status(), _("playlist_created", {{"playlist", "Night & day"}}))
      << "the reloaded rows leave the outcome on the line";
  EXPECT_FALSE(panel->is_loading());

  account_.refuse_writes();
  answers = {"Refused"};
  panel->create_or_add();
  settle();
  EXPECT_TRUE(said(vt::youtube_interaction_error_message(Record("insufficientPermissions"), Record(403))));
}

// An action of the create button keeps a second from starting while it runs; but GTK would move
// the keyboard focus of a button it rests to no control at all, so the button the user stands on
// stays usable and a press meanwhile says what goes on. With the focus elsewhere it rests.
TEST_F(LibraryPanelTest, TheButtonThatHoldsTheFocusKeepsItWhileItsActionRunsAndSaysSo) {
  const std::string saved_id = account_.add_playlist("Road songs");
  struct Case {
    int section;
    std::string answer;
    std::string running;
    std::string done;
  };
  const Case cases[] = {
      {0, "Night drive", _("playlist_creating"), _("playlist_created", {{"playlist", "Night drive"}})},
      {1, saved_id, _("saved_playlist_saving"), _("saved_playlist_added", {{"playlist", "Road songs"}})},
  };
  wxButton* button = panel->create_button();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    choose(c.section);
    settle();
    button->SetFocus();
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == button; }));
    prompts.clear();
    answers = {c.answer};
    vt::test::press_button(button);
    ASSERT_TRUE(panel->is_loading());
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(wxWindow::FindFocus(), button);
    {
      std::lock_guard lock(mutex);
      spoken.clear();
    }
    vt::test::press_button(button);
    EXPECT_EQ(prompts.size(), 1u) << "a second press starts nothing";
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(spoken, std::vector<std::string>{c.running});
    }
    settle();  // the action
    settle();  // the section it reads again
    EXPECT_TRUE(said(c.done));
    EXPECT_FALSE(panel->is_loading());
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(wxWindow::FindFocus(), button);
  }

  choose(0);
  panel->section_choice()->SetFocus();
  ASSERT_TRUE(
      vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == panel->section_choice(); }));
  panel->reload_section(std::string(LibraryPanel::SECTION_PLAYLISTS));
  ASSERT_TRUE(panel->is_loading());
  EXPECT_FALSE(button->IsEnabled()) << "the focus is elsewhere: the button rests";
  settle();
  EXPECT_TRUE(button->IsEnabled());
}

}  // namespace
