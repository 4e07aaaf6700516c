// SPDX-License-Identifier: MIT
// Playlists, channels and the liked videos opened into the shared list of the real main
// window, through the real searcher over the loopback Data API fake and the account it serves.
// Every posted call waits in a queue until the test runs it, so which result arrives first is
// the test's to choose.
#include "app/search/collection_navigation_controller.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "app/main_frame.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/library_test_support.h"
#include "services/youtube/read.h"
#include "services/youtube/search.h"
#include "support/fake_read_service.h"
#include "support/gui_support.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/settings_panel.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::app::CollectionNavigationController;
using vt::app::MainFrame;
using vt::test::FakeVideo;
using vt::test::FakeYoutubeAccount;

// SetUp registers the channel under this id, and the channel tests use the same id in their rows,
// so the two must stay equal.
constexpr const char* VIDEO_OWNER = "UCvideoOwner00000000000a";

// The function under test only compares the pointers, so the addresses of three local ints can
// stand in for windows. They must not be dereferenced.
TEST(CollectionReveal, TheSearchPageComesForwardUnlessTheUserMovedElsewhere) {
  int search = 0;
  int history = 0;
  int settings = 0;
  const auto* s = reinterpret_cast<const wxWindow*>(&search);
  const auto* h = reinterpret_cast<const wxWindow*>(&history);
  const auto* o = reinterpret_cast<const wxWindow*>(&settings);
  struct Case {
    const wxWindow* current;
    const wxWindow* request;
    const wxWindow* result;
    bool reveal;
  };
  // Each row gives the current page, the page the request began on, the result page and the
  // expected answer. For {o, h, s} the current page is neither h nor s and a request page is
  // known, so the page stays hidden. With h null instead, as in the first row, the result is
  // revealed.
  const Case cases[] = {
      {o, nullptr, s, true},        // no page recorded
      {h, h, s, true},              // still where the request began
      {s, h, s, true},              // already on the Search page
      {o, h, s, false},             // moved to another page meanwhile
      {nullptr, h, nullptr, true},  // none is the same as none
  };
  for (const Case& c : cases)
    EXPECT_EQ(vt::app::should_reveal_result_page(c.current, c.request, c.result), c.reveal);
}

// The fixture joins a real main window and searcher to the fake account. Work runs on spawned
// threads and posts its results to the shared dispatcher queue, and settle() is the step that lets
// both finish. Checks placed before settle() see the loading state, checks after it see the
// outcome.
class CollectionNavigationTest : public vt::test::LibraryApiTest {
 protected:
  // The account is filled before the window is built. The three rows have the same ids that
  // show_search_rows puts in the list, so they name videos the fake service knows.
  void SetUp() override {
    LibraryApiTest::SetUp();
    for (int i = 0; i < 3; ++i)
      account_.add_video(FakeVideo("searchRow" + std::to_string(i), "Row " + std::to_string(i)));
    account_.add_channel(vt::test::FakeChannel(VIDEO_OWNER, "Video Owner"));
    make_frame(service());
  }
  // Workers are finished and their posted calls run while the window still exists, since those
  // calls may reach it. Destroy on a top-level window is deferred by wxWidgets, so the event loop
  // runs briefly before the base class takes the account down.
  void TearDown() override {
    settle();
    if (frame != nullptr && !frame->is_closing()) frame->Destroy();
    vt::test::run_event_loop_for(10ms);
    LibraryApiTest::TearDown();
  }

