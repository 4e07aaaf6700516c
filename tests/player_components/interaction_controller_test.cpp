// SPDX-License-Identifier: MIT
// The player's interactions over a headless player with real dialogs: the tracked modeless
// dialogs (opened once, raised on a repeat, emptied and destroyed by their own close, a late
// close of a replaced dialog leaving its successor, the player's close destroying both), the
// refusals of the comments and the playlist hand-over, the information lookup with its stale
// answers dropped (older generation, other video, other source, closed player), and rating
// from the player against the loopback Data API: read before write, the cache, the one-at-a-
// time rule and the failure texts.
#include "player_components/interaction_controller.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "base/threads.h"
#include "core/translations.h"
#include "headless_player.h"
#include "player_components/bookmark_controller.h"
#include "player_components/player_debug.h"
#include "services/api_test_support.h"
#include "support/fake_youtube_account.h"
#include "support/gui_support.h"
#include "support/player_main_window.h"
#include "utils/youtube_errors.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::player::PlayerInteractionController;
using vt::player::TrackedDialog;

/// The details lookup as the test answers it, optionally held until released.
class FakeDetails {
 public:
  std::optional<Record> operator()(const std::string& video_id) {
    std::unique_lock lock(mutex_);
    asked_.push_back(video_id);
    cv_.notify_all();
    cv_.wait(lock, [&] { return !held_; });
    if (video_id == "missing") return std::nullopt;
    return Record{{"title", "Title of " + video_id},
                  {"channel", "Channel"},
                  {"duration", "4:13"},
                  {"view_count", "12"},
                  {"description", "About " + video_id}};
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    cv_.notify_all();
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return asked_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> asked_;
  bool held_ = false;
};

class InteractionTest : public vt::test::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    account_.add_video(vt::test::FakeVideo("vid1", "First video"));
    account_.add_video(vt::test::FakeVideo("vid2", "Second video"));
  }
  void TearDown() override {
    details_->release();
    if (player_) {
      controller().close_tracked_dialogs();
      player_.reset();
    }
    flush_deletions();
    ApiTest::TearDown();
  }

  /// The player with its real interaction controller.
  void make_player() {
    player_ = std::make_unique<vt::test::HeadlessPlayer>(
        vt::player::ControllerFactory{}, vt::player::ControllerFactory{}, &main_window_,
        [this](vt::player::PlayerDependencies&, vt::player::ControllerFactories& factories) {
          factories[static_cast<std::size_t>(vt::player::ControllerSlot::InteractionController)] =
              [this](vt::player::PlayerCore& player, const std::shared_ptr<vt::player::MpvLayer>&) {
                vt::player::InteractionDependencies deps;
                deps.dialogs.comments = [this](const std::string& id, const std::string& title,
                                               const vt::player::ApiServicePtr& service,
                                               const vt::player::SpeakCallback& speak) -> wxDialog* {
                  if (comments_fail_) throw std::runtime_error("no list today");
                  EXPECT_TRUE(service);
                  EXPECT_TRUE(speak);
                  comments_made_.push_back(id + " " + title);
                  return new wxDialog(nullptr, wxID_ANY, "Comments " + id);
                };
                deps.dialogs.comments_sign_in_ended = [this](const wxDialog& dialog) {
                  return &dialog == ended_comments_;
                };
                deps.dialogs.video_info = [this](const Record& details,
                                                 const vt::player::SpeakCallback&) -> wxDialog* {
                  info_made_.push_back(details);
                  return new wxDialog(nullptr, wxID_ANY, "Information");
                };
                deps.authenticated_service = [this]() -> vt::player::ApiServicePtr {
                  if (!signed_in_) return nullptr;
                  return std::make_shared<vt::services::YoutubeApiService>(credentials(1h), settings());
                };
                deps.video_details = [this](const std::string& id, const vt::player::ApiServicePtr&,
                                            const std::string&) { return (*details_)(id); };
                deps.start_thread = [this](const std::string& name, std::function<void()> work) {
                  if (threads_refused_)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                            "no thread for " + name);
                  (void)vt::spawn(name, std::move(work));
                };
                return std::make_unique<PlayerInteractionController>(player, std::move(deps));
              };
        });
  }
  void play(const std::string& video_id, const std::string& title,
            const std::string& source = "https://www.youtube.com/watch?v=") {
    auto& state = player_->hub->state;
    state.is_loading = false;
    state.current_video_id.set(video_id.empty() ? std::nullopt : std::optional<std::string>(video_id));
    state.current_source_url.set(video_id.empty() ? "" : source + video_id);
    state.current_title.set(title);
    state.current_channel.set("Channel of " + title);
  }
  PlayerInteractionController& controller() {
    return player_->hub->controller<PlayerInteractionController>(
        vt::player::ControllerSlot::InteractionController);
  }
  void settle() {
    ASSERT_TRUE(vt::wait_for_spawned_threads(10s));
    player_->dispatcher->run_pending();
  }
  static void flush_deletions() { vt::test::run_event_loop_for(50ms); }
  std::vector<std::string> spoken() { return player_->spoken_copy(); }
  std::string last_spoken() {
    const auto all = spoken();
    return all.empty() ? std::string() : all.back();
  }

  vt::test::FakeYoutubeAccount& account_ = api_.serve_account();
  vt::test::PlayerMainWindowStandIn main_window_;
  std::unique_ptr<vt::test::HeadlessPlayer> player_;
  std::shared_ptr<FakeDetails> details_ = std::make_shared<FakeDetails>();
  std::vector<std::string> comments_made_;
  std::vector<Record> info_made_;
  bool signed_in_ = true;
  /// The comments dialog that has met the end of its sign-in, if any.
  const wxDialog* ended_comments_ = nullptr;
  bool comments_fail_ = false;
  bool threads_refused_ = false;
};

