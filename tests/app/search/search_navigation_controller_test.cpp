// SPDX-License-Identifier: MIT
// Searches and paging of the main window's shared list, in the real window: the real searcher
// over an in-process Data API and library, with every posted call held in a queue until the
// test runs it, so the order of results, drops and answers is the test's to choose.
#include "app/search/search_navigation_controller.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "app/main_frame.h"
#include "app/search/search_link_actions.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/youtube/search.h"
#include "support/fake_library_service.h"
#include "support/fake_read_service.h"
#include "support/gui_support.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/navigation/focus_helpers.h"
#include "ui/navigation/search_type_choices.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::app::MainFrame;
using vt::app::SearchNavigationController;
using vt::services::ApiReadRequest;
using vt::services::ApiReadResult;
using vt::test::FakeLibraryService;
using vt::test::FakeReadService;

struct FakePlayerPort final : vt::app::PlayerPort {
  std::optional<std::string> playing;
  bool is_open() const override { return playing.has_value(); }
  std::optional<std::string> current_video_id() const override { return playing; }
  bool open_window(const vt::PlayerSettings&) override { return false; }
  void load_new_video_by_id(const std::string&, const vt::app::PlayerLoad&) override {}
  void play_url(const std::string&, const vt::app::PlayerLoad&) override {}
};

struct RecordingData final : vt::app::DataPort {
  std::vector<std::string> searches;
  std::vector<std::string> labels;
  bool is_favorite(const std::string&) override { return false; }
  bool is_saved_playlist(const std::string&) override { return false; }
  bool clear_all_app_data() override { return false; }
  Record get_channel_subscriptions() override { return Record::object(); }
  bool replace_channel_subscriptions(const Record&, bool) override { return false; }
  bool mark_channel_subscriptions_incomplete() override { return false; }
  void add_search_query(const std::string& query, const std::string& type) override {
    searches.push_back(query + " " + type);
  }
  void update_search_display_label(const std::string& query, const std::string& type,
                                   const std::string& label) override {
    labels.push_back(query + " " + type + " " + label);
  }
};

/// The sign-in side of the status bar; whether a service is to be had is the searcher's source's
/// to say (see the fixture).
struct SignedOutAuth final : vt::app::AuthPort {
  bool is_signed_in() const override { return false; }
  void prepare_after_startup() override {}
};

/// What a link typed into the search box opens: the play launch and the collection controller.
struct RecordingPlaybackActions final : vt::app::MediaPlaybackPort, vt::app::CollectionsPort {
  std::vector<std::string> calls;
  void launch(const std::string& target, const std::string& hint, const std::optional<std::string>&,
              const std::optional<std::string>&, std::optional<double>, const std::string& mode) override {
    calls.push_back("launch " + target + " " + hint + " " + mode);
  }
  void fetch_collection(const std::string& id, const std::string& type, const std::string& title) override {
    calls.push_back("collection " + id + " " + type + " " + title);
  }
  void play_video_item(const Record&, bool, wxWindow*, std::string_view) override {}
  void activate_selected() override {}
  void show_item_info_dialog(const Record&) override {}
  void copy_to_clipboard(const std::string&, const std::string&) override {}
  void open_collection(const Record&) override {}
  void go_to_channel(const Record&) override {}
  void on_go_to_channel_failed() override {}
  void fetch_liked(const std::string&, const std::optional<std::string>&) override {}
  void display_liked(const Record&, const std::string&, const vt::app::PreviousView&) override {}
  void display_collection(const Record&, const std::string&, const std::string&,
                          const vt::app::PreviousView&) override {}
};

/// A page of search.list results for `ids`, with a next-page token or none.
Record search_body(const std::vector<std::string>& ids, std::optional<std::string> next = std::nullopt) {
  Record items = Record::array();
  for (const std::string& id : ids)
    items.push_back(FakeReadService::search_result("video", id, "Title " + id));
  return FakeReadService::list_response("search", items, std::move(next));
}

/// A library page of video records.
Record library_page(const std::vector<std::string>& ids, std::optional<std::string> next = std::nullopt) {
  Record results = Record::array();
  for (const std::string& id : ids)
    results.push_back({{"type", "video"}, {"id", id}, {"title", "Liked " + id}});
  return vt::services::make_page(results, next ? Record(*next) : Record());
}

std::vector<std::string> ids_of(const std::vector<Record>& items) {
  std::vector<std::string> out;
  for (const Record& item : items) out.push_back(item.value("id", ""));
  return out;
}

class SearchRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Search pages by query and page token: "<query>|<token>" -> body.
    api->on("search", [this](const ApiReadRequest& request) {
      wait_at_gate();
      const std::string* q = request.parameter("q");
      const std::string* token = request.parameter("pageToken");
      const std::string key = (q ? *q : "") + "|" + (token ? *token : "");
      std::lock_guard lock(mutex);
      if (auto found = failures.find(key); found != failures.end()) return found->second;
      if (auto found = bodies.find(key); found != bodies.end()) return ApiReadResult::success(found->second);
      return ApiReadResult::success(search_body({}));
    });
    api->on("videos", [this](const ApiReadRequest& request) {
      wait_at_gate();
      Record items = Record::array();
      std::string ids = *request.parameter("id");
      for (std::size_t start = 0; start <= ids.size();) {
        const std::size_t end = std::min(ids.find(',', start), ids.size());
        items.push_back(FakeReadService::video(ids.substr(start, end - start), "Video"));
        start = end + 1;
      }
      return ApiReadResult::success(FakeReadService::list_response("videos", items));
    });
    vt::services::SearcherOptions options;
    options.dispatcher = dispatcher;
    options.library = FakeLibraryService::factory(library);
    // As the auth manager answers while the held token is refreshed: none on the GUI thread,
    // and on any other thread the service once the refresh is done.
    options.auth = [this]() -> std::shared_ptr<const vt::services::ApiReadService> {
      std::unique_lock lock(mutex);
      auth_calls_on_main.push_back(vt::is_main_thread());
      if (!vt::is_main_thread()) prepared.wait(lock, [this] { return !preparing; });
      return signed_in ? api : nullptr;
    };
    searcher = vt::services::YoutubeSearcher::create([this](const std::string& text) { say(text); }, api,
                                                     std::move(options));
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { say(text); };
    services.searcher = searcher;
    services.auth = auth;
    services.data = data;
    services.player = player;
    services.playback = actions;
    services.collections = actions;
    services.dispatcher = dispatcher;
    frame = new MainFrame(services);
    controller = std::dynamic_pointer_cast<SearchNavigationController>(frame->services().search);
    ASSERT_NE(controller, nullptr);
    controller->set_focus_access([this] { return pretend_focus; },
                                 [this](wxWindow* window) { focus_moved_to.push_back(window); });
    spoken.clear();
  }
  void TearDown() override {
    settle();
    if (frame != nullptr && !frame->is_closing()) frame->Destroy();
    vt::test::run_event_loop_for(10ms);
  }

  void say(const std::string& text) {
    std::lock_guard lock(mutex);
    spoken.push_back(text);
  }
  void answer(const std::string& query, const std::optional<std::string>& token, Record body) {
    std::lock_guard lock(mutex);
    bodies[query + "|" + token.value_or("")] = std::move(body);
  }
  void fail(const std::string& query, const std::optional<std::string>& token) {
    std::lock_guard lock(mutex);
    failures[query + "|" + token.value_or("")] = FakeReadService::http_error(500, "backendError");
  }
  /// Holds every answer of the service until `open_gate`: the pages come late.
  void close_gate() {
    std::lock_guard lock(mutex);
    gate_opener = std::promise<void>();
    gate = gate_opener.get_future().share();
  }
  void open_gate() {
    std::lock_guard lock(mutex);
    gate_opener.set_value();
    gate = {};
  }
  void wait_at_gate() {
    std::shared_future<void> held;
    {
      std::lock_guard lock(mutex);
      held = gate;
    }
    if (held.valid()) held.wait();
  }
  /// Types `query` and starts the search as the Search button does, without the link question.
  void search(const std::string& query, bool push_history = true) {
    frame->search_ctrl()->ChangeValue(vt::to_wx(query));
    controller->start_search(push_history, false);
  }
  /// Lets every worker finish, then runs what they and the window posted.
  void settle() {
    ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
    dispatcher->run_pending();
  }
  std::vector<std::string> shown_ids() const { return ids_of(frame->results_list()->media_items()); }
  bool controls_enabled() const {
    return frame->search_ctrl()->IsEnabled() && frame->search_type_choice()->IsEnabled() &&
           frame->search_button()->IsEnabled();
  }
  std::string status() const { return vt::from_wx(frame->GetStatusBar()->GetStatusText(0)); }
  bool said(const std::string& text) { return times_said(text) > 0; }
  long times_said(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::count(spoken.begin(), spoken.end(), text);
  }
  /// The searches sent, by query.
  std::vector<std::string> searched_queries() const {
    std::vector<std::string> out;
    for (const ApiReadRequest& request : api->requests_for("search")) {
      const std::string* q = request.parameter("q");
      out.push_back(q ? *q : "");
    }
    return out;
  }
  /// The held token is being refreshed: no service yet, and a worker that asks waits.
  void start_preparing() {
    std::lock_guard lock(mutex);
    signed_in = false;
    preparing = true;
  }
  /// The refresh ends with a service (`ready`) or without, and what waited for it goes on.
  void finish_preparing(bool ready) {
    {
      std::lock_guard lock(mutex);
      signed_in = ready;
      preparing = false;
    }
    prepared.notify_all();
    settle();  // the waits end and their searches are sent
    settle();  // the searches' pages arrive
  }
  /// Runs what was posted without waiting for the workers (one may wait for the refresh).
  void run_posted() { dispatcher->run_pending(); }
  bool on_settings_page() const {
    return static_cast<wxNotebook*>(frame->notebook())->GetCurrentPage() == frame->page("settings");
  }
  std::size_t search_requests() const { return api->requests_for("search").size(); }
  /// Shows the liked-videos list as the collection controller leaves it.
  void show_liked(std::vector<std::string> ids, std::optional<std::string> playlist_id, std::string token) {
    vt::ui::ShownView& view = frame->shown_view();
    view.view_state = "library_liked_videos";
    view.display_title = "Liked videos";
    view.library_collection_section = "liked";
    view.library_collection_id = std::move(playlist_id);
    std::vector<Record> rows;
    for (const std::string& id : ids)
      rows.push_back({{"type", "video"}, {"id", id}, {"title", "Liked " + id}});
    frame->set_media_items(rows);
    frame->set_next_page_token(std::move(token));
  }

  std::mutex mutex;
  std::promise<void> gate_opener;
  std::shared_future<void> gate;
  std::map<std::string, Record> bodies;
  std::map<std::string, ApiReadResult> failures;
  std::vector<std::string> spoken;
  std::vector<bool> auth_calls_on_main;
  bool signed_in = true;
  bool preparing = false;
  std::condition_variable prepared;
  std::shared_ptr<FakeReadService> api = std::make_shared<FakeReadService>();
  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<FakeLibraryService::State> library = std::make_shared<FakeLibraryService::State>();
  std::shared_ptr<RecordingData> data = std::make_shared<RecordingData>();
  std::shared_ptr<FakePlayerPort> player = std::make_shared<FakePlayerPort>();
  std::shared_ptr<RecordingPlaybackActions> actions = std::make_shared<RecordingPlaybackActions>();
  std::shared_ptr<SignedOutAuth> auth = std::make_shared<SignedOutAuth>();
  std::shared_ptr<vt::services::YoutubeSearcher> searcher;
  MainFrame* frame = nullptr;
  std::shared_ptr<SearchNavigationController> controller;
  wxWindow* pretend_focus = nullptr;
  std::vector<wxWindow*> focus_moved_to;
};