  // Kept apart from SetUp so that a test can build a second window with another service. Passing
  // nullptr gives the signed-out state.
  void make_frame(std::shared_ptr<const vt::services::ApiReadService> api_service) {
    vt::services::SearcherOptions options;
    options.dispatcher = dispatcher;
    // Speech from the searcher and from the window ends up in the same list, so a test need not
    // know which of them spoke.
    searcher = vt::services::YoutubeSearcher::create([this](const std::string& text) { say(text); },
                                                     std::move(api_service), std::move(options));
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { say(text); };
    services.searcher = searcher;
    services.dispatcher = dispatcher;
    frame = new MainFrame(services);
    // The window holds its collection controller behind a more general type. The cast yields null
    // if some other implementation was installed, and the assertion catches that before a test
    // uses it.
    controller = std::dynamic_pointer_cast<CollectionNavigationController>(frame->services().collections);
    ASSERT_NE(controller, nullptr) << "the main window builds the real collection controller";
    // Focus requests are recorded instead of carried out, so the tests don't depend on the desktop
    // giving the window real keyboard focus.
    controller->set_focus_setter([this](wxWindow* window) { focused.push_back(window); });
    show_search_rows();
    // Whatever was announced while the window was being built is dropped, so a test sees only
    // messages from its own actions.
    spoken.clear();
  }

  /// The view a search left: three video rows.
  void show_search_rows() {
    // The view is a reference to the window's own state, so these assignments change what a later
    // history push will store.
    vt::ui::ShownView& view = frame->shown_view();
    view.view_state = "search_results";
    view.display_title = "Results for otters";
    view.search_query = "otters";
    std::vector<Record> rows;
    for (int i = 0; i < 3; ++i)
      rows.push_back({{"type", "video"},
                      {"id", "searchRow" + std::to_string(i)},
                      {"title", "Row " + std::to_string(i)}});
    frame->set_media_items(rows);
    // This token is the marker for paging: tests look for "searchPage2" again after Back or after
    // a load that showed nothing.
    frame->set_next_page_token("searchPage2");
  }

  // The lock lets speech come from a worker while the test thread searches the list.
  void say(const std::string& text) {
    std::lock_guard lock(spoken_mutex);
    spoken.push_back(text);
  }
  // The whole text must match, so tests build the expected message with the same translation key
  // and the same values as the code they check.
  bool said(const std::string& text) {
    std::lock_guard lock(spoken_mutex);
    return std::find(spoken.begin(), spoken.end(), text) != spoken.end();
  }
  /// Lets every worker finish, then runs what they and the window posted.
  void settle() {
    // The wait must come first: a worker posts its result before it ends, so by the time the queue
    // is run that result is in it. In the other order a late result would stay queued and the
    // checks would see the old view.
    ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
    dispatcher->run_pending();
  }
  // A row without an id is listed as an empty string, so the length always equals the number of
  // rows shown.
  std::vector<std::string> shown_ids() const {
    std::vector<std::string> out;
    for (const Record& item : frame->results_list()->media_items()) out.push_back(item.value("id", ""));
    return out;
  }
  std::string view_state() const { return frame->shown_view().view_state; }
  bool back_enabled() const { return frame->back_button()->IsEnabled(); }
  wxWindow* current_page() const { return static_cast<wxNotebook*>(frame->notebook())->GetCurrentPage(); }
  /// A playlist of the account with `count` videos, the 3rd deleted and the 5th private.
  std::string playlist_of(const std::string& title, int count) {
    // The returned id is the one the fake account gave the playlist, and is what rows and lookups
    // must carry.
    const std::string id = account_.add_playlist(title);
    for (int i = 0; i < count; ++i) {
      // Video ids are built from the first two letters of the title: "Road trip" gives "Rovideo0",
      // "Rovideo1" and so on. Two playlists in one test therefore need titles that differ in those
      // letters, as "First" and "Second" do.
      const std::string video = title.substr(0, 2) + "video" + std::to_string(i);
      // Indexes count from zero, so 2 and 4 are the 3rd and 5th entries. A playlist of 3 gets just
      // the deleted one, and a playlist of 2 gets neither.
      if (i == 2 || i == 4) {
        // The last argument is true for the deleted entry and false for the private one. No video
        // is added to the account for either, only the entry in the playlist.
        account_.add_unavailable_entry(id, video, i == 2);
      } else {
        account_.add_video(FakeVideo(video, title + " " + std::to_string(i)));
        account_.add_to_playlist(id, video);
      }
    }
    return id;
  }