TEST_F(InteractionTest, TheProgramsPlayerBuildsTheRealBookmarksAndInteractions) {
  make_player();
  const auto factories = vt::player::default_player_controller_factories({});
  const auto build = [&](vt::player::ControllerSlot slot) {
    return factories[static_cast<std::size_t>(slot)](*player_->hub, nullptr);
  };
  const auto interactions = build(vt::player::ControllerSlot::InteractionController);
  const auto bookmarks = build(vt::player::ControllerSlot::BookmarkController);
  EXPECT_NE(dynamic_cast<PlayerInteractionController*>(interactions.get()), nullptr);
  EXPECT_NE(dynamic_cast<vt::player::BookmarkController*>(bookmarks.get()), nullptr);
}

TEST_F(InteractionTest, CommentsRefusalsSpeakOneKeyAndOpenNothing) {
  make_player();
  player_->hub->state.is_loading = true;
  controller().show_comments();
  EXPECT_EQ(last_spoken(), _("player_loading"));
  play("", "");
  controller().show_comments();
  EXPECT_EQ(last_spoken(), _("player_no_video_loaded"));
  play("vid1", "First video");
  signed_in_ = false;
  controller().show_comments();
  settle();  // a worker asks again (it would wait for a token's refresh)
  EXPECT_EQ(last_spoken(), _("player_comments_login_required"));
  EXPECT_TRUE(comments_made_.empty());
  EXPECT_EQ(controller().tracked_dialog(TrackedDialog::Comments), nullptr);
  for (bool interrupt : player_->interrupts) EXPECT_FALSE(interrupt) << "never cuts off speech";
}

TEST_F(InteractionTest, TheCommentsDialogOpensOnceIsRaisedAndForgottenWhenItCloses) {
  make_player();
  play("vid1", "First video");
  controller().show_comments();
  ASSERT_EQ(comments_made_, std::vector<std::string>{"vid1 First video"});
  wxWeakRef<wxDialog> first = controller().tracked_dialog(TrackedDialog::Comments);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->IsShown());
  EXPECT_FALSE(first->IsModal());
  EXPECT_EQ(first->GetParent(), nullptr) << "a top-level window of its own";

  // A minimised dialog comes back; a repeat, also for the next video, makes no second one.
  first->Iconize(true);
  controller().show_comments();
  play("vid2", "Second video");
  controller().show_comments();
  EXPECT_EQ(comments_made_.size(), 1u);
  EXPECT_EQ(controller().tracked_dialog(TrackedDialog::Comments), first.get());
  EXPECT_FALSE(first->IsIconized());

  // Its own close empties the slot and destroys it; the next C opens the new video's dialog.
  first->Close();
  EXPECT_EQ(controller().tracked_dialog(TrackedDialog::Comments), nullptr);
  flush_deletions();
  EXPECT_FALSE(first) << "destroyed";
  controller().show_comments();
  EXPECT_EQ(comments_made_.back(), "vid2 Second video");

  // A dialog destroyed without a close request reads as gone: the next C opens a new one.
  wxWeakRef<wxDialog> second = controller().tracked_dialog(TrackedDialog::Comments);
  second->Destroy();
  flush_deletions();
  controller().show_comments();
  EXPECT_EQ(comments_made_.size(), 3u);
}