TEST_F(SearchRunsTest, ASecondSearchDropsTheFirstsPage) {
  answer("cats", std::nullopt, search_body({"c1", "c2", "c3"}, "CT2"));
  answer("dogs", std::nullopt, search_body({"d1", "d2"}));

  search("cats");
  // Said at once; shown only when its page comes (or is late, in a test of its own).
  EXPECT_TRUE(frame->is_loading_more_batch());
  EXPECT_TRUE(said(_("searching_for", {{"query", "cats"}})));
  EXPECT_TRUE(controls_enabled());
  EXPECT_NE(frame->shown_view().search_query, "cats");
  ASSERT_TRUE(vt::wait_for_spawned_threads(30s));  // the first page is on its way back

  search("dogs");
  settle();
  EXPECT_EQ(search_requests(), 2u);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(frame->next_page_token(), std::nullopt);
  EXPECT_FALSE(frame->is_loading_more_batch());
  EXPECT_TRUE(controls_enabled());
  EXPECT_EQ(frame->shown_view().search_query, "dogs");
  EXPECT_EQ(data->searches, (std::vector<std::string>{"cats videos", "dogs videos"}));
  // The start view alone: the cats view never showed, so Back does not return to it.
  EXPECT_EQ(frame->navigation_history().size(), 1u);
  EXPECT_EQ(status(), _("status_showing_items",
                        {{"title", frame->shown_view().display_title}, {"count", 2}, {"nav_count", 1}}));
}

// The Back step a search takes holds the rows it replaced and the row that was selected among
// them; those rows stay shown until the page replaces them, and the step is added then.
TEST_F(SearchRunsTest, TheBackStepHoldsTheRowsLeftAndTheirSelectedRow) {
  answer("cats", std::nullopt, search_body({"c1", "c2", "c3"}, "CT2"));
  answer("dogs", std::nullopt, search_body({"d1"}));
  search("cats");
  settle();
  ASSERT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2", "c3"}));
  ASSERT_TRUE(vt::ui::select_list_index(frame->results_list(), 1));

  const std::size_t steps = frame->navigation_history().size();
  search("dogs");
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2", "c3"}));
  EXPECT_EQ(frame->navigation_history().size(), steps);
  settle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"d1"}));
  ASSERT_EQ(frame->navigation_history().size(), steps + 1);
  const vt::ui::NavigationEntry& left = frame->navigation_history().back();
  EXPECT_EQ(ids_of(left.restore_items()), (std::vector<std::string>{"c1", "c2", "c3"}));
  EXPECT_EQ(left.displayed_count(), 3);
  EXPECT_EQ(left.focus_index(), 1);
  EXPECT_EQ(left.search_query(), "cats");
  EXPECT_EQ(left.next_page_token(), "CT2");
}

// A page that is late: the search is shown running at the mark, not before; one cancelled
// before the mark leaves the view as it was, with no step added.
TEST_F(SearchRunsTest, ASearchIsShownRunningOnlyWhenItsPageIsLate) {
  const auto mark = SearchNavigationController::RUNNING_SHOWN_AFTER;
  answer("cats", std::nullopt, search_body({"c1", "c2"}, "CT2"));
  answer("dogs", std::nullopt, search_body({"d1"}));
  search("cats");
  settle();
  ASSERT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2"}));
  const std::string cats_title = frame->shown_view().display_title;
  const std::string cats_status = status();
  const std::size_t steps = frame->navigation_history().size();

  close_gate();
  search("dogs");
  dispatcher->advance(mark - 1ms);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(frame->shown_view().display_title, cats_title);
  EXPECT_EQ(frame->next_page_token(), "CT2");
  EXPECT_EQ(status(), cats_status);
  EXPECT_TRUE(controls_enabled());
  EXPECT_FALSE(frame->search_running());

  dispatcher->advance(1ms);
  EXPECT_TRUE(shown_ids().empty());
  EXPECT_EQ(frame->shown_view().display_title,
            _("search_results_for_type", {{"query", "dogs"}, {"search_type", "videos"}}));
  EXPECT_EQ(frame->next_page_token(), std::nullopt);
  EXPECT_EQ(status(), _("searching_for_with_type", {{"query", "dogs"}, {"search_type", "videos"}}));
  EXPECT_FALSE(frame->search_ctrl()->IsEnabled());
  EXPECT_TRUE(frame->search_running());
  ASSERT_EQ(frame->navigation_history().size(), steps + 1);
  EXPECT_EQ(frame->navigation_history().back().display_title(), cats_title);

  open_gate();
  settle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"d1"}));
  EXPECT_TRUE(controls_enabled());
  EXPECT_EQ(frame->navigation_history().size(), steps + 1) << "one step for the search";

  // Cancelled before the mark (as another view starting does): nothing of it is ever shown.
  const std::string dogs_title = frame->shown_view().display_title;
  close_gate();
  search("birds");
  EXPECT_TRUE(frame->cancel_pending_requests());
  dispatcher->advance(mark);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"d1"}));
  EXPECT_EQ(frame->shown_view().display_title, dogs_title);
  EXPECT_TRUE(controls_enabled());
  open_gate();
  settle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"d1"}));
  EXPECT_EQ(frame->navigation_history().size(), steps + 1);
}

TEST_F(SearchRunsTest, AnErrorPageRestoresTheTokenAndFreesTheControls) {
  // A first page that fails: empty list, no token, controls back.
  fail("cats", std::nullopt);
  search("cats");
  settle();
  EXPECT_TRUE(said(_("search_failed_api", {{"status", 500}})));
  EXPECT_EQ(status(), _("search_failed_api", {{"status", 500}}));
  EXPECT_TRUE(shown_ids().empty());
  EXPECT_EQ(frame->next_page_token(), std::nullopt);
  EXPECT_FALSE(frame->is_loading_more_batch());
  EXPECT_TRUE(controls_enabled());

  // A further page that fails: rows kept, the requested token back, so it is asked for again.
  answer("dogs", std::nullopt, search_body({"d1", "d2", "d3"}, "DT2"));
  fail("dogs", "DT2");
  search("dogs");
  settle();
  frame->fetch_more_search_results_batch();
  EXPECT_TRUE(frame->is_loading_more_batch());
  EXPECT_TRUE(controls_enabled());  // a further page leaves the controls alone
  settle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"d1", "d2", "d3"}));
  EXPECT_EQ(frame->next_page_token(), "DT2");
  EXPECT_EQ(status(), _("search_failed_api", {{"status", 500}}));
  EXPECT_FALSE(frame->is_loading_more_batch());
  const std::size_t before = search_requests();
  frame->fetch_more_search_results_batch();
  settle();
  const auto requests = api->requests_for("search");
  ASSERT_EQ(requests.size(), before + 1);
  ASSERT_NE(requests.back().parameter("pageToken"), nullptr);
  EXPECT_EQ(*requests.back().parameter("pageToken"), "DT2");
}

