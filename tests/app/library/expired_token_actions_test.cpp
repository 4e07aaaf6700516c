// SPDX-License-Identifier: MIT
// Every action of the real main window that needs the account, while the held access token has
// expired: the session answers as the auth manager then does (none on the GUI thread, which
// never waits for the network; the service on a worker once the token is refreshed). Each
// action waits for the refresh and goes on, never telling a signed-in user to sign in; without
// any sign-in each takes its signed-out road once. Real searcher, collection, search, Library,
// playlist, rating and favourite controllers over the loopback Data API and the account it
// serves; posted calls wait in a queue until the test runs them.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "app/library/favorite_controller.h"
#include "app/library/playlist_controller.h"
#include "app/library/rating_controller.h"
#include "app/main_frame.h"
#include "app/wiring/application_ports.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "persistence/persistence_test_support.h"
#include "services/library_test_support.h"
#include "services/youtube/search.h"
#include "support/gui_support.h"
#include "ui/dialogs/text_entry.h"
#include "ui/panels/library_panel.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::app::MainFrame;
using vt::test::FakeVideo;

constexpr const char* OWNER = "UCvideoOwner00000000000a";
constexpr const char* SONG = "otterSong01";
constexpr const char* NEW_SONG = "otterSong02";
constexpr const char* NEW_PLAYLIST = "Night drive";

class ExpiredTokenActionsTest : public vt::test::LibraryApiTest {
 protected:
  void SetUp() override {
    LibraryApiTest::SetUp();
    held = service();
    account_.add_channel(vt::test::FakeChannel(OWNER, "Video Owner"));
    for (const char* id : {SONG, NEW_SONG}) {
      FakeVideo video(id, std::string("Song ") + id);
      video.channel_id = OWNER;
      account_.add_video(video);
    }
    playlist = account_.add_playlist("Road trip");
    (void)account_.add_to_playlist(playlist, SONG);

    vt::services::SearcherOptions options;
    options.dispatcher = dispatcher;
    options.auth = [this]() -> std::shared_ptr<const vt::services::ApiReadService> { return session(); };
    searcher = vt::services::YoutubeSearcher::create([this](const std::string& text) { say(text); }, nullptr,
                                                     std::move(options));
    vt::app::PlaylistDialogs dialogs;
    dialogs.pick = [this](wxWindow*, const std::vector<Record>&) {
      return vt::app::PickerAnswer{wxID_OK, Record{{"id", playlist}, {"title", "Road trip"}}};
    };
    playlists = std::make_shared<vt::app::PlaylistController>([this] { return session(); }, dispatcher,
                                                              std::move(dialogs));
    ratings = std::make_shared<vt::app::VideoRatingController>(
        std::make_shared<vt::app::ApiRatingRequests>([this] { return session(); }), dispatcher);
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { say(text); };
    services.searcher = searcher;
    services.playlists = playlists;
    services.ratings = ratings;
    services.dispatcher = dispatcher;
    frame = new MainFrame(services);
    playlists_window->attach(frame);
    playlists->attach(playlists_window);
    ratings_window->attach(frame);
    ratings->attach(ratings_window);
  }
  void TearDown() override {
    settle();
    if (frame != nullptr && !frame->is_closing()) frame->Destroy();
    vt::test::run_event_loop_for(10ms);
    LibraryApiTest::TearDown();
  }

  /// What the auth manager answers while the held access token has expired: none on the GUI
  /// thread, the service on a worker (after the refresh); none anywhere without a sign-in.
  std::shared_ptr<const vt::services::YoutubeApiService> session() {
    if (!signed_in) return nullptr;
    return vt::is_main_thread() ? nullptr : held;
  }

