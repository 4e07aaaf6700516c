// SPDX-License-Identifier: MIT
// Actions of the real main window on the account while the account withdraws the sign-in: the
// action's request answers 401 and the refresh that follows is refused for good. The real auth
// manager ends the sign-in and says so; what the window says goes to the same speech log, where
// the expired sign-in is heard exactly once and the action adds no failure of its own. Real
// playlist and rating controllers and Library page over the loopback Data API (HTTPS, test CA).
#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

#include "app/library/playlist_controller.h"
#include "app/library/rating_controller.h"
#include "app/main_frame.h"
#include "app/wiring/application_ports.h"
#include "base/strings.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/auth_test_support.h"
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
using vt::test::FakeVideo;

constexpr const char* FIRST_SONG = "otterSong01";
constexpr const char* SECOND_SONG = "otterSong02";
constexpr const char* PLAYLIST_TITLE = "Night drive";

class WithdrawnSignInActionsTest : public vt::test::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    for (const char* id : {FIRST_SONG, SECOND_SONG})
      account_.add_video(FakeVideo(id, std::string("Song ") + id));
    playlist_ = account_.add_playlist("Road trip");
    entry_ = account_.add_to_playlist(playlist_, FIRST_SONG);
    tokens_.refuse("invalid_grant", "Token has been expired or revoked.");

    vt::services::SearcherOptions options;
    options.dispatcher = gui_;
    options.auth = [this]() -> std::shared_ptr<const vt::services::ApiReadService> { return session(); };
    searcher_ = vt::services::YoutubeSearcher::create([this](const std::string& text) { say(text); }, nullptr,
                                                      std::move(options));
    vt::app::PlaylistDialogs dialogs;
    dialogs.pick = [this](wxWindow*, const std::vector<Record>&) {
      return vt::app::PickerAnswer{pick_, Record{{"id", playlist_}, {"title", "Road trip"}}};
    };
    dialogs.prompt = [](wxWindow*, const std::string&, const std::string&) {
      return std::optional<std::string>(PLAYLIST_TITLE);
    };
    dialogs.confirm_delete = [](wxWindow*, const std::string&, const std::string&) { return wxID_YES; };
    dialogs.ask_remove = dialogs.confirm_delete;
    playlists_ =
        std::make_shared<vt::app::PlaylistController>([this] { return session(); }, gui_, std::move(dialogs));
    ratings_ = std::make_shared<vt::app::VideoRatingController>(
        std::make_shared<vt::app::ApiRatingRequests>([this] { return session(); }), gui_);
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { say(text); };
    services.searcher = searcher_;
    services.playlists = playlists_;
    services.ratings = ratings_;
    services.dispatcher = gui_;
    frame_ = new vt::app::MainFrame(services);
    playlists_window_->attach(frame_);
    playlists_->attach(playlists_window_);
    ratings_window_->attach(frame_);
    ratings_->attach(ratings_window_);
  }
  void TearDown() override {
    settle();
    if (frame_ != nullptr && !frame_->is_closing()) frame_->Destroy();
    vt::test::run_event_loop_for(10ms);
    AuthTest::TearDown();
  }

  /// The manager's service, as the program's actions ask it.
  std::shared_ptr<vt::services::YoutubeApiService> session() {
    std::shared_ptr<vt::services::YouTubeAuthManager> manager;
    {
      std::lock_guard lock(mutex_);
      manager = manager_;
    }
    return manager ? manager->get_authenticated_service() : nullptr;
  }
  /// A fresh sign-in with a valid access token and its service built, speaking to the log; or,
  /// `token_expired`, one kept whose access token has run out (an hour without a request).
  void sign_in(bool token_expired = false) {
    std::shared_ptr<vt::services::YouTubeAuthManager> previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(manager_, nullptr);
    }
    if (previous) previous->shutdown();
    vt::services::YouTubeAuthManager::reset_instance_for_testing();
    save_token(token_expired ? -60s : 1h);
    auto manager = vt::services::YouTubeAuthManager::get_instance(
        [this](const std::string& text) { say(text); }, [](const std::string&) {}, options());
    if (!token_expired) {
      std::thread([manager] { (void)manager->get_authenticated_service(); }).join();
      ASSERT_TRUE(manager->is_logged_in());
    }
    std::lock_guard lock(mutex_);
    manager_ = manager;
  }
  /// The account withdraws the sign-in at the next `method` request of `resource`.
  void withdraw_at(const std::string& method, const std::string& resource) {
    account_.fail(method, resource, static_cast<int>(api_.requests_to(method, resource).size()) + 1,
                  vt::test::auth_error());
  }
  void say(const std::string& text) {
    std::lock_guard lock(mutex_);
    spoken_.push_back(text);
  }
  std::vector<std::string> heard() {
    std::lock_guard lock(mutex_);
    return spoken_;
  }
  long times_heard(const std::string& text) {
    const std::vector<std::string> lines = heard();
    return std::count(lines.begin(), lines.end(), text);
  }
  /// Runs workers and what they post until nothing is left.
  void settle() {
    for (int round = 0; round < 20; ++round) {
      ASSERT_TRUE(vt::wait_for_spawned_threads(30s));
      if (gui_->run_pending() == 0 && vt::running_spawned_thread_names().empty()) return;
    }
  }

  vt::test::FakeYoutubeAccount& account_ = api_.serve_account();
  std::string playlist_;
  std::string entry_;
  int pick_ = wxID_OK;
  std::shared_ptr<vt::services::YoutubeSearcher> searcher_;
  std::shared_ptr<vt::app::PlaylistController> playlists_;
  std::shared_ptr<vt::app::VideoRatingController> ratings_;
  std::shared_ptr<vt::app::MainWindowPlaylists> playlists_window_ =
      std::make_shared<vt::app::MainWindowPlaylists>(nullptr);
  std::shared_ptr<vt::app::MainWindowRatings> ratings_window_ =
      std::make_shared<vt::app::MainWindowRatings>();
  vt::app::MainFrame* frame_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> spoken_;
  /// The Library page's title prompt answers with the new playlist's name.
  vt::ScopedModalAnswerer answerer_{[](wxDialog& dialog) {
    if (auto* entry = dynamic_cast<vt::ui::LocalizedTextEntryDialog*>(&dialog)) {
      entry->text_ctrl->ChangeValue(vt::to_wx(PLAYLIST_TITLE));
      return static_cast<int>(wxID_OK);
    }
    return static_cast<int>(wxID_YES);
  }};
};