TEST_F(SearchRunsTest, ASlowSearchIsSaidToRunUntilCancelledByItsButtonOrEscape) {
  // The service answers only when the test lets it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  api->on("search", [released](const ApiReadRequest&) {
    released.wait();
    return ApiReadResult::success(search_body({"late1"}));
  });
  const std::string still = _("still_searching");
  const auto interval = SearchNavigationController::STILL_SEARCHING_INTERVAL;
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "button");
    const long before = times_said(still);
    const long cancelled_before = times_said(_("search_cancelled"));
    search("slow");
    dispatcher->advance(SearchNavigationController::RUNNING_SHOWN_AFTER);
    // The box waits; the Search button is the way out, and reads so.
    EXPECT_FALSE(frame->search_ctrl()->IsEnabled());
    EXPECT_FALSE(frame->search_type_choice()->IsEnabled());
    ASSERT_TRUE(frame->search_button()->IsEnabled());
    EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(frame->search_button()->GetLabel())),
              _("btn_cancel_search"));
    EXPECT_TRUE(frame->search_running());

    dispatcher->advance(interval - SearchNavigationController::RUNNING_SHOWN_AFTER - 1ms);
    EXPECT_EQ(times_said(still), before);
    dispatcher->advance(1ms);
    EXPECT_EQ(times_said(still), before + 1);
    dispatcher->advance(interval);
    EXPECT_EQ(times_said(still), before + 2);  // at a steady pace

    if (by_escape) {
      EXPECT_TRUE(vt::test::send_key(frame->results_list(), WXK_ESCAPE));
    } else {
      vt::test::press_button(frame->search_button());
    }
    EXPECT_EQ(times_said(_("search_cancelled")), cancelled_before + 1);
    EXPECT_EQ(status(), _("search_cancelled"));
    EXPECT_FALSE(frame->search_running());
    EXPECT_FALSE(frame->is_loading_more_batch());
    EXPECT_TRUE(controls_enabled());
    EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(frame->search_button()->GetLabel())),
              vt::strip_mnemonic_markers(_("btn_search")));
    dispatcher->advance(3 * interval);
    EXPECT_EQ(times_said(still), before + 2) << "nothing more once cancelled";
  }
  // The pages come after all: dropped, the list stays as it was.
  release.set_value();
  settle();
  EXPECT_TRUE(shown_ids().empty());
  // Escape with no search running is the page's own key again: nothing is cancelled.
  const long cancelled = times_said(_("search_cancelled"));
  (void)vt::test::send_key(frame->results_list(), WXK_ESCAPE);
  EXPECT_EQ(times_said(_("search_cancelled")), cancelled);
}

// A search cancelled while YouTube keeps it waiting says nothing more, whatever it meets later
// (here the time-out it would have reported); the search after it is the only one heard.
TEST_F(SearchRunsTest, ACancelledSearchSaysNothingMoreAndTheNextOneIsHeardAlone) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  api->on("search", [released](const ApiReadRequest& request) {
    const std::string* q = request.parameter("q");
    if (q != nullptr && *q == "slow") {
      released.wait();
      return FakeReadService::timed_out();
    }
    return ApiReadResult::success(search_body({"d1", "d2"}));
  });
  search("slow");
  dispatcher->advance(SearchNavigationController::RUNNING_SHOWN_AFTER);
  vt::test::press_button(frame->search_button());
  EXPECT_TRUE(said(_("search_cancelled")));
  search("dogs");
  release.set_value();
  settle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_FALSE(said(_("search_timed_out")));
  EXPECT_FALSE(said(_("search_failed_unexpected")));
  EXPECT_EQ(status(), _("status_showing_items",
                        {{"title", frame->shown_view().display_title}, {"count", 2}, {"nav_count", 2}}));
}

// A link is no text to search for: what runs is said as the look-up of what it points to.
TEST_F(SearchRunsTest, APastedLinkIsSaidToBeLookedUp) {
  frame->search_type_choice()->SetSelection(vt::ui::index_for_search_type("auto"));
  close_gate();
  search("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  EXPECT_TRUE(said(_("searching_for_video_link")));
  EXPECT_FALSE(said(_("searching_for", {{"query", _("type_video")}})));
  dispatcher->advance(SearchNavigationController::RUNNING_SHOWN_AFTER);
  EXPECT_EQ(status(), _("searching_for_video_link"));
  open_gate();
  settle();
  // Its one row is counted in the singular.
  ASSERT_EQ(shown_ids().size(), 1u);
  EXPECT_NE(status().find(": 1 item. "), std::string::npos) << status();
}

// The status bar shows what was said of a failed search, never a failure of another kind; a
// sign-in the account refused is said by the auth manager alone, and shown.
TEST_F(SearchRunsTest, AFailedSearchShowsWhatWasSaidOfIt) {
  struct Case {
    const char* what;
    ApiReadResult answer;
    std::optional<std::string> said;  ///< none: the search says nothing
    std::string shown;
  };
  const Case cases[] = {
      {"the day's quota spent", FakeReadService::http_error(403, "quotaExceeded"), _("search_failed_quota"),
       _("search_failed_quota")},
      {"another HTTP failure", FakeReadService::http_error(503, "backendError"),
       _("search_failed_api", {{"status", 503}}), _("search_failed_api", {{"status", 503}})},
      {"no answer in time", FakeReadService::timed_out(), _("search_timed_out"), _("search_timed_out")},
      {"no connection", FakeReadService::transport_failure(), _("search_failed_unexpected"),
       _("search_failed_unexpected")},
      {"the sign-in refused", FakeReadService::sign_in_refused(), std::nullopt, _("auth_sign_in_expired")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    api->on("search", [answer = c.answer](const ApiReadRequest&) { return answer; });
    {
      std::lock_guard lock(mutex);
      spoken.clear();
    }
    search("cats " + std::to_string(++n));
    settle();
    if (c.said) {
      EXPECT_EQ(times_said(*c.said), 1);
    }
    for (const char* other : {"search_failed_unexpected", "search_failed_quota", "search_timed_out"}) {
      if (!c.said || *c.said != _(other)) {
        EXPECT_FALSE(said(_(other))) << other;
      }
    }
    EXPECT_EQ(status(), c.shown);
    EXPECT_TRUE(controls_enabled());
  }
}

TEST_F(SearchRunsTest, ANearEndPageAppendsItsNewRows) {
  answer("cats", std::nullopt, search_body({"c1", "c2", "c3"}, "CT2"));
  answer("cats", "CT2", search_body({"c3", "c4", "c5"}, "CT3"));
  answer("cats", "CT3", search_body({"c5"}));
  search("cats");
  settle();
  ASSERT_EQ(frame->youtube_searcher()->next_page_token(), "CT2");  // what the list's trigger reads

  frame->fetch_more_search_results_batch();
  EXPECT_TRUE(said(_("fetching_more_results")));
  EXPECT_EQ(status(), _("fetching_more_for_query", {{"query", frame->shown_view().display_title}}));
  frame->fetch_more_search_results_batch();  // a second trigger while loading sends nothing
  settle();
  EXPECT_EQ(search_requests(), 2u);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));
  EXPECT_EQ(frame->next_page_token(), "CT3");

  // Nothing new and no further page: said once; after that no request goes out.
  frame->fetch_more_search_results_batch();
  settle();
  EXPECT_TRUE(said(_("search_no_more_results", {{"query", "cats"}})));
  EXPECT_EQ(shown_ids().size(), 5u);
  EXPECT_EQ(frame->next_page_token(), std::nullopt);
  frame->fetch_more_search_results_batch();
  settle();
  EXPECT_EQ(search_requests(), 3u);
}