// A comments dialog whose sign-in ended asks nothing more: asked for again (after a new
// sign-in), the comments open in a new dialog with the service held now, in its place.
TEST_F(InteractionTest, ACommentsDialogWhoseSignInEndedGivesWayToOneWithTheSignInHeldNow) {
  make_player();
  play("vid1", "First video");
  controller().show_comments();
  wxWeakRef<wxDialog> ended = controller().tracked_dialog(TrackedDialog::Comments);
  ASSERT_TRUE(ended);
  ended_comments_ = ended.get();
  controller().show_comments();
  EXPECT_EQ(comments_made_, (std::vector<std::string>{"vid1 First video", "vid1 First video"}));
  wxWeakRef<wxDialog> replacement = controller().tracked_dialog(TrackedDialog::Comments);
  ASSERT_TRUE(replacement);
  EXPECT_NE(replacement.get(), ended_comments_);
  EXPECT_TRUE(replacement->IsShown());
  flush_deletions();
  EXPECT_FALSE(ended) << "the dialog whose sign-in ended is gone";
  ended_comments_ = nullptr;

  // One whose sign-in holds is raised, as ever.
  controller().show_comments();
  EXPECT_EQ(comments_made_.size(), 2u);
  EXPECT_EQ(controller().tracked_dialog(TrackedDialog::Comments), replacement.get());
}

TEST_F(InteractionTest, ALateCloseOfAReplacedDialogLeavesItsSuccessor) {
  make_player();
  wxWeakRef<wxDialog> old_dialog = new wxDialog(nullptr, wxID_ANY, "Old");
  wxWeakRef<wxDialog> new_dialog = new wxDialog(nullptr, wxID_ANY, "New");
  controller().show_tracked_dialog(TrackedDialog::Comments, old_dialog.get());
  controller().show_tracked_dialog(TrackedDialog::Comments, new_dialog.get());
  old_dialog->Close();
  flush_deletions();
  EXPECT_FALSE(old_dialog);
  EXPECT_EQ(controller().tracked_dialog(TrackedDialog::Comments), new_dialog.get());
}

TEST_F(InteractionTest, ThePlayersCloseDestroysBothDialogsAndClearsTheSlots) {
  make_player();
  play("vid1", "First video");
  controller().show_comments();
  controller().show_video_info();
  settle();
  wxWeakRef<wxDialog> comments = controller().tracked_dialog(TrackedDialog::Comments);
  wxWeakRef<wxDialog> info = controller().tracked_dialog(TrackedDialog::VideoInfo);
  ASSERT_TRUE(comments && info);
  comments->Destroy();  // already going: only its slot is cleared
  controller().close_tracked_dialogs();
  EXPECT_EQ(controller().tracked_dialog(TrackedDialog::Comments), nullptr);
  EXPECT_EQ(controller().tracked_dialog(TrackedDialog::VideoInfo), nullptr);
  flush_deletions();
  EXPECT_FALSE(comments);
  EXPECT_FALSE(info);
}

TEST_F(InteractionTest, AFailingCommentsDialogSaysSoAndWritesOneDiagnostic) {
  make_player();
  play("vid1", "First video");
  std::vector<std::string> lines;
  vt::player::set_debug_player_for_testing(true);
  vt::player::set_debug_sink_for_testing([&](std::string_view line) { lines.emplace_back(line); });
  comments_fail_ = true;
  controller().show_comments();
  vt::player::set_debug_sink_for_testing({});
  vt::player::set_debug_player_for_testing(false);
  EXPECT_EQ(last_spoken(), _("error_comments"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Comments dialog error: no list today");
  comments_fail_ = false;
  controller().show_comments();
  EXPECT_EQ(comments_made_.size(), 1u) << "a later request tries again";
}

TEST_F(InteractionTest, AddToPlaylistHandsTheMainWindowTheFiveKeyRecord) {
  make_player();
  player_->hub->state.is_loading = true;
  controller().add_current_video_to_playlist();
  EXPECT_EQ(last_spoken(), _("player_loading"));
  play("", "");
  controller().add_current_video_to_playlist();
  EXPECT_EQ(last_spoken(), _("player_no_video_loaded"));
  play("vid1", "First video");
  controller().add_current_video_to_playlist();
  ASSERT_EQ(main_window_.playlist_additions.size(), 1u);
  EXPECT_EQ(main_window_.playlist_additions[0], (Record{{"id", "vid1"},
                                                        {"title", "First video"},
                                                        {"channel", "Channel of First video"},
                                                        {"type", "video"},
                                                        {"url", "https://www.youtube.com/watch?v=vid1"}}));
  main_window_.offers_playlists = false;
  controller().add_current_video_to_playlist();
  EXPECT_EQ(last_spoken(), _("playlist_add_failed"));
}

TEST_F(InteractionTest, InformationLooksUpOnceAndOpensATrackedDialog) {
  make_player();
  player_->hub->state.is_loading = true;
  controller().show_video_info();
  EXPECT_EQ(spoken(), std::vector<std::string>{_("player_loading")});
  play("", "Nothing");
  controller().show_video_info();
  EXPECT_EQ(last_spoken(), _("playing", {{"title", "Nothing"}}) + ". " + _("player_info_unavailable"));
  EXPECT_EQ(controller().info_generation(), 0u);

  play("vid1", "First video");
  details_->hold();
  controller().show_video_info();
  controller().show_video_info();  // the same video while its lookup runs: nothing more
  ASSERT_TRUE(details_->wait_for(1));
  details_->release();
  settle();
  EXPECT_EQ(details_->asked(), std::vector<std::string>{"vid1"});
  const auto heard = spoken();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), _("fetching_details", {{"title", "First video"}})), 1);
  ASSERT_EQ(info_made_.size(), 1u);
  EXPECT_EQ(info_made_[0].value("title", ""), "Title of vid1");
  EXPECT_FALSE(controller().info_in_flight_video_id());

  // While it is open, I raises it and looks nothing up, whatever plays now.
  play("vid2", "Second video");
  controller().show_video_info();
  settle();
  EXPECT_EQ(details_->asked().size(), 1u);
  EXPECT_EQ(info_made_.size(), 1u);
}