  // The searcher and the window share this one queue, so a single run_pending delivers the results
  // of both.
  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<vt::services::YoutubeSearcher> searcher;
  // A raw pointer because wxWidgets frees a top-level window itself after Destroy. TearDown
  // destroys it unless it is already closing.
  MainFrame* frame = nullptr;
  std::shared_ptr<CollectionNavigationController> controller;
  std::mutex spoken_mutex;
  std::vector<std::string> spoken;
  std::vector<wxWindow*> focused;
};

// Follows a playlist from its row to the filled list and back again, checking the announcements,
// the stamps, the focus and the history on the way.
TEST_F(CollectionNavigationTest, APlaylistRowOpensWholeAndBackReturnsToTheSearchRow) {
  const std::string id = playlist_of("Road trip", 130);
  frame->focus_tab("search");
  controller->open_collection({{"type", "playlist"}, {"id", id}, {"title", "Road trip"}});
  EXPECT_TRUE(said(_("fetching_collection", {{"type", "playlist"}, {"title", "Road trip"}})));
  // This can be checked without a race: even if the worker is already done, its result waits in
  // the queue until settle() runs it.
  EXPECT_FALSE(back_enabled()) << "Back waits while the playlist loads";
  settle();

  EXPECT_EQ(view_state(), "playlist_contents");
  const std::vector<Record>& rows = frame->results_list()->media_items();
  ASSERT_EQ(rows.size(), 130u) << "every page of the playlist, its deleted and private entries included";
  // The pages hold 50, 50 and 30 entries. A fourth request would mean the reader went on past the
  // last page.
  EXPECT_EQ(count("GET", "playlistItems"), 3u) << "130 entries come in pages of 50";
  EXPECT_EQ(rows[0]["source_collection_id"], id);
  EXPECT_EQ(rows[0]["source_collection_type"], "playlist");
  // Not owned is shown by the key being absent, not by a false value, so code reading these rows
  // has to allow for a missing key.
  EXPECT_FALSE(rows[0].contains("source_collection_owned")) << "opened from a search row: not owned";
  EXPECT_EQ(frame->shown_view().collection_context,
            (Record{{"type", "playlist"}, {"id", id}, {"title", "Road trip"}}));
  EXPECT_EQ(frame->next_page_token(), std::nullopt) << "a collection view has no further page";
  EXPECT_TRUE(said(_("displaying_items", {{"count", "130"}, {"title", "Road trip"}})));
  EXPECT_TRUE(back_enabled());
  // Comparing with a list of exactly one window also proves that the focus was set once and went
  // nowhere else.
  EXPECT_EQ(focused, std::vector<wxWindow*>{frame->results_list()}) << "the focus goes into the list";

  // Opening the playlist pushed one entry, the search view that was on show. Back takes that entry
  // and restores its rows together with its page token.
  ASSERT_EQ(frame->navigation_history().size(), 1u);
  EXPECT_TRUE(frame->on_back_button_click());
  EXPECT_EQ(view_state(), "search_results");
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"searchRow0", "searchRow1", "searchRow2"}));
  EXPECT_EQ(frame->next_page_token(), std::optional<std::string>("searchPage2"))
      << "the search pages on from where it was";
}

// Ownership starts as library_owned on the opened row and ends up under two names:
// source_collection_owned on the entries and owned in the view's context.
TEST_F(CollectionNavigationTest, AnOwnedRowStampsItsEntriesAsOwned) {
  const std::string id = playlist_of("Mine", 3);
  controller->open_collection({{"type", "playlist"}, {"id", id}, {"title", "Mine"}, {"library_owned", true}});
  settle();
  ASSERT_FALSE(frame->results_list()->media_items().empty());
  EXPECT_EQ(frame->results_list()->media_items()[0]["source_collection_owned"], true);
  ASSERT_TRUE(frame->shown_view().collection_context.has_value());
  EXPECT_EQ(frame->shown_view().collection_context->value("owned", false), true);
}