TEST_F(SearchRunsTest, TheFocusFollowsThePageOnTheSearchPageOnly) {
  answer("cats", std::nullopt, search_body({"c1"}));
  struct Case {
    std::string query;
    wxWindow* focus;
    std::vector<wxWindow*> moved;
  };
  wxWindow* list = frame->results_list();
  const std::vector<Case> cases = {
      {"nothing", list, {frame->search_ctrl()}},  // an empty list gives the focus back to the box
      {"cats", frame->search_ctrl(), {list}},     // rows: from the box into the list
      {"cats", frame->search_button(), {list}},
      {"cats", frame->back_button(), {}},  // elsewhere on the page: stays
      {"nothing", frame->search_ctrl(), {}},
  };
  for (const Case& c : cases) {
    focus_moved_to.clear();
    pretend_focus = c.focus;
    search(c.query);
    settle();
    EXPECT_EQ(focus_moved_to, c.moved) << c.query;
  }
  EXPECT_TRUE(said(_("search_no_results", {{"query", "nothing"}})));

  // Another page of the notebook keeps the focus.
  focus_moved_to.clear();
  search("cats");
  frame->focus_tab("help");
  pretend_focus = frame->page("help");
  settle();
  EXPECT_TRUE(focus_moved_to.empty());
}

// Return in the search box: rows that come before the search is shown running take the focus
// in one move, with nothing moved before (also for a search that waited for the access token's
// renewal); a late search holds it on its Cancel search button, and its rows then take it from
// there, the box never given it on the way (a screen reader would read it between the search
// and its rows). A late search that finds nothing gives the box the focus back.
TEST_F(SearchRunsTest, TheRowsTakeTheFocusInOneMoveWhetherOrNotTheSearchWasShownRunning) {
  wxWindow* list = frame->results_list();
  answer("cats", std::nullopt, search_body({"c1", "c2"}));
  answer("dogs", std::nullopt, search_body({"d1"}));
  pretend_focus = frame->search_ctrl();

  // Waiting for the renewed access token, then a page at once.
  start_preparing();
  search("cats");
  run_posted();
  finish_preparing(true);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(frame->focus_or_pending(), frame->search_ctrl()) << "nothing is given the focus before the rows";
  EXPECT_EQ(focus_moved_to, std::vector<wxWindow*>{list});

  struct Case {
    const char* what;
    const char* query;
    wxWindow* focus_left;  ///< what the window itself last gave the focus to, the page in
    std::vector<wxWindow*> moved;
  };
  const Case cases[] = {
      {"rows after the Cancel button", "dogs", frame->search_button(), {list}},
      {"nothing found", "nothing", frame->search_ctrl(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    focus_moved_to.clear();
    close_gate();
    search(c.query);
    dispatcher->advance(SearchNavigationController::RUNNING_SHOWN_AFTER);
    ASSERT_TRUE(frame->search_running());
    EXPECT_EQ(frame->focus_or_pending(), frame->search_button()) << "the way out of the wait";
    pretend_focus = frame->search_button();
    open_gate();
    settle();
    EXPECT_FALSE(frame->search_running());
    EXPECT_EQ(frame->focus_or_pending(), c.focus_left);
    EXPECT_EQ(focus_moved_to, c.moved);
    pretend_focus = frame->search_ctrl();
  }
}

TEST_F(SearchRunsTest, APendingRestoreSelectsItsRowOnPageTwo) {
  std::vector<std::string> first;
  for (int i = 0; i < 5; ++i) first.push_back("a" + std::to_string(i));
  answer("cats", std::nullopt, search_body(first, "CT2"));
  answer("cats", "CT2", search_body({"b0", "b1", "b2"}));

  controller->set_pending_restore_video_id("b1");
  search("cats", false);  // a restored view: no Back push, the id survives
  settle();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return frame->results_list()->GetFirstSelected() == 0; }));
  EXPECT_EQ(controller->pending_restore_video_id(), "b1");

  frame->fetch_more_search_results_batch();
  settle();
  EXPECT_EQ(frame->results_list()->GetFirstSelected(), 6);
  EXPECT_EQ(frame->results_list()->GetFocusedItem(), 6);
  EXPECT_EQ(controller->pending_restore_video_id(), std::nullopt);

  // A search that pushes the Back history forgets a pending id.
  controller->set_pending_restore_video_id("b1");
  search("cats");
  EXPECT_EQ(controller->pending_restore_video_id(), std::nullopt);
}