// A lookup whose thread cannot start is said to have failed and leaves nothing in flight, so
// the next I looks the same video up.
TEST_F(InteractionTest, InformationWhoseThreadCannotStartSaysSoAndIsAskedAgain) {
  make_player();
  play("vid1", "First video");
  threads_refused_ = true;
  controller().show_video_info();
  EXPECT_EQ(last_spoken(), _("could_not_fetch_details", {{"title", "First video"}}));
  EXPECT_FALSE(controller().info_in_flight_video_id());

  threads_refused_ = false;
  controller().show_video_info();
  settle();
  EXPECT_EQ(details_->asked(), std::vector<std::string>{"vid1"});
  ASSERT_EQ(info_made_.size(), 1u);
  EXPECT_EQ(info_made_[0].value("title", ""), "Title of vid1");
}

TEST_F(InteractionTest, StaleInformationAnswersAreDroppedWithoutAWord) {
  make_player();
  // A, then B before A's answer: A's answer is dropped by its generation.
  play("vidA", "A");
  details_->hold();
  controller().show_video_info();
  play("vidB", "B");
  controller().show_video_info();
  ASSERT_TRUE(details_->wait_for(2));
  details_->release();
  settle();
  ASSERT_EQ(info_made_.size(), 1u);
  EXPECT_EQ(info_made_[0].value("title", ""), "Title of vidB");
  controller().close_tracked_dialogs();

  // The next track starts before the answer: dropped; the new track's request starts at once.
  const std::size_t before = spoken().size();
  details_->hold();
  controller().show_video_info();
  ASSERT_TRUE(details_->wait_for(3));
  play("vidC", "C");
  details_->release();
  settle();
  EXPECT_EQ(info_made_.size(), 1u);
  EXPECT_EQ(spoken().size(), before + 1) << "only the fetching message";
  controller().show_video_info();
  settle();
  EXPECT_EQ(info_made_.size(), 2u);
  controller().close_tracked_dialogs();

  // The same id from another source address: dropped.
  details_->hold();
  controller().show_video_info();
  ASSERT_TRUE(details_->wait_for(5));
  play("vidC", "C", "https://elsewhere.example/");
  details_->release();
  settle();
  EXPECT_EQ(info_made_.size(), 2u);

  // The player closes while a lookup runs: dropped.
  details_->hold();
  controller().show_video_info();
  ASSERT_TRUE(details_->wait_for(6));
  controller().invalidate_info_requests();
  details_->release();
  settle();
  EXPECT_EQ(info_made_.size(), 2u);

  // Nothing found: said with the request's title.
  play("missing", "Gone");
  controller().show_video_info();
  settle();
  EXPECT_EQ(last_spoken(), _("player_no_info", {{"title", "Gone"}}));
}