// Both requests are started before any result can be applied, so the first is already out of date
// when the queue runs, whichever worker finishes first. The different sizes, 4 and 6, tell which
// result filled the list.
TEST_F(CollectionNavigationTest, OnlyTheSecondOfTwoRequestsIsShown) {
  const std::string first = playlist_of("First", 4);
  const std::string second = playlist_of("Second", 6);
  controller->open_collection({{"type", "playlist"}, {"id", first}, {"title", "First"}});
  controller->open_collection({{"type", "playlist"}, {"id", second}, {"title", "Second"}});
  settle();
  EXPECT_EQ(frame->shown_view().display_title, "Second");
  EXPECT_EQ(frame->results_list()->media_items().size(), 6u);
  EXPECT_EQ(frame->navigation_history().size(), 1u) << "the dropped result pushed nothing";
  EXPECT_FALSE(said(_("displaying_items", {{"count", "4"}, {"title", "First"}})));
}

// The page is changed between the request and its result. The result still replaces the list on
// the search page, but neither the page nor the focus follows it.
TEST_F(CollectionNavigationTest, AUserOnAnotherPageStaysThere) {
  const std::string id = playlist_of("Later", 3);
  frame->focus_tab("search");
  controller->open_collection({{"type", "playlist"}, {"id", id}, {"title", "Later"}});
  frame->focus_tab("history");
  settle();
  EXPECT_EQ(view_state(), "playlist_contents") << "the list behind is filled";
  EXPECT_EQ(current_page(), frame->page("history"));
  EXPECT_TRUE(focused.empty()) << "the focus is not moved";
}

TEST_F(CollectionNavigationTest, RowsThatOpenNothingAreRefused) {
  // One row of a kind that is no collection, one with no type at all, and one playlist whose id is
  // empty.
  const Record rows[] = {
      {{"type", "video"}, {"id", "v1"}},
      {{"id", "x1"}},
      {{"type", "playlist"}, {"id", ""}},
  };
  for (const Record& row : rows) {
    spoken.clear();
    controller->open_collection(row);
    const std::string type = row.value("type", "");
    // The message names the row's type. The row without one is announced with the translated
    // "not_applicable" text in that place.
    EXPECT_TRUE(said(_("cannot_fetch_collection", {{"type", type.empty() ? _("not_applicable") : type}})))
        << row.dump();
  }
  settle();
  EXPECT_EQ(view_state(), "search_results");
  EXPECT_TRUE(frame->navigation_history().empty());
  // The refusal comes before any work is started, so even after the workers have had their chance
  // the service has seen no request.
  EXPECT_EQ(api_.requests().size(), 0u);
}

TEST_F(CollectionNavigationTest, AFailedLookupKeepsTheViewAndGivesBackBack) {
  // One view on the history already, so Back has somewhere to go.
  frame->push_to_history(vt::ui::HistoryPush("search_results", "Earlier", {Record{{"id", "e1"}}}, 1));
  // A playlist the service does not know: no details, no entries (answered 404 playlistNotFound).
  controller->fetch_collection("PLmissing0001", "playlist", "Gone");
  // Until here the load has only begun. Its failure is reported, and Back released, when the
  // queued result runs.
  settle();
  EXPECT_TRUE(said(_("could_not_load_collection", {{"type", "playlist"}, {"title", "Gone"}})));
  EXPECT_EQ(view_state(), "search_results");
  EXPECT_EQ(shown_ids().size(), 3u);
  EXPECT_EQ(frame->navigation_history().size(), 1u) << "nothing pushed";
  EXPECT_TRUE(back_enabled());
}