TEST_F(SearchRunsTest, LikedVideosPageOnAWorker) {
  library->on_page([](const FakeLibraryService::Call& call) {
    if (call.page_token == "L2") return library_page({"v2", "v3"}, "L3");
    return library_page({"v3"});
  });
  // With a liked-videos playlist id: that playlist, 25 rows from the token.
  show_liked({"v0", "v1"}, "LLabc", "L2");
  auth_calls_on_main.clear();
  frame->fetch_more_search_results_batch();
  EXPECT_TRUE(frame->is_loading_more_batch());
  EXPECT_TRUE(said(_("fetching_more_results")));
  settle();
  ASSERT_EQ(library->recorded().size(), 1u);
  const FakeLibraryService::Call call = library->recorded()[0];
  EXPECT_EQ(call.kind, "playlist");
  EXPECT_EQ(call.target, "LLabc");
  EXPECT_EQ(call.max_results, 25);
  EXPECT_EQ(call.page_token, "L2");
  EXPECT_FALSE(call.on_main_thread);
  EXPECT_EQ(auth_calls_on_main, std::vector<bool>{false});  // any token refresh runs off the GUI thread
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"v0", "v1", "v2", "v3"}));
  EXPECT_EQ(frame->next_page_token(), "L3");
  EXPECT_FALSE(frame->is_loading_more_batch());
  EXPECT_EQ(status(), _("status_showing_items", {{"title", "Liked videos"}, {"count", 4}, {"nav_count", 0}}));

  // Without a playlist id: the "liked" section; nothing new and no further page is said.
  frame->shown_view().library_collection_id.reset();
  frame->fetch_more_search_results_batch();
  settle();
  EXPECT_EQ(library->recorded().back().kind, "items");
  EXPECT_EQ(library->recorded().back().target, "liked");
  EXPECT_TRUE(said(_("search_no_more_results", {{"query", "Liked videos"}})));
  EXPECT_EQ(frame->next_page_token(), std::nullopt);

  // Signed out: no request, the error said and shown, the token kept, paging free again.
  signed_in = false;
  frame->set_next_page_token("L9");
  const std::size_t calls = library->recorded().size();
  frame->fetch_more_search_results_batch();
  settle();
  EXPECT_EQ(library->recorded().size(), calls);
  EXPECT_TRUE(said(_("library_status_error")));
  EXPECT_EQ(status(), _("library_status_error"));
  EXPECT_EQ(frame->next_page_token(), "L9");
  EXPECT_FALSE(frame->is_loading_more_batch());
}

TEST_F(SearchRunsTest, AWorkerThatThrowsStillFreesThePaging) {
  std::vector<std::string> reported;
  vt::set_uncaught_exception_handler(
      [&](const std::string& thread, std::exception_ptr) { reported.push_back(thread); });
  std::atomic<int> throws{0};
  library->on_page([&](const FakeLibraryService::Call&) -> vt::services::PageResult {
    if (throws++ == 0) throw std::runtime_error("library exploded");
    throw 42;  // not even a std::exception
  });
  show_liked({"v0", "v1"}, std::nullopt, "L2");
  player->playing = "v1";
  std::vector<bool> answers;
  ASSERT_TRUE(controller->request_more_for_player([&](bool loaded) { answers.push_back(loaded); }));
  settle();
  EXPECT_FALSE(frame->is_loading_more_batch());
  EXPECT_TRUE(said(_("library_status_error")));
  EXPECT_EQ(frame->next_page_token(), "L2");
  EXPECT_EQ(answers, std::vector<bool>{false});
  // Paging is free: the next near-end focus asks again, and a second failure ends the same way.
  frame->fetch_more_search_results_batch();
  settle();
  EXPECT_EQ(library->recorded().size(), 2u);
  EXPECT_FALSE(frame->is_loading_more_batch());
  EXPECT_EQ(reported, (std::vector<std::string>{"LibraryCollectionFetchMore", "LibraryCollectionFetchMore"}));
  vt::set_uncaught_exception_handler(nullptr);
}

TEST_F(SearchRunsTest, ThePlayerContinuationIsAnsweredOnceAndNeverLeftHanging) {
  answer("cats", std::nullopt, search_body({"c1", "c2"}, "CT2"));
  answer("cats", "CT2", search_body({"c3"}, "CT3"));
  answer("cats", "CT3", search_body({"c3"}, "CT4"));
  answer("cats", "CT4", search_body({"c4"}));
  answer("dogs", std::nullopt, search_body({"d1"}));
  search("cats");
  settle();
  player->playing = "c2";
  std::vector<std::pair<int, bool>> answers;
  const auto callback = [&answers](int which) {
    return [&answers, which](bool v) { answers.emplace_back(which, v); };
  };

  // New rows: true, posted after the page handler.
  ASSERT_TRUE(frame->request_more_results_for_player_next(callback(1)));
  EXPECT_TRUE(controller->player_request_waiting());
  EXPECT_FALSE(controller->request_more_for_player(callback(99)));  // a page is loading
  settle();
  EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, true}}));
  EXPECT_FALSE(controller->player_request_waiting());

  // Nothing new (the row is shown already): false.
  ASSERT_TRUE(controller->request_more_for_player(callback(2)));
  settle();
  EXPECT_EQ(answers.back(), (std::pair<int, bool>{2, false}));

  // Cancelled (Back): false at once, posted; the late page is dropped and answers nothing more.
  ASSERT_TRUE(controller->request_more_for_player(callback(3)));
  EXPECT_TRUE(frame->cancel_pending_requests());
  EXPECT_FALSE(frame->is_loading_more_batch());
  EXPECT_EQ(answers.size(), 2u);  // not inside the cancel
  settle();
  EXPECT_EQ(answers.back(), (std::pair<int, bool>{3, false}));
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_EQ(shown_ids().size(), 3u);

  // Replaced: the earlier continuation gets false, the later one its own answer.
  ASSERT_TRUE(controller->request_more_for_player(callback(4)));
  frame->set_loading_more_batch(false);  // freed by some other part of the window
  frame->set_next_page_token("CT4");
  ASSERT_TRUE(controller->request_more_for_player(callback(5)));
  settle();
  const std::vector<std::pair<int, bool>> replaced(answers.begin() + 3, answers.end());
  EXPECT_EQ(replaced, (std::vector<std::pair<int, bool>>{{4, false}, {5, true}}));

  // Dropped (a new search replaced the list): false, once.
  frame->set_next_page_token("CT4");
  ASSERT_TRUE(controller->request_more_for_player(callback(6)));
  ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
  search("dogs");
  settle();
  EXPECT_EQ(answers.back(), (std::pair<int, bool>{6, false}));
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](auto& a) { return a.first == 6; }), 1);
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"d1"});

  // Refused, with nothing kept and nothing ever called: no further page, the playing video not
  // in the list, a collection on show.
  const std::size_t total = answers.size();
  EXPECT_FALSE(controller->request_more_for_player(callback(7)));  // "dogs" has no next page
  frame->set_next_page_token("X");
  player->playing = "elsewhere";
  EXPECT_FALSE(controller->request_more_for_player(callback(8)));
  player->playing = "d1";
  frame->shown_view().view_state = "playlist_contents";
  EXPECT_FALSE(controller->request_more_for_player(callback(9)));
  // A request that cannot go out (signed out) is refused too, instead of waiting for ever.
  frame->shown_view().view_state = "search_results";
  signed_in = false;
  EXPECT_FALSE(controller->request_more_for_player(callback(10)));
  EXPECT_FALSE(controller->player_request_waiting());
  settle();
  EXPECT_EQ(answers.size(), total);
}