TEST_F(WithdrawnSignInActionsTest, EachActionLeavesTheEndedSignInToBeSaidOnce) {
  const Record song{{"type", "video"}, {"id", FIRST_SONG}, {"title", "Song"}};
  const Record new_song{{"type", "video"}, {"id", SECOND_SONG}, {"title", "New song"}};
  struct Case {
    std::string what;
    std::string method;
    std::string resource;
    std::function<void()> act;
    std::vector<std::string> also_said;  ///< what the action says of its own outcome, besides progress
  };
  const std::vector<Case> cases = {
      {"Like a video", "GET", "videos/getRating", [&] { ratings_->rate(song, "like"); }, {}},
      {"Add to playlist, its playlists", "GET", "playlists", [&] { playlists_->add_video(new_song); }, {}},
      {"Add to playlist, the video", "POST", "playlistItems", [&] { playlists_->add_video(new_song); }, {}},
      {"Add to a new playlist, the video",
       "POST",
       "playlistItems",
       [&] {
         pick_ = wxID_ADD;
         playlists_->add_video(new_song);
       },
       // The playlist was made: that is said, without a reason the auth manager gave already.
       {vt::trim_ascii(_("playlist_created_add_failed", {{"playlist", PLAYLIST_TITLE}, {"error", ""}}))}},
      {"Delete a playlist",
       "DELETE",
       "playlists",
       [&] {
         playlists_->delete_playlist(
             {{"type", "playlist"}, {"id", playlist_}, {"title", "Road trip"}, {"library_owned", true}},
             nullptr);
       },
       {}},
      {"Remove a video from its playlist",
       "DELETE",
       "playlistItems",
       [&] {
         playlists_->remove_video({{"type", "video"},
                                   {"id", FIRST_SONG},
                                   {"title", "Song"},
                                   {"playlist_item_id", entry_},
                                   {"source_collection_id", playlist_},
                                   {"source_collection_type", "playlist"},
                                   {"source_collection_title", "Road trip"},
                                   {"source_collection_owned", true}},
                                  nullptr);
       },
       {}},
      {"Create a playlist on the Library page",
       "POST",
       "playlists",
       [&] {
         frame_->focus_tab("library");
         settle();
         frame_->library_panel()->create_or_add();
       },
       {}},
  };
  const std::string expired = _("auth_sign_in_expired");
  const std::vector<std::string> failures = {_("interaction_failed"),      _("interaction_failed_forbidden"),
                                             _("playlist_login_required"), _("interaction_login_required"),
                                             _("library_status_error"),    _("login_required"),
                                             _("search_failed_unexpected")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(sign_in());
    pick_ = wxID_OK;
    {
      std::lock_guard lock(mutex_);
      spoken_.clear();
    }
    withdraw_at(c.method, c.resource);
    const std::size_t requests = api_.requests_to(c.method, c.resource).size();
    c.act();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(api_.requests_to(c.method, c.resource).size(), requests + 1) << "the action met the refusal";
    EXPECT_FALSE(manager_->is_logged_in()) << "the sign-in ended";
    EXPECT_EQ(times_heard(expired), 1) << ::testing::PrintToString(heard());
    for (const std::string& failure : failures) EXPECT_EQ(times_heard(failure), 0) << failure;
    for (const std::string& own : c.also_said) EXPECT_EQ(times_heard(own), 1) << own;
  }
  if (vt::ui::LibraryPanel* library = frame_->library_panel()) {
    // The page's own line shows what was said; the speech had it once, from the auth manager.
    EXPECT_EQ(vt::from_wx(library->status_label()->GetLabel()), expired);
  } else {
    ADD_FAILURE() << "the Library page was never built";
  }
}