// The liked videos are shown a page at a time, unlike an ordinary playlist, which is read whole.
// With 30 of them the first page holds 25 and the next brings the remaining 5.
TEST_F(CollectionNavigationTest, TheLikedPageKeepsItsTokenForPaging) {
  for (int i = 0; i < 30; ++i) {
    const std::string id = "liked" + std::to_string(i);
    account_.add_video(FakeVideo(id, "Liked " + std::to_string(i)));
    account_.add_to_playlist(FakeYoutubeAccount::LIKED_PLAYLIST, id);
  }
  frame->focus_tab("search");
  controller->open_collection(
      {{"type", "playlist"}, {"id", "LL"}, {"title", "Liked videos"}, {"library_special", "liked_videos"}});
  // The flag blocks the list's own paging during the first load. Without it, scrolling could ask
  // for more with a token that belongs to the view being replaced.
  EXPECT_TRUE(frame->is_loading_more_batch()) << "the list asks for no page while the first one loads";
  settle();
  EXPECT_FALSE(frame->is_loading_more_batch());
  EXPECT_EQ(view_state(), "library_liked_videos");
  EXPECT_EQ(frame->results_list()->media_items().size(), 25u);
  ASSERT_TRUE(frame->next_page_token().has_value()) << "the liked list pages on";
  // The section and the id recorded here tell the shared list that further pages come from the
  // library and not from a search.
  EXPECT_EQ(frame->shown_view().library_collection_section, std::optional<std::string>("liked"));
  EXPECT_EQ(frame->shown_view().library_collection_id, std::optional<std::string>("LL"));
  EXPECT_EQ(frame->shown_view().search_type, "library");
  EXPECT_TRUE(said(_("displaying_items", {{"count", "25"}, {"title", "Liked videos"}})));

  // The shared list's own paging goes on from that token.
  frame->fetch_more_search_results_batch();
  settle();
  // 25 rows plus the last 5: the second page was added below the first and did not replace it.
  EXPECT_EQ(frame->results_list()->media_items().size(), 30u);
}

// The account has no liked videos here. An empty answer must leave the search view as it was,
// including the token and the loading flag that the load had taken over.
TEST_F(CollectionNavigationTest, AnEmptyLikedListIsOnlyAnnounced) {
  controller->fetch_liked("Liked videos", std::string("LL"));
  settle();
  EXPECT_TRUE(said(_("library_status_empty")));
  EXPECT_EQ(view_state(), "search_results");
  EXPECT_EQ(frame->next_page_token(), std::optional<std::string>("searchPage2")) << "the old token is back";
  EXPECT_FALSE(frame->is_loading_more_batch());
}

// The row carries its own channel_id, so the channel can be opened directly. The loop over the
// requests proves that the video was not looked up first.
TEST_F(CollectionNavigationTest, GoToChannelFromAVideoRowOpensTheChannel) {
  for (int i = 0; i < 4; ++i)
    account_.add_video(FakeVideo("ownerVid" + std::to_string(i), "Upload " + std::to_string(i)));
  controller->go_to_channel({{"type", "video"},
                             {"id", "searchRow1"},
                             {"title", "Row 1"},
                             {"channel_id", VIDEO_OWNER},
                             {"channel", "Video Owner"}});
  EXPECT_TRUE(said(_("fetching_item_channel", {{"title", "Row 1"}})));
  settle();
  ASSERT_EQ(view_state(), "channel_contents");
  ASSERT_TRUE(frame->shown_view().collection_context.has_value());
  EXPECT_EQ(frame->shown_view().collection_context->value("id", ""), VIDEO_OWNER);
  EXPECT_FALSE(frame->results_list()->media_items().empty());
  for (const auto& request : api_.requests())
    EXPECT_NE(request.param("id"), "searchRow1")
        << "the row's own channel id needs no lookup of the video: " << request.target;
  // Opening a channel pushes the search view in the same way as a playlist does, so Back brings
  // the three rows again.
  EXPECT_TRUE(frame->on_back_button_click());
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"searchRow0", "searchRow1", "searchRow2"}));
}