TEST_F(SearchRunsTest, EmptyBoxSignedOutAndTypedLinks) {
  std::vector<std::string> dialogs;
  std::vector<long> styles;
  int reply = wxID_OK;
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    dialogs.push_back(vt::from_wx(dialog.GetTitle()));
    const auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
    styles.push_back(box != nullptr ? box->GetMessageDialogStyle() : 0);
    return reply;
  });
  search("   ");
  EXPECT_EQ(dialogs, std::vector<std::string>{_("btn_search")});
  // Both boxes tell, they do not warn: the information icon.
  EXPECT_NE(styles.back() & wxICON_INFORMATION, 0);
  EXPECT_TRUE(controls_enabled());
  EXPECT_TRUE(data->searches.empty());

  signed_in = false;
  search("cats");
  settle();  // the worker finds no sign-in either
  EXPECT_EQ(dialogs.back(), _("login_required"));
  EXPECT_NE(styles.back() & wxICON_INFORMATION, 0);
  // The box alone says it: a screen reader reads its title as it opens.
  EXPECT_FALSE(said(_("login_required")));
  EXPECT_EQ(static_cast<wxNotebook*>(frame->notebook())->GetCurrentPage(), frame->page("settings"));
  EXPECT_TRUE(data->searches.empty());
  EXPECT_TRUE(frame->navigation_history().empty());
  signed_in = true;

  // A typed video link: open, open as audio, or search for it.
  const std::string link = "https://www.youtube.com/watch?v=abcdefghijk&feature=share";
  const auto intent = vt::app::detect_search_link(link);
  ASSERT_TRUE(intent);
  const std::string target = vt::app::direct_link_target(*intent);
  frame->search_ctrl()->ChangeValue(vt::to_wx(link));
  reply = wxID_YES;
  controller->start_search(true, true);
  reply = wxID_NO;
  controller->start_search(true, true);
  EXPECT_EQ(actions->calls,
            (std::vector<std::string>{"launch " + target + " url video", "launch " + target + " url audio"}));
  EXPECT_TRUE(data->searches.empty());
  EXPECT_TRUE(frame->navigation_history().empty());

  reply = wxID_APPLY;
  controller->start_search(true, true);
  EXPECT_EQ(frame->search_type_choice()->GetSelection(), 4);
  EXPECT_EQ(vt::from_wx(frame->search_ctrl()->GetValue()), intent->normalized_url);
  EXPECT_EQ(data->searches, std::vector<std::string>{intent->normalized_url + " auto"});
  settle();

  // A playlist link opened as a collection.
  frame->search_ctrl()->ChangeValue("https://www.youtube.com/playlist?list=PLabc123");
  reply = wxID_YES;
  controller->start_search(true, true);
  EXPECT_EQ(actions->calls.back().rfind("collection ", 0), 0u);
  EXPECT_NE(actions->calls.back().find(" playlist " + _("type_playlist")), std::string::npos);
}