  void say(const std::string& text) {
    std::lock_guard lock(mutex);
    spoken.push_back(text);
  }
  long times_said(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::count(spoken.begin(), spoken.end(), text);
  }
  /// What was said, a line each, for a failure's message.
  std::string heard() {
    std::lock_guard lock(mutex);
    std::string out;
    for (const std::string& line : spoken) out += line + "\n";
    return out;
  }
  /// Runs workers and what they post until nothing is left (a wait for the sign-in posts a
  /// step that starts the request's own worker).
  void settle() {
    for (int round = 0; round < 20; ++round) {
      ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
      if (dispatcher->run_pending() == 0 && vt::running_spawned_thread_names().empty()) return;
    }
  }
  /// The view a search left, with nothing opened from it.
  void show_search_rows() {
    frame->focus_tab("search");
    vt::ui::ShownView& view = frame->shown_view();
    view.view_state = "search_results";
    view.display_title = "Results for otters";
    view.collection_context.reset();
    frame->set_media_items({Record{{"type", "video"}, {"id", SONG}, {"title", "Song"}}});
  }
  std::string opened_id() const {
    const auto& context = frame->shown_view().collection_context;
    return context ? context->value("id", "") : "";
  }
  wxWindow* current_page() const { return static_cast<wxNotebook*>(frame->notebook())->GetCurrentPage(); }
  /// Types a link into the search box and answers Open.
  void open_pasted_link(const std::string& link) {
    frame->search_ctrl()->ChangeValue(vt::to_wx(link));
    frame->services().search->start_search(true, true);
  }
  /// Shows the Library page and waits until its playlists are listed.
  void show_library() {
    frame->focus_tab("library");
    settle();
  }

  struct Case {
    std::string what;
    std::function<void()> act;
    std::function<bool()> done;
    std::string signed_out_says;
  };
  std::vector<Case> cases() {
    const std::string playlist_link = "https://www.youtube.com/playlist?list=" + playlist;
    return {
        {"Enter on a playlist row",
         [this] {
           frame->services().collections->open_collection(
               {{"type", "playlist"}, {"id", playlist}, {"title", "Road trip"}});
         },
         [this] { return frame->shown_view().view_state == "playlist_contents" && opened_id() == playlist; },
         _("login_required")},
        {"Enter on a channel row",
         [this] {
           frame->services().collections->open_collection(
               {{"type", "channel"}, {"id", OWNER}, {"title", "Video Owner"}});
         },
         [this] { return frame->shown_view().view_state == "channel_contents" && opened_id() == OWNER; },
         _("login_required")},
        {"Open on a pasted playlist link", [this, playlist_link] { open_pasted_link(playlist_link); },
         [this] { return frame->shown_view().view_state == "playlist_contents" && opened_id() == playlist; },
         _("login_required")},
        {"Go to channel",
         [this] {
           frame->services().collections->go_to_channel(
               {{"type", "video"}, {"id", SONG}, {"title", "Song"}, {"channel_id", OWNER}});
         },
         [this] { return frame->shown_view().view_state == "channel_contents" && opened_id() == OWNER; },
         _("login_required")},
        {"Create playlist on the Library page",
         [this] {
           show_library();
           frame->library_panel()->create_or_add();
         },
         [this] {
           const auto ids = account_.playlist_ids();
           return std::any_of(ids.begin(), ids.end(), [this](const std::string& id) {
             return account_.playlist_title(id) == std::optional<std::string>(NEW_PLAYLIST);
           });
         },
         _("playlist_login_required")},
        {"Add to playlist",
         [this] {
           playlists->add_video({{"type", "video"}, {"id", NEW_SONG}, {"title", "New song"}});
         },
         [this] {
           const auto videos = account_.playlist_videos(playlist).value_or(std::vector<std::string>{});
           return std::find(videos.begin(), videos.end(), NEW_SONG) != videos.end();
         },
         _("playlist_login_required")},
        {"Like a video",
         [this] {
           ratings->rate({{"type", "video"}, {"id", SONG}, {"title", "Song"}}, "like");
         },
         [this] { return account_.rating(SONG) == "like"; }, _("interaction_login_required")},
    };
  }

  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<const vt::services::YoutubeApiService> held;
  std::atomic<bool> signed_in{true};
  std::string playlist;
  std::shared_ptr<vt::services::YoutubeSearcher> searcher;
  std::shared_ptr<vt::app::PlaylistController> playlists;
  std::shared_ptr<vt::app::VideoRatingController> ratings;
  std::shared_ptr<vt::app::MainWindowPlaylists> playlists_window =
      std::make_shared<vt::app::MainWindowPlaylists>(nullptr);
  std::shared_ptr<vt::app::MainWindowRatings> ratings_window = std::make_shared<vt::app::MainWindowRatings>();
  MainFrame* frame = nullptr;
  std::mutex mutex;
  std::vector<std::string> spoken;
  /// The questions the actions ask: the pasted link's is answered Open, the new playlist's
  /// title prompt with its name.
  vt::ScopedModalAnswerer answerer{[](wxDialog& dialog) {
    if (auto* entry = dynamic_cast<vt::ui::LocalizedTextEntryDialog*>(&dialog)) {
      entry->text_ctrl->ChangeValue(vt::to_wx(NEW_PLAYLIST));
      return static_cast<int>(wxID_OK);
    }
    return static_cast<int>(wxID_YES);
  }};
};