// The first row has no channel_id and names a video the account doesn't have, so the lookup yields
// no channel. Back is disabled while it runs and must be usable again afterwards.
TEST_F(CollectionNavigationTest, GoToChannelWithoutAChannelGivesBackBack) {
  frame->push_to_history(vt::ui::HistoryPush("search_results", "Earlier", {Record{{"id", "e1"}}}, 1));
  controller->go_to_channel({{"type", "video"}, {"id", "unknownVideo1"}, {"title", "Lost"}});
  EXPECT_FALSE(back_enabled());
  settle();
  EXPECT_TRUE(said(_("could_not_fetch_item_channel")));
  EXPECT_TRUE(back_enabled());
  EXPECT_EQ(view_state(), "search_results");

  // Cleared so that the next message can only come from the second call. That row is itself a
  // channel, and it is answered at once, without settle().
  spoken.clear();
  controller->go_to_channel({{"type", "channel"}, {"id", VIDEO_OWNER}});
  EXPECT_TRUE(said(_("details_not_available")));
}

// The channel lookup is overtaken by a playlist request before its result is handled, so nothing
// it reports may reach the user any more.
TEST_F(CollectionNavigationTest, TheWindowsFailureReportIsDroppedOnceANewerRequestRuns) {
  controller->go_to_channel({{"type", "video"}, {"id", "unknownVideo1"}, {"title", "Lost"}});
  const std::string id = playlist_of("Newer", 2);
  controller->open_collection({{"type", "playlist"}, {"id", id}, {"title", "Newer"}});
  // Called by hand to put the failure report after the start of the newer request, an order that
  // thread timing alone would not guarantee.
  frame->on_go_to_channel_failed();
  settle();
  EXPECT_FALSE(said(_("could_not_fetch_item_channel")));
  EXPECT_EQ(frame->shown_view().display_title, "Newer");
}

// The window from SetUp has a working service, so it is replaced by one without.
TEST_F(CollectionNavigationTest, SignedOutSendsTheUserToSettings) {
  frame->Destroy();
  // Lets the deferred deletion of the first window happen before frame is pointed at the second.
  vt::test::run_event_loop_for(10ms);
  make_frame(nullptr);
  controller->open_collection({{"type", "playlist"}, {"id", "PLsomething1"}, {"title", "x"}});
  settle();  // a worker asks again (it would wait for a token's refresh)
  // Said as every action that needs the account says it, with the focus on Sign in: the
  // playlist can be opened, only the sign-in is missing.
  EXPECT_TRUE(said(_("login_required")));
  EXPECT_FALSE(said(_("cannot_fetch_collection", {{"type", "playlist"}})));
  // Here the page does change, unlike after an ordinary result, because the sign-in button is on
  // the settings page. The list and the history stay untouched.
  EXPECT_EQ(current_page(), frame->page("settings"));
  ASSERT_NE(frame->settings_panel(), nullptr);
  EXPECT_EQ(frame->focus_or_pending(), frame->settings_panel()->login_button);
  EXPECT_TRUE(frame->navigation_history().empty());
  EXPECT_EQ(view_state(), "search_results");
}

/// Answers for a playlist's items or a channel's videos that never end: each names a fresh next
/// page, and only the first carries a video.
std::vector<vt::test::FakeResponse> pages_without_end(const std::string& resource) {
  using vt::test::FakeReadService;
  // The loop bound is inclusive, so there is one answer more than the reader's limit. The reading
  // must therefore stop because of the limit and not because the prepared answers ran out.
  std::vector<vt::test::FakeResponse> answers;
  for (int page = 0; page <= vt::services::MAX_READ_PAGES; ++page) {
    Record items = Record::array();
    // Later pages are empty but still name a next page, which shows that an empty page alone does
    // not end the reading.
    if (page == 0)
      items.push_back(resource == "playlistItems"
                          ? FakeReadService::playlist_item("endless0001", 0, "Only one")
                          : FakeReadService::search_result("video", "endless0001", "Only one"));
    answers.emplace_back(
        200, FakeReadService::list_response(resource, items, "page" + std::to_string(page)).dump());
  }
  return answers;
}