// Reads of the real main window that meet the withdrawn sign-in first: opening a playlist or a
// channel, a Library section, Liked videos, a video's channel. The refusal comes either on the
// read (the API answers 401 and the refresh that follows is refused) or, after an hour without a
// request, on the refresh the read waits for. Each page hears the auth manager's sentence once
// and nothing else of its own (its progress line only), and shows that sentence.
TEST_F(WithdrawnSignInActionsTest, EachReadLeavesTheEndedSignInToBeSaidOnceAndShowsIt) {
  constexpr const char* CHANNEL_ID = "UCotterChannel00000001";
  account_.add_channel(vt::test::FakeChannel(CHANNEL_ID, "Otter channel"));
  const std::string expired = _("auth_sign_in_expired");
  const auto status_bar = [&] { return vt::from_wx(frame_->GetStatusBar()->GetStatusText(0)); };
  const auto library_line = [&] {
    vt::ui::LibraryPanel* library = frame_->library_panel();
    return library != nullptr ? vt::from_wx(library->status_label()->GetLabel()) : std::string();
  };
  struct Case {
    std::string what;
    std::string resource;  ///< the GET that meets the refusal
    std::function<void()> read;
    std::vector<std::string> progress;   ///< what the read says as it starts
    bool waits_first;                    ///< the read waits for the sign-in before it starts
    std::function<std::string()> shown;  ///< the line that shows the outcome
  };
  const std::vector<Case> cases = {
      {"A Library section",
       "playlists",
       [&] {
         if (vt::ui::LibraryPanel* library = frame_->library_panel()) {
           library->reload_section("playlists");
         } else {
           frame_->focus_tab("library");  // the page is built and loads its first section
         }
       },
       {},
       false,
       library_line},
      {"Open a playlist",
       "playlistItems",
       [&] {
         frame_->services().collections->open_collection(Record{
             {"type", "playlist"}, {"id", playlist_}, {"title", "Road trip"}, {"library_owned", true}});
       },
       {_("fetching_collection", {{"type", "playlist"}, {"title", "Road trip"}})},
       true,
       status_bar},
      {"Open a channel",
       "channels",
       [&] {
         frame_->services().collections->open_collection(
             Record{{"type", "channel"}, {"id", CHANNEL_ID}, {"title", "Otter channel"}});
       },
       {_("fetching_collection", {{"type", "channel"}, {"title", "Otter channel"}})},
       true,
       status_bar},
      {"Liked videos",
       "videos",
       [&] { frame_->services().collections->fetch_liked(_("library_liked_playlist_title"), std::nullopt); },
       {_("library_status_loading")},
       false,
       status_bar},
      {"A search",
       "search",
       [&] {
         frame_->search_ctrl()->ChangeValue("otters");
         frame_->start_new_search();
       },
       {_("searching_for", {{"query", "otters"}})},
       true,
       status_bar},
      {"Go to a video's channel",
       "videos",
       [&] {
         frame_->services().collections->go_to_channel(
             Record{{"type", "video"}, {"id", FIRST_SONG}, {"title", "Song"}});
       },
       {_("fetching_item_channel", {{"title", "Song"}})},
       true,
       status_bar},
  };
  struct Refusal {
    const char* error;
    int status;
  };
  for (const Refusal refusal : {Refusal{"invalid_grant", 400}, Refusal{"invalid_client", 401}}) {
    tokens_.refuse(refusal.error, "The sign-in was withdrawn.", refusal.status);
    for (const bool token_expired : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what +
                     (token_expired ? ", met by the refresh of an expired token" : ", met by a 401") + ", " +
                     refusal.error);
        ASSERT_NO_FATAL_FAILURE(sign_in(token_expired));
        ASSERT_NO_FATAL_FAILURE(settle());
        {
          std::lock_guard lock(mutex_);
          spoken_.clear();
        }
        withdraw_at("GET", c.resource);
        const std::size_t requests = api_.requests_to("GET", c.resource).size();
        c.read();
        ASSERT_NO_FATAL_FAILURE(settle());
        if (!token_expired)
          EXPECT_GT(api_.requests_to("GET", c.resource).size(), requests) << "met on the read";
        EXPECT_FALSE(manager_->is_logged_in()) << "the sign-in ended";
        EXPECT_EQ(manager_->credentials(), nullptr);
        std::vector<std::string> expected =
            token_expired && c.waits_first ? std::vector<std::string>{} : c.progress;
        expected.push_back(expired);
        EXPECT_EQ(heard(), expected);
        // What waited for the sign-in before it began leaves the auth manager's own line to show it.
        if (!token_expired || !c.waits_first) EXPECT_EQ(c.shown(), expired);
        // Signed out now, the next read says so as any signed-out action does: once, its own way.
        if (c.what == "Open a playlist") {
          {
            std::lock_guard lock(mutex_);
            spoken_.clear();
          }
          c.read();
          ASSERT_NO_FATAL_FAILURE(settle());
          EXPECT_EQ(heard(), std::vector<std::string>{_("login_required")});
        }
      }
    }
  }
}

}  // namespace