TEST_F(InteractionTest, RatingReadsTheAccountFirstAndWritesOnlyAChange) {
  make_player();
  play("vid1", "First video");
  controller().rate_current_video("like");
  settle();
  EXPECT_EQ(spoken(), (std::vector<std::string>{_("interaction_working"), _("interaction_liked")}));
  EXPECT_EQ(account_.rating("vid1"), "like");
  EXPECT_EQ(api_.requests_to("GET", "videos/getRating").size(), 1u);
  EXPECT_EQ(api_.requests_to("POST", "videos/rate").size(), 1u);
  EXPECT_FALSE(player_->hub->state.is_rating_video.load());

  // Known now: answered from the cache, without a request.
  controller().rate_current_video("like");
  EXPECT_EQ(last_spoken(), _("interaction_already_liked"));
  EXPECT_EQ(api_.requests_to("GET", "videos/getRating").size(), 1u);

  // Unrated on the server: "none" needs no write.
  play("vid2", "Second video");
  controller().rate_current_video("none");
  settle();
  EXPECT_EQ(last_spoken(), _("interaction_rating_already_removed"));
  EXPECT_EQ(api_.requests_to("POST", "videos/rate").size(), 1u);
  ASSERT_NE(player_->hub->state.video_rating_cache.find("vid2"), nullptr);
  EXPECT_EQ(*player_->hub->state.video_rating_cache.find("vid2"), "none");
}

TEST_F(InteractionTest, RatingRefusalsFailuresAndLateAnswers) {
  make_player();
  play("", "");
  controller().rate_current_video("like");
  EXPECT_EQ(last_spoken(), _("player_no_video_loaded"));
  play("vid1", "First video");
  signed_in_ = false;
  controller().rate_current_video("like");
  settle();  // a worker asks again (it would wait for a token's refresh)
  EXPECT_EQ(last_spoken(), _("interaction_login_required"));
  EXPECT_FALSE(player_->hub->state.is_rating_video.load());
  signed_in_ = true;

  // A command while one runs is dropped without a word.
  api_.hold("videos/getRating");
  controller().rate_current_video("like");
  const std::size_t said = spoken().size();
  controller().rate_current_video("dislike");
  EXPECT_EQ(spoken().size(), said);
  api_.release();
  settle();
  EXPECT_EQ(last_spoken(), _("interaction_liked"));

  // A refused write says why, keeps the cache and lets the next command in.
  account_.refuse_writes();
  controller().rate_current_video("dislike");
  settle();
  EXPECT_EQ(last_spoken(), vt::youtube_interaction_error_message("insufficientPermissions", 403));
  EXPECT_EQ(*player_->hub->state.video_rating_cache.find("vid1"), "like");
  EXPECT_FALSE(player_->hub->state.is_rating_video.load());

  // The player closes before the answer: nothing said, nothing stored.
  play("vid2", "Second video");
  api_.hold("videos/getRating");
  controller().rate_current_video("dislike");
  const std::size_t before = spoken().size();
  player_->hub->state.is_closing = true;
  api_.release();
  settle();
  EXPECT_EQ(spoken().size(), before);
  EXPECT_EQ(player_->hub->state.video_rating_cache.find("vid2"), nullptr);
}

// The account withdrew the sign-in: the rating's request meets the refused refresh, the auth
// manager ends the sign-in and says so, and the player says nothing more of it.
TEST_F(InteractionTest, ARatingThatMeetsAWithdrawnSignInSaysNothingMore) {
  make_player();
  play("vid1", "First video");
  withdraw_sign_in_at("GET", "videos/getRating");
  controller().rate_current_video("like");
  settle();
  EXPECT_EQ(sign_in_refusals_.load(), 1);
  EXPECT_EQ(last_spoken(), _("interaction_working"));
  const auto all = spoken();
  EXPECT_EQ(std::count(all.begin(), all.end(), _("auth_sign_in_expired")), 0);
  EXPECT_FALSE(player_->hub->state.is_rating_video.load());
  EXPECT_EQ(player_->hub->state.video_rating_cache.find("vid1"), nullptr);
  EXPECT_EQ(account_.rating("vid1"), "none");
}

TEST_F(InteractionTest, TheRatingCacheKeepsThe300NewestVideos) {
  make_player();
  for (int i = 0; i <= 300; ++i)
    controller().on_video_rated("v" + std::to_string(i), Record{{"ok", true}, {"rating", "like"}});
  EXPECT_EQ(player_->hub->state.video_rating_cache.size(), 300u);
  EXPECT_EQ(player_->hub->state.video_rating_cache.find("v0"), nullptr);
  EXPECT_NE(player_->hub->state.video_rating_cache.find("v300"), nullptr);
  controller().on_video_rated("x", Record("not a record"));
  EXPECT_EQ(last_spoken(), _("interaction_failed"));
  EXPECT_EQ(PlayerInteractionController::rating_already_message("love"), _("interaction_done"));
}

}  // namespace