// The number of requests must equal MAX_READ_PAGES exactly. What was read up to then, one video,
// is still shown, together with a message that the collection is incomplete.
TEST_F(CollectionNavigationTest, ACollectionWithoutEndShowsWhatWasReadAndSaysSo) {
  for (const std::string type : {"playlist", "channel"}) {
    const std::string resource = type == "playlist" ? "playlistItems" : "search";
    // The playlist is created without entries because the routed answers supply them. The channel
    // needs nothing new, since SetUp already added it.
    const std::string id = type == "playlist" ? playlist_of("Endless", 0) : VIDEO_OWNER;
    api_.route("GET", resource, pages_without_end(resource));
    spoken.clear();
    controller->open_collection({{"type", type}, {"id", id}, {"title", "Endless"}});
    settle();
    EXPECT_EQ(count("GET", resource), static_cast<std::size_t>(vt::services::MAX_READ_PAGES)) << type;
    EXPECT_EQ(shown_ids(), std::vector<std::string>{"endless0001"}) << type;
    // The title is taken from the view and not from the row, so the check holds whichever title
    // the lookup settled on.
    const std::string title = frame->shown_view().display_title;
    EXPECT_TRUE(said(_("collection_incomplete", {{"title", title}}))) << type << " " << title;
    // Both kinds share the fake service, so its record is emptied for the next round to count from
    // zero.
    api_.http().clear_requests();
  }
}

TEST_F(CollectionNavigationTest, BackEndsTheReadingOfACollectionAtOnce) {
  for (const std::string type : {"playlist", "channel"}) {
    const std::string resource = type == "playlist" ? "playlistItems" : "search";
    const std::string id = type == "playlist" ? playlist_of("Endless", 0) : VIDEO_OWNER;
    api_.route("GET", resource, pages_without_end(resource));
    // Gives Back a view of its own to return to: a single row "e1", which can't be confused with
    // the three search rows or with the endless video.
    frame->push_to_history(vt::ui::HistoryPush("search_results", "Earlier", {Record{{"id", "e1"}}}, 1));
    // The answer is held back, so the worker is certain to be in the middle of a transfer when
    // Back is pressed.
    api_.hold(resource);
    controller->open_collection({{"type", type}, {"id", id}, {"title", "Endless"}});
    // Polls for up to 1000 times 10 ms, about ten seconds, until the first request has reached the
    // service. Pressing Back earlier would test a load that had not begun to read.
    for (int i = 0; i < 1000 && api_.requests_for(resource) == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(api_.requests_for(resource), 1u) << type;
    // Back while the first page is on its way: its transfer ends and no further page is asked.
    EXPECT_TRUE(frame->on_back_button_click());
    // The wait comes before release() on purpose: the worker has to end while its answer is still
    // held, which proves the transfer was broken off and not completed. This is why settle() isn't
    // used here.
    ASSERT_TRUE(vt::wait_for_spawned_threads(30s)) << type;
    api_.release();
    dispatcher->run_pending();
    // Still the one request from before Back. A second would mean that the reader had gone on to
    // the next page.
    EXPECT_EQ(api_.requests_for(resource), 1u) << type;
    EXPECT_EQ(view_state(), "search_results") << type;
    EXPECT_EQ(shown_ids(), std::vector<std::string>{"e1"}) << type;
    EXPECT_FALSE(said(_("details_failed_unexpected"))) << "work called off is not a failure";
    api_.http().clear_requests();
  }
}

}  // namespace