TEST_F(ExpiredTokenActionsTest, EachActionWaitsForTheRefreshAndNeverAsksASignedInUserToSignIn) {
  const std::vector<std::string> sign_in_messages = {
      _("login_required"), _("cannot_fetch_collection", {{"type", "playlist"}}),
      _("cannot_fetch_collection", {{"type", "channel"}}), _("playlist_login_required"),
      _("interaction_login_required")};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    show_search_rows();
    c.act();
    settle();
    EXPECT_TRUE(c.done()) << heard();
    for (const std::string& message : sign_in_messages) EXPECT_EQ(times_said(message), 0) << message;
    EXPECT_NE(current_page(), frame->page("settings"));
  }
  EXPECT_FALSE(api_.requests().empty());
}

TEST_F(ExpiredTokenActionsTest, WithoutAnySignInEachActionTakesItsSignedOutRoadOnce) {
  signed_in = false;
  const std::size_t playlists_before = account_.playlist_ids().size();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    show_search_rows();
    {
      std::lock_guard lock(mutex);
      spoken.clear();
    }
    const std::size_t requests = api_.requests().size();
    c.act();
    settle();
    EXPECT_FALSE(c.done());
    EXPECT_EQ(times_said(c.signed_out_says), 1) << heard();
    EXPECT_EQ(api_.requests().size(), requests) << "nothing is asked of YouTube";
  }
  EXPECT_EQ(account_.playlist_ids().size(), playlists_before);
}

// The favourites' repair of a missing channel waits for the refresh as the actions do, and looks
// the channel up once it is done; without any sign-in it asks YouTube nothing and can start
// again later.
TEST_F(ExpiredTokenActionsTest, TheFavouritesChannelRepairWaitsForTheRefresh) {
  vt::test::DatabaseFixture db;
  const std::shared_ptr<vt::persistence::DataManager> data{db.data.get(),
                                                           [](vt::persistence::DataManager*) {}};
  ASSERT_TRUE(data->add_favorite({{"id", SONG}, {"title", "Song"}}));
  auto window = std::make_shared<vt::app::MainWindowFavorites>();
  window->attach(frame);
  auto favorites = std::make_shared<vt::app::FavoriteController>(
      data, std::make_shared<vt::app::SearcherFavoriteLookups>(searcher, nullptr), dispatcher);
  favorites->attach(window);
  const auto stored_channel = [&] {
    const std::vector<Record> stored = data->get_all_favorites();
    return stored.empty() ? std::string("none stored") : vt::get_string(stored.front(), "channel_id");
  };
  // The database keeps a thread of its own: the wait is for the repair, not for every thread.
  const auto repair_ends = [&] {
    for (int i = 0; i < 4000 && (dispatcher->run_pending() > 0 || favorites->repair_in_progress()); ++i)
      std::this_thread::sleep_for(5ms);
    return !favorites->repair_in_progress();
  };
  for (const bool signed_in_now : {false, true}) {
    SCOPED_TRACE(signed_in_now ? "signed in, the token refreshing" : "signed out");
    signed_in = signed_in_now;
    const std::size_t requests = api_.requests().size();
    (void)favorites->repair_missing_channel_ids(data->get_all_favorites());
    ASSERT_TRUE(repair_ends());
    EXPECT_EQ(stored_channel(), signed_in_now ? OWNER : "");
    EXPECT_EQ(api_.requests().size() > requests, signed_in_now);
  }
  EXPECT_EQ(frame->subscription_cache().item_channel("video:" + std::string(SONG)), OWNER);
}

}  // namespace