// A channel link that names its channel (a /c/ or /user/ name, a handle): Open channel hands
// the collection the link by its name's own path, called by that name until it loads; Show
// search results searches that link, keeps it in the box and the history without the share
// parameters it was pasted with, and lists the channel the name resolves to, with the channel's
// whole address. A /user/ name is asked for by its user name first, also one that would pass for
// a channel id; the others by their handle first.
TEST_F(SearchRunsTest, ANamedChannelLinkIsOpenedAndSearchedByItsName) {
  int reply = wxID_YES;
  vt::ScopedModalAnswerer answerer([&](wxDialog&) { return reply; });
  static constexpr const char* channel_id = "UCnamedChannel000000000a";
  api->on("channels", [](const ApiReadRequest& request) {
    Record channel{{"kind", "youtube#channel"}, {"id", channel_id}};
    if (request.parameter("id") != nullptr) channel["snippet"] = FakeReadService::snippet("Named Channel");
    return ApiReadResult::success(FakeReadService::list_response("channels", Record::array({channel})));
  });
  const struct {
    std::string pasted;
    std::string stored;
    std::string name;
    const char* first_lookup;
  } cases[] = {
      {"https://www.youtube.com/c/NamedOne", "https://www.youtube.com/c/NamedOne", "NamedOne", "forHandle"},
      {"https://youtube.com/user/NamedOne?si=x", "https://www.youtube.com/user/NamedOne", "NamedOne",
       "forUsername"},
      {"m.youtube.com/user/UCBerkeley/videos#about", "https://www.youtube.com/user/UCBerkeley", "UCBerkeley",
       "forUsername"},
      {"https://www.youtube.com/@mapleriver?si=y", "https://www.youtube.com/@mapleriver", "mapleriver",
       "forHandle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    frame->search_ctrl()->ChangeValue(vt::to_wx(" " + c.pasted + " "));
    reply = wxID_YES;
    controller->start_search(true, true);
    EXPECT_EQ(actions->calls.back(), "collection " + c.stored + " channel " + c.name);

    reply = wxID_APPLY;
    data->searches.clear();
    const std::size_t asked_before = api->requests_for("channels").size();
    controller->start_search(true, true);
    EXPECT_EQ(vt::from_wx(frame->search_ctrl()->GetValue()), c.stored);
    EXPECT_EQ(data->searches, std::vector<std::string>{c.stored + " auto"});
    settle();
    settle();
    ASSERT_EQ(shown_ids(), std::vector<std::string>{channel_id});
    const Record& row = frame->results_list()->media_items()[0];
    EXPECT_EQ(row.value("title", ""), "Named Channel");
    EXPECT_EQ(row.value("url", ""), std::string("https://www.youtube.com/channel/") + channel_id);
    const auto lookups = api->requests_for("channels");
    ASSERT_GT(lookups.size(), asked_before);
    ASSERT_NE(lookups[asked_before].parameter(c.first_lookup), nullptr);
    EXPECT_EQ(*lookups[asked_before].parameter(c.first_lookup), c.name);
    EXPECT_FALSE(said(_("channel_not_found")));
    EXPECT_FALSE(said(_("link_not_recognized")));
  }
}

TEST_F(SearchRunsTest, ASearchTypedWhileTheSignInIsPreparedRunsOnceWhenItIsReady) {
  std::vector<std::string> dialogs;
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    dialogs.push_back(vt::from_wx(dialog.GetTitle()));
    return wxID_OK;
  });
  answer("cats", std::nullopt, search_body({"c1", "c2"}));
  start_preparing();
  search("cats");
  run_posted();
  // Waiting: nothing asked of the user, nothing sent, nothing recorded.
  EXPECT_TRUE(dialogs.empty());
  EXPECT_FALSE(said(_("login_required")));
  EXPECT_FALSE(on_settings_page());
  EXPECT_EQ(search_requests(), 0u);
  EXPECT_TRUE(data->searches.empty());
  EXPECT_EQ(status(), _("search_waiting_for_sign_in"));
  EXPECT_TRUE(controls_enabled());  // a newer search can still be typed

  finish_preparing(true);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_FALSE(said(_("login_required")));
  EXPECT_EQ(times_said(_("searching_for", {{"query", "cats"}})), 1);
  EXPECT_EQ(searched_queries(), std::vector<std::string>{"cats"});
  EXPECT_EQ(data->searches, std::vector<std::string>{"cats videos"});
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(frame->navigation_history().size(), 1u);
  EXPECT_TRUE(controls_enabled());
}

TEST_F(SearchRunsTest, APreparationEndingWithoutAServiceTakesTheSignedOutPathOnce) {
  std::vector<std::string> dialogs;
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    dialogs.push_back(vt::from_wx(dialog.GetTitle()));
    return wxID_OK;
  });
  start_preparing();
  search("cats");
  EXPECT_TRUE(dialogs.empty());
  finish_preparing(false);
  EXPECT_EQ(dialogs, std::vector<std::string>{_("login_required")});
  EXPECT_FALSE(said(_("login_required")));
  EXPECT_TRUE(on_settings_page());
  EXPECT_EQ(search_requests(), 0u);
  EXPECT_TRUE(data->searches.empty());
  EXPECT_TRUE(frame->navigation_history().empty());
}

TEST_F(SearchRunsTest, ANewerSearchOrBackReplacesAWaitingOne) {
  vt::ScopedModalAnswerer answerer([](wxDialog&) { return wxID_OK; });
  answer("cats", std::nullopt, search_body({"c1"}));
  answer("dogs", std::nullopt, search_body({"d1"}));
  answer("owls", std::nullopt, search_body({"o1"}));

  // Both wait; only the newer one runs.
  start_preparing();
  search("cats");
  search("dogs");
  finish_preparing(true);
  EXPECT_EQ(searched_queries(), std::vector<std::string>{"dogs"});
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"d1"});

  // The newer one runs at once (the service came meanwhile); the older one never runs after it.
  start_preparing();
  search("cats");
  signed_in = true;
  search("owls");
  finish_preparing(true);
  EXPECT_EQ(searched_queries(), (std::vector<std::string>{"dogs", "owls"}));
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"o1"});

  // Back while it waits drops it.
  start_preparing();
  search("cats");
  EXPECT_TRUE(frame->cancel_pending_requests());
  finish_preparing(true);
  EXPECT_EQ(searched_queries(), (std::vector<std::string>{"dogs", "owls"}));
  EXPECT_EQ(data->searches, (std::vector<std::string>{"dogs videos", "owls videos"}));
  EXPECT_FALSE(said(_("login_required")));
}

TEST_F(SearchRunsTest, ARestoredListPagedWhileTheSignInIsPreparedAsksAgainWhenReady) {
  answer("cats", std::nullopt, search_body({"c1", "c2"}, "CT2"));
  answer("cats", "CT2", search_body({"c3"}));
  search("cats");
  settle();
  start_preparing();
  frame->fetch_more_search_results_batch();
  player->playing = "c2";
  EXPECT_FALSE(
      controller->request_more_for_player([](bool) { ADD_FAILURE() << "declined, never answered"; }));
  run_posted();
  EXPECT_EQ(search_requests(), 1u);
  EXPECT_FALSE(said(_("login_required")));
  EXPECT_FALSE(frame->is_loading_more_batch());

  finish_preparing(true);
  EXPECT_EQ(search_requests(), 2u);  // the list's request alone is sent again, once
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2", "c3"}));

  // Without a service at the end, the list's request says why nothing came.
  frame->set_next_page_token("CT2");
  start_preparing();
  frame->fetch_more_search_results_batch();
  finish_preparing(false);
  EXPECT_EQ(times_said(_("login_required")), 1);
  EXPECT_EQ(search_requests(), 2u);
}

}  // namespace
