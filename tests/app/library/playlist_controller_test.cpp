// SPDX-License-Identifier: MIT
// The playlist controller over the loopback Data API fake and the account it serves, with real
// lists in a window, a real play queue, scripted dialogs and posted calls held in a queue until
// the test runs them: what is said and shown, what the account holds afterwards, and how the
// lists on screen and the play queue's current list follow.
#include "app/library/playlist_controller.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <deque>

#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/library_test_support.h"
#include "services/playback/playlist_navigation.h"
#include "services/youtube/search.h"
#include "support/fake_media_list_owner.h"
#include "support/gui_support.h"
#include "support/refused_threads.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/library_panel.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"
#include "utils/media_navigation.h"
#include "utils/youtube_errors.h"

namespace vt::app {
namespace {

using namespace std::chrono_literals;

/// The main window as the controller sees it, over real lists and a real play queue.
struct FakeWindow final : PlaylistWindow {
  // Cleared by a test to play a window that closed while a worker was still running.
  bool alive = true;
  std::vector<std::string> spoken;
  // Receives the final outcome of work that was sent off, while progress and early refusals go to
  // spoken alone. That is why reported() watches this list and not the other.
  std::vector<std::string> status;
  std::string view = "search_results";
  ui::VideoListCtrl* results = nullptr;
  ui::LibraryPanel* library = nullptr;
  services::PlaylistManager manager;
  // The id of the video being played; empty means that nothing plays.
  std::optional<std::string> playing;
  int cancels = 0;
  std::vector<std::string> invalidated;
  std::vector<std::string> reloaded;
  std::vector<std::string> saved;

  bool is_alive() const override { return alive; }
  // Null, so a dialog that fell back to the main window can be told from one shown over the
  // player's frame.
  wxWindow* dialog_parent() override { return nullptr; }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_status(const std::string& text) override { status.push_back(text); }
  std::string current_view_state() override { return view; }
  ui::VideoListCtrl* results_list() override { return results; }
  ui::LibraryPanel* library_panel() override { return library; }
  services::PlaylistManager& playlist_manager() override { return manager; }
  // Answers for the given rows, not for the player as a whole: a playing video that is not among
  // them gives an empty optional, the same as nothing playing.
  std::optional<std::string> playing_video_id_in(const std::vector<Record>& items) override {
    for (const Record& item : items)
      if (playing && item.value("id", "") == *playing) return playing;
    return std::nullopt;
  }
  void cancel_pending_requests() override { ++cancels; }
  void invalidate_playlist_details(const std::string& id) override { invalidated.push_back(id); }
  void reload_library_section(const std::string& section) override { reloaded.push_back(section); }
  bool is_saved_playlist(const std::string& id) override {
    return std::find(saved.begin(), saved.end(), id) != saved.end();
  }
  bool add_saved_playlist(const Record& item) override {
    // An untitled playlist is turned down so that a test can reach the message for a failed save.
    if (item.value("title", "").empty()) return false;
    saved.push_back(item.value("id", ""));
    return true;
  }
  bool remove_saved_playlist(const std::string& id) override {
    const auto found = std::find(saved.begin(), saved.end(), id);
    if (found == saved.end()) return false;
    saved.erase(found);
    return true;
  }
};

class PlaylistControllerTest : public test::LibraryApiTest {
 protected:
  void SetUp() override {
    // The base is set up first, since the service and the account used below come from it.
    LibraryApiTest::SetUp();
    signed_in = service();
    account_.add_video({"vidAAAAAAA1", "First song"});
    account_.add_video({"vidBBBBBBB2", "Second song"});
    account_.add_video({"vidCCCCCCC3", "Third song"});
    mix = account_.add_playlist("Mix");
    rock = account_.add_playlist("Rock &amp; Roll");
    frame = new wxFrame(nullptr, wxID_ANY, "Playlist controller test");
    window->results = new ui::VideoListCtrl(frame, wxID_ANY, owner, "Results");
    PlaylistDialogs dialogs;
    dialogs.pick = [this](wxWindow* parent, const std::vector<Record>& playlists) {
      parents.push_back(parent);
      shown_playlists = playlists;
      // The front answer is used up only while others follow it, so the last one answers every
      // later picker. The queue must therefore never be empty when a picker opens.
      PickerAnswer answer = picks.front();
      if (picks.size() > 1) picks.pop_front();
      // Runs after the listing has come back but before the controller sees the answer, so a test
      // can change conditions for the work that follows the pick alone.
      if (on_pick) on_pick();
      return answer;
    };
    dialogs.prompt = [this](wxWindow* parent, const std::string&, const std::string&) {
      parents.push_back(parent);
      return title_answer;
    };
    dialogs.confirm_delete = [this](wxWindow*, const std::string&, const std::string& message) {
      questions.push_back(message);
      return answer;
    };
    // Both questions share one recorder: their texts land in questions and both get the same
    // answer.
    dialogs.ask_remove = dialogs.confirm_delete;
    // The lookup reads signed_out at each call, so a test can sign out after the controller has
    // been built.
    controller = std::make_shared<PlaylistController>([this] { return signed_out ? nullptr : signed_in; },
                                                      dispatcher, std::move(dialogs));
    controller->attach(window);
    frame->Show();
  }
  void TearDown() override {
    // A test that stopped early may leave a request on hold. It is let go first, or the thread
    // waiting on it would use up the wait below.
    api_.release();
    EXPECT_TRUE(wait_for_spawned_threads(30s));
    frame->Destroy();
    // Destroying a top-level wx window is deferred to the event loop, so the loop runs briefly to
    // let the frame go before the base is torn down.
    test::run_event_loop_for(10ms);
    LibraryApiTest::TearDown();
  }

  /// The Library page over the same account, its own playlists loaded.
  bool show_library() {
    services::SearcherOptions options;
    options.dispatcher = dispatcher;
    ui::LibraryPageHooks hooks;
    hooks.searcher =
        services::YoutubeSearcher::create([](const std::string&) {}, signed_in, std::move(options));
    hooks.dispatcher = dispatcher;
    hooks.service = [this]() -> std::shared_ptr<const services::ApiService> { return signed_in; };
    window->library = new ui::LibraryPanel(frame, owner, std::move(hooks));
    window->library->PopulateList();
    return run_until([&] { return window->library->store().is_loaded("playlists"); });
  }
  /// Runs posted calls until `done` holds (bounded).
  bool run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      dispatcher->run_pending();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }
  bool reported() {
    // Counted at entry, so the status waited for is a new one. A worker's result cannot slip in
    // earlier, because posted calls run only when the test runs them; a status shown directly by
    // the preceding call would be missed.
    const std::size_t before = window->status.size();
    return run_until([&] { return window->status.size() > before; });
  }
  // For requests that may end without a status. It is a single round: a worker started by one of
  // the posted calls run here is not waited for.
  void settle() {
    ASSERT_TRUE(wait_for_spawned_threads(30s));
    dispatcher->run_pending();
  }
  PickerAnswer choose(const std::string& playlist_id) {
    // The title is read from the account, and an id the account does not hold gives an empty one.
    return {wxID_OK,
            Record{{"id", playlist_id}, {"title", account_.playlist_title(playlist_id).value_or("")}}};
  }
  Record video(const std::string& id) const {
    return {{"id", id}, {"type", "video"}, {"title", "Song " + id}};
  }
  /// The rows of playlist `id` as an opened playlist shows them.
  std::vector<Record> opened(const std::string& id, const std::vector<std::string>& videos) {
    std::vector<Record> rows;
    for (const std::string& video_id : videos) {
      Record row = video(video_id);
      row["playlist_item_id"] = account_.add_to_playlist(id, video_id);
      // These four fields mark the row as an entry of an owned playlist; without the type or the
      // ownership a removal is refused before any question.
      row["source_collection_type"] = "playlist";
      row["source_collection_id"] = id;
      row["source_collection_title"] = "Mix";
      row["source_collection_owned"] = true;
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> ids(const std::vector<Record>& rows) const {
    std::vector<std::string> out;
    for (const Record& row : rows) out.push_back(row.value("id", ""));
    return out;
  }
  std::vector<std::string> ids(const ui::BaseMediaListCtrl& list) const { return ids(list.media_items()); }

  std::shared_ptr<QueueDispatcher> dispatcher = std::make_shared<QueueDispatcher>();
  std::shared_ptr<const services::YoutubeApiService> signed_in;
  // Affects only the controller's lookup; the Library page keeps using the signed-in service.
  bool signed_out = false;
  std::string mix;
  std::string rock;
  wxFrame* frame = nullptr;
  test::FakeMediaListOwner owner;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  // Starts as a cancelled picker, so a test that sets no choice writes nothing.
  std::deque<PickerAnswer> picks{PickerAnswer{wxID_CANCEL, std::nullopt}};
  /// Runs as each pick is answered.
  std::function<void()> on_pick;
  std::vector<Record> shown_playlists;
  /// The parent each picker and name prompt was shown over.
  std::vector<wxWindow*> parents;
  // Empty means the name prompt was cancelled, which stays silent. A string of blanks is a title
  // that was entered, and it is answered with a message.
  std::optional<std::string> title_answer;
  std::vector<std::string> questions;
  int answer = wxID_YES;
  std::shared_ptr<PlaylistController> controller;
};

TEST_F(PlaylistControllerTest, AddsToTheChosenPlaylistAndSaysSo) {
  picks = {choose(rock)};
  controller->add_video(video("vidAAAAAAA1"));
  ASSERT_TRUE(reported());
  ASSERT_EQ(shown_playlists.size(), 2u);
  // Rock was created after Mix, and the newest playlist is listed first.
  EXPECT_EQ(shown_playlists[0].value("title", ""), "Rock & Roll") << "titles cleaned for display";
  const std::string added = _("playlist_added", {{"playlist", "Rock & Roll"}});
  EXPECT_EQ(window->spoken, (std::vector<std::string>{_("playlist_loading"), _("playlist_adding"), added}));
  EXPECT_EQ(window->status, std::vector<std::string>{added});
  EXPECT_EQ(account_.playlist_videos(rock), std::vector<std::string>{"vidAAAAAAA1"});
  EXPECT_EQ(window->invalidated, std::vector<std::string>{rock});
  EXPECT_TRUE(controller->pending_adds().empty());

  // Again: the account already holds it, so nothing is inserted and nothing else changes.
  controller->add_video(video("vidAAAAAAA1"));
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->status.back(), _("playlist_video_already_exists", {{"playlist", "Rock & Roll"}}));
  // One insert over both adds: the second ended at the check of what the playlist holds.
  EXPECT_EQ(count("POST", "playlistItems"), 1u);
  EXPECT_EQ(window->invalidated.size(), 1u);
}

TEST_F(PlaylistControllerTest, AskedFromThePlayerItsDialogsShowOverThePlayer) {
  // The dialogs of an add asked from another window (the player) show over it, so closing
  // them gives it the focus back; one that closed meanwhile leaves them to the main window.
  auto* player = new wxFrame(nullptr, wxID_ANY, "Player");
  // The name prompt is cancelled, so the add stops after two dialogs, the picker and then the
  // prompt, and both parents can be compared.
  title_answer = std::nullopt;
  picks = {PickerAnswer{wxID_ADD, std::nullopt}};
  controller->add_video(video("vidAAAAAAA1"), player);
  ASSERT_TRUE(run_until([&] { return parents.size() == 2; }));
  EXPECT_EQ(parents, (std::vector<wxWindow*>{player, player}));

  parents.clear();
  picks = {PickerAnswer{wxID_CANCEL, std::nullopt}};
  // The listing is held back so that the player is certain to be gone before the picker is due.
  api_.hold("playlists");
  controller->add_video(video("vidAAAAAAA1"), player);
  player->Destroy();
  // Destroy alone only schedules the deletion; the loop has to run for the frame to be really
  // gone.
  test::run_event_loop_for(10ms);
  api_.release();
  ASSERT_TRUE(run_until([&] { return parents.size() == 1; }));
  EXPECT_EQ(parents, std::vector<wxWindow*>{window->dialog_parent()});
}

TEST_F(PlaylistControllerTest, ADuplicatePendingPairOnlySaysAdding) {
  picks = {choose(mix)};
  // Keeps the first add unfinished, so its pair is still pending when the second request comes.
  api_.hold("playlistItems");
  controller->add_video(video("vidAAAAAAA1"));
  ASSERT_TRUE(run_until([&] { return !controller->pending_adds().empty(); }));
  const std::size_t said_before = window->spoken.size();
  // The same pair from the player, with blanks around the ids, while the first runs.
  controller->add_video(Record{{"id", "vidAAAAAAA1"}, {"type", "video"}});
  // Two more utterances: the second request loads the playlists and says it is adding, but starts
  // no insert of its own.
  ASSERT_TRUE(run_until([&] { return window->spoken.size() == said_before + 2; }));
  EXPECT_EQ(window->spoken.back(), _("playlist_adding"));
  EXPECT_EQ(controller->pending_adds().size(), 1u);
  api_.release();
  ASSERT_TRUE(reported());
  // Waits out any further worker, so that a second report would show up in the exact comparison
  // below.
  settle();
  EXPECT_EQ(window->status, std::vector<std::string>{_("playlist_added", {{"playlist", "Mix"}})});
  EXPECT_EQ(count("POST", "playlistItems"), 1u);
  EXPECT_EQ(account_.playlist_videos(mix), std::vector<std::string>{"vidAAAAAAA1"});
  EXPECT_TRUE(controller->pending_adds().empty()) << "released once reported: a new request runs";
}

// An add whose thread cannot start is said to have failed and keeps no pending pair, so the
// same add asked again runs.
TEST_F(PlaylistControllerTest, AnAddWhoseThreadCannotStartFailsAloudAndRunsWhenAskedAgain) {
  picks = {choose(mix)};
  // Held in an optional so that the refusal can begin inside the pick and end on reset. The
  // listing's thread has started by then, and only the add that follows is hit.
  std::optional<test::RefusedThreadStarts> refused;
  on_pick = [&] { refused.emplace(); };
  controller->add_video(video("vidAAAAAAA1"));
  ASSERT_TRUE(reported());
  refused.reset();
  // The hook refers to a local variable and would refuse threads again at the next pick, so it is
  // cleared before the retry.
  on_pick = nullptr;
  EXPECT_TRUE(controller->pending_adds().empty());
  // Leaves the wording of the failure open and only rules out the success message.
  EXPECT_NE(window->status.back(), _("playlist_added", {{"playlist", "Mix"}}));
  EXPECT_EQ(count("POST", "playlistItems"), 0u);

  controller->add_video(video("vidAAAAAAA1"));
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->status.back(), _("playlist_added", {{"playlist", "Mix"}}));
  EXPECT_EQ(account_.playlist_videos(mix), std::vector<std::string>{"vidAAAAAAA1"});
}

TEST_F(PlaylistControllerTest, RefusalsSignInAndFailuresAreSpoken) {
  controller->add_video({{"id", "UCxxxxxxxxxx"}, {"type", "channel"}});
  controller->add_video({{"type", "video"}});
  signed_out = true;
  controller->add_video(video("vidAAAAAAA1"));
  settle();  // a worker asks again (it would wait for a token's refresh)
  EXPECT_EQ(window->spoken,
            (std::vector<std::string>{_("playlist_video_required"), _("cannot_play_missing_info"),
                                      _("playlist_login_required")}));
  // Refusals before any request show no status, so this part waits with settle() and not with
  // reported().
  EXPECT_TRUE(window->status.empty());
  signed_out = false;

  // A listing refused for quota: its text, no picker.
  account_.fail("GET", "playlists", 1, test::quota_exceeded());
  // A marker that a picker would overwrite; finding it unchanged proves that none opened.
  shown_playlists = {Record("not shown")};
  controller->add_video(video("vidAAAAAAA1"));
  ASSERT_TRUE(run_until([&] { return window->spoken.back() == _("interaction_failed_quota"); }));
  EXPECT_EQ(shown_playlists, std::vector<Record>{Record("not shown")});

  // The picker closed, or the title prompt cancelled: silent, no write.
  window->spoken.clear();
  picks = {PickerAnswer{wxID_CANCEL, std::nullopt}};
  controller->add_video(video("vidAAAAAAA1"));
  settle();
  // The title answer is still empty here, so this is the cancelled prompt. The next add enters
  // blanks instead, and that one is told a title is required.
  picks = {PickerAnswer{wxID_ADD, std::nullopt}};
  controller->add_video(video("vidAAAAAAA1"));
  settle();
  title_answer = "   ";
  controller->add_video(video("vidAAAAAAA1"));
  settle();
  EXPECT_EQ(window->spoken, (std::vector<std::string>{_("playlist_loading"), _("playlist_loading"),
                                                      _("playlist_loading"), _("playlist_title_required")}));
  EXPECT_EQ(count("POST", "playlists") + count("POST", "playlistItems"), 0u);

  // The window gone while the listing runs: no picker, nothing said.
  window->spoken.clear();
  picks = {choose(mix)};
  shown_playlists.clear();
  controller->add_video(video("vidAAAAAAA1"));
  // Cleared after the request was made but before its result can run, since posted calls wait for
  // settle(). The order is therefore the same on every run.
  window->alive = false;
  settle();
  EXPECT_TRUE(shown_playlists.empty());
  EXPECT_EQ(window->spoken, std::vector<std::string>{_("playlist_loading")});
}

TEST_F(PlaylistControllerTest, CreateAndAddMarksTheLibraryStaleAlsoWhenOnlyTheInsertFailed) {
  // The section has to be loaded beforehand, or finding it not loaded after the add would prove
  // nothing.
  ASSERT_TRUE(show_library());

  picks = {PickerAnswer{wxID_ADD, std::nullopt}};
  title_answer = "  Road trip  ";
  controller->add_video(video("vidAAAAAAA1"));
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->status.back(), _("playlist_created_and_added", {{"playlist", "Road trip"}}));
  // The newest playlist comes first, so the front one is the playlist just made.
  const std::string created = account_.playlist_ids().front();
  EXPECT_EQ(account_.playlist_title(created), "Road trip") << "created trimmed";
  EXPECT_EQ(account_.playlist_privacy(created), "private");
  EXPECT_EQ(account_.playlist_videos(created), std::vector<std::string>{"vidAAAAAAA1"});
  EXPECT_FALSE(window->library->store().is_loaded("playlists"));

  // The playlist is made but the video cannot go in: both are said, and the Library lists it.
  window->library->reload_section("playlists");
  ASSERT_TRUE(run_until([&] { return window->library->store().is_loaded("playlists"); }));
  // Requests are counted over the whole test: the insert into Road trip was the first, so this
  // hits the second.
  account_.fail("POST", "playlistItems", 2, test::video_not_found());
  title_answer = "Empty one";
  controller->add_video(video("vidBBBBBBB2"));
  ASSERT_TRUE(reported());
  EXPECT_EQ(
      window->status.back(),
      _("playlist_created_add_failed",
        {{"playlist", "Empty one"}, {"error", youtube_interaction_error_message(Record("videoNotFound"))}}));
  EXPECT_EQ(account_.playlist_title(account_.playlist_ids().front()), "Empty one");
  EXPECT_FALSE(window->library->store().is_loaded("playlists"));
}

TEST_F(PlaylistControllerTest, AnAddToTheOpenPlaylistAppendsAStampedRow) {
  window->view = "playlist_contents";
  window->results->set_media_items(opened(mix, {"vidAAAAAAA1"}));
  picks = {choose(mix)};
  // Given without a url or a duration, so the appended row has to fill them in: the url is built
  // from the id and the duration becomes the placeholder text.
  controller->add_video(
      {{"id", "vidBBBBBBB2"}, {"type", "video"}, {"title", "Second song"}, {"channel", "Band"}});
  ASSERT_TRUE(reported());
  const std::vector<Record>& rows = window->results->media_items();
  ASSERT_EQ(ids(rows), (std::vector<std::string>{"vidAAAAAAA1", "vidBBBBBBB2"}));
  const Record& row = rows.back();
  const std::vector<std::string> entries = account_.playlist_videos(mix).value();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(row.value("playlist_item_id", "").empty()) << "the insert's entry id";
  EXPECT_EQ(row.value("source_collection_type", ""), "playlist");
  EXPECT_EQ(row.value("source_collection_id", ""), mix);
  EXPECT_EQ(row.value("source_collection_title", ""), "Mix");
  EXPECT_EQ(row.value("source_collection_owned", false), true);
  EXPECT_EQ(row.value("url", ""), build_youtube_item_url({{"id", "vidBBBBBBB2"}, {"type", "video"}}));
  // Spells the address out as well, because the check above uses the same helper and would follow
  // a mistake in it.
  EXPECT_EQ(row.value("url", ""), "https://www.youtube.com/watch?v=vidBBBBBBB2");
  EXPECT_EQ(row.value("duration", ""), _("not_applicable"));
  EXPECT_EQ(row.value("channel", ""), "Band");

  // The same video again is not listed twice; another playlist open, or another view: unchanged.
  // (The account is told it does not hold it yet, so the insert is made.)
  account_.fail("GET", "playlistItems", 2, {200, R"({"items": []})"});
  controller->add_video(video("vidBBBBBBB2"));
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->results->media_items().size(), 2u);
  // Each remaining add breaks one condition for appending: first the chosen playlist is not the
  // open one, then the view is not a playlist's contents. Both inserts reach the account and the
  // list still has two rows.
  picks = {choose(rock)};
  controller->add_video(video("vidCCCCCCC3"));
  ASSERT_TRUE(reported());
  window->view = "liked_videos";
  picks = {choose(mix)};
  controller->add_video(video("vidCCCCCCC3"));
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->results->media_items().size(), 2u);
}

// The play queue's current list follows an open playlist it was loaded from only while one of
// its videos plays.
TEST_F(PlaylistControllerTest, ThePlayQueueFollowsAnAddOnlyWhenItOwnedTheListAndAVideoOfItPlays) {
  struct Case {
    const char* name;
    bool owned;
    std::optional<std::string> playing;
    std::size_t current_after;
  };
  // The queue starts with two videos. Three afterwards means it took the added one, two that it
  // was left as it was.
  const Case cases[] = {
      {"owned and playing", true, "vidAAAAAAA1", 3},
      {"owned, nothing of it playing", true, std::nullopt, 2},
      {"not owned", false, "vidAAAAAAA1", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    window->view = "playlist_contents";
    // A new playlist for each round, since the third video would already be in a reused one and no
    // insert would be made.
    const std::string id = account_.add_playlist("Case " + std::to_string(++n));
    window->results->set_media_items(opened(id, {"vidAAAAAAA1", "vidBBBBBBB2"}));
    // Passing the list's source records it as the owner of the queue; null loads the same videos
    // without an owner.
    window->manager.load_search_results(window->results->media_items(), "vidAAAAAAA1",
                                        c.owned ? window->results->play_list_source() : nullptr);
    window->playing = c.playing;
    picks = {choose(id)};
    controller->add_video(video("vidCCCCCCC3"));
    ASSERT_TRUE(reported()) << c.name;
    // The list on screen grows in all three cases, so the difference below lies in the play queue
    // alone.
    EXPECT_EQ(window->results->media_items().size(), 3u) << c.name;
    EXPECT_EQ(window->manager.current_search_results().size(), c.current_after) << c.name;
    if (c.current_after == 3) {
      EXPECT_EQ(window->manager.get_current_list_context().value("id", ""), id) << c.name;
      // Ownership must outlast the update, or the next add to this playlist would no longer be
      // followed.
      EXPECT_TRUE(window->manager.owns_active_source(window->results->play_list_source())) << c.name;
    }
  }
}

TEST_F(PlaylistControllerTest, ADeleteTakesThePlaylistOutOfEveryListThatShowsIt) {
  ASSERT_TRUE(show_library());
  auto* source = window->library->list();
  const std::size_t library_rows = source->media_items().size();
  // Starts as null, which is not an object, so the check after the loop fails if no row matched.
  Record row;
  for (const Record& item : source->media_items())
    if (item.value("id", "") == mix) row = item;
  ASSERT_TRUE(row.is_object()) << "the Library lists the account's playlists";
  // The playlist row sits next to a video, to show that the deletion takes out that one row and
  // not the whole list.
  window->results->set_media_items({row, video("vidAAAAAAA1")});
  auto* other = new ui::VideoListCtrl(frame, wxID_ANY, owner, "Other");
  other->set_media_items({video("vidBBBBBBB2")});
  // Compared after the deletion: a list rewritten with the same rows would look equal but have a
  // new generation.
  const auto other_generation = other->content_generation();

  // No: silent, nothing sent.
  answer = wxID_NO;
  controller->delete_playlist(row, source);
  settle();
  EXPECT_TRUE(window->spoken.empty());
  EXPECT_EQ(questions, std::vector<std::string>{_("playlist_delete_confirm", {{"playlist", "Mix"}})});
  EXPECT_EQ(count("DELETE", "playlists"), 0u);

  answer = wxID_YES;
  controller->delete_playlist(row, source);
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->spoken,
            (std::vector<std::string>{_("playlist_deleting"), _("playlist_deleted", {{"playlist", "Mix"}})}));
  EXPECT_EQ(account_.playlist_ids(), std::vector<std::string>{rock});
  EXPECT_EQ(source->media_items().size(), library_rows - 1);
  EXPECT_EQ(window->library->store().items("playlists").size(), library_rows - 1);
  EXPECT_EQ(ids(*window->results), std::vector<std::string>{"vidAAAAAAA1"});
  EXPECT_EQ(other->content_generation(), other_generation) << "a list without the playlist is left alone";
  // The row is already gone from the kept items, yet the section is also marked stale.
  EXPECT_FALSE(window->library->store().is_loaded("playlists"));

  // Not the account's own, or the liked list: refused before any question.
  questions.clear();
  Record foreign = row;
  foreign.erase("library_owned");
  controller->delete_playlist(foreign, nullptr);
  EXPECT_EQ(window->spoken.back(), _("playlist_delete_not_allowed"));
  EXPECT_TRUE(questions.empty());

  // A refused deletion says why.
  Record rock_row = row;
  rock_row["id"] = rock;
  // Writes are refused from here on, so this part comes last in the test.
  account_.refuse_writes();
  controller->delete_playlist(rock_row, nullptr);
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->status.back(), _("interaction_failed_forbidden"));
}

// The program's own questions, not the fixture's: deleting a playlist and taking a video out of
// one ask the toolkit's question box with No the default button, so Enter alone keeps both.
TEST_F(PlaylistControllerTest, TheQuestionsBeforeDeletingAndRemovingStartOnNo) {
  // Built with no dialogs supplied, so the controller falls back on the toolkit's own boxes and
  // the fixture's recorder is not involved.
  auto asking =
      std::make_shared<PlaylistController>([this] { return signed_in; }, dispatcher, PlaylistDialogs{});
  asking->attach(window);
  window->view = "playlist_contents";
  const std::vector<Record> rows = opened(mix, {"vidAAAAAAA1"});
  window->results->set_media_items(rows);
  const Record playlist{{"id", mix}, {"type", "playlist"}, {"title", "Mix"}, {"library_owned", true}};
  struct Case {
    const char* name;
    std::function<void()> ask;
    std::string title;
  };
  const Case cases[] = {
      {"delete the playlist", [&] { asking->delete_playlist(playlist, nullptr); },
       _("playlist_delete_title")},
      {"remove the video", [&] { asking->remove_video(rows[0], window->results); },
       _("playlist_remove_video_title")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> titles;
    long style = 0;
    {
      // Lives only around the call that asks: the box is modal, so it has been answered by the
      // time ask() returns.
      ScopedModalAnswerer no([&](wxDialog& dialog) {
        titles.push_back(from_wx(dialog.GetTitle()));
        // The style stays 0 for any other kind of dialog, and the checks on it below then fail.
        if (const auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) style = box->GetMessageDialogStyle();
        return wxID_NO;
      });
      c.ask();
    }
    settle();
    // Comparing the whole list also shows that one dialog appeared and not several.
    EXPECT_EQ(titles, std::vector<std::string>{c.title}) << c.name;
    EXPECT_NE(style & wxYES_NO, 0) << c.name;
    EXPECT_NE(style & wxNO_DEFAULT, 0) << c.name << ": Enter would answer Yes";
  }
  EXPECT_EQ(account_.playlist_ids().size(), 2u);
  EXPECT_EQ(account_.playlist_videos(mix), std::vector<std::string>{"vidAAAAAAA1"});
  EXPECT_TRUE(window->spoken.empty());
}

TEST_F(PlaylistControllerTest, RemovingAVideoCancelsTheListLoadAndFollowsInTheListsAndThePlayQueue) {
  window->view = "playlist_contents";
  const std::vector<Record> rows = opened(mix, {"vidAAAAAAA1", "vidBBBBBBB2", "vidCCCCCCC3"});
  window->results->set_media_items(rows);
  // The third video plays, at index 2, so taking out the second has to shift the position without
  // losing the video.
  window->manager.load_search_results(window->results->media_items(), "vidCCCCCCC3",
                                      window->results->play_list_source());
  window->playing = "vidCCCCCCC3";

  answer = wxID_NO;
  controller->remove_video(rows[1], window->results);
  settle();
  EXPECT_EQ(window->cancels, 0) << "a No changes nothing";
  EXPECT_TRUE(window->spoken.empty());

  answer = wxID_YES;
  controller->remove_video(rows[1], window->results);
  // Checked before any posted call has run, so the cancel must have happened within remove_video
  // itself.
  EXPECT_EQ(window->cancels, 1) << "the pending collection load is cancelled before the removal is sent";
  ASSERT_TRUE(reported());
  EXPECT_EQ(window->status.back(), _("playlist_removed_video", {{"playlist", "Mix"}}));
  EXPECT_EQ(questions.back(),
            _("playlist_remove_video_confirm", {{"title", "Song vidBBBBBBB2"}, {"playlist", "Mix"}}));
  EXPECT_EQ(account_.playlist_videos(mix), (std::vector<std::string>{"vidAAAAAAA1", "vidCCCCCCC3"}));
  EXPECT_EQ(ids(*window->results), (std::vector<std::string>{"vidAAAAAAA1", "vidCCCCCCC3"}))
      << "filtered once";
  EXPECT_EQ(window->invalidated, std::vector<std::string>{mix});
  EXPECT_EQ(ids(window->manager.current_search_results()),
            (std::vector<std::string>{"vidAAAAAAA1", "vidCCCCCCC3"}));
  // The entry removed stood before the playing one, so the index goes from 2 to 1.
  EXPECT_EQ(window->manager.current_search_index(), 1) << "still on the playing video";

  // The playing video's own entry: the play model keeps the list but no position.
  controller->remove_video(window->results->media_items()[1], window->results);
  ASSERT_TRUE(reported());
  EXPECT_EQ(ids(window->manager.current_search_results()), std::vector<std::string>{"vidAAAAAAA1"});
  EXPECT_EQ(window->manager.current_search_index(), -1);

  // Not from an owned playlist: refused, no question, no cancel.
  questions.clear();
  controller->remove_video(video("vidAAAAAAA1"), nullptr);
  EXPECT_EQ(window->spoken.back(), _("playlist_remove_video_not_allowed"));
  EXPECT_TRUE(questions.empty());
  // One cancel for each of the two accepted removals; neither the No nor the refusal adds any.
  EXPECT_EQ(window->cancels, 2);
}

// An add or a removal the API refuses with a reason that has no message of its own says what its
// HTTP status means, not "try again".
TEST_F(PlaylistControllerTest, ARefusedAddOrRemovalWithoutAKnownReasonSaysWhatItsStatusMeans) {
  struct Case {
    const char* what;
    test::FakeResponse answer;
    std::string said;
  };
  const Case cases[] = {
      {"the playlist is gone", test::playlist_not_found(), _("interaction_failed_not_found")},
      {"refused for a reason of its own",
       test::FakeResponse(
           403, test::api_error_body(403, "playlistItemsNotAccessible",
                                     "The request is not properly authorized.", "youtube.playlistItem")),
       _("interaction_failed_forbidden")},
  };
  window->view = "playlist_contents";
  // Picks the request that fails. Every round sends one insert and one deletion, and opened()
  // writes to the account without going through the API, so round 2 hits the second of each.
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    account_.fail("POST", "playlistItems", round, c.answer);
    picks = {choose(mix)};
    controller->add_video(video("vidAAAAAAA1"));
    ASSERT_TRUE(reported());
    EXPECT_EQ(window->status.back(), c.said);

    const std::vector<Record> rows = opened(mix, {"vidBBBBBBB2"});
    window->results->set_media_items(rows);
    account_.fail("DELETE", "playlistItems", round, c.answer);
    controller->remove_video(rows[0], window->results);
    ASSERT_TRUE(reported());
    EXPECT_EQ(window->status.back(), c.said);
    EXPECT_EQ(ids(*window->results), std::vector<std::string>{"vidBBBBBBB2"}) << "the row stays";
  }
  // opened() added the same video once per round and both deletions were refused, so it is there
  // twice. The first video never got in.
  EXPECT_EQ(account_.playlist_videos(mix), (std::vector<std::string>{"vidBBBBBBB2", "vidBBBBBBB2"}));
}

// The Library page's count of a playlist follows a removal and an add made elsewhere, on the
// row where the cursor stays: it is never left saying what the playlist held before.
TEST_F(PlaylistControllerTest, TheLibrarysCountOfAPlaylistFollowsARemovalAndAnAdd) {
  const std::vector<Record> rows = opened(mix, {"vidAAAAAAA1", "vidBBBBBBB2"});
  ASSERT_TRUE(show_library());
  ui::LibraryListCtrl* library = window->library->list();
  // Stays at -1 if the playlist is not listed, which the check after the loop catches before the
  // value is used as a row.
  long mix_row = -1;
  for (std::size_t row = 0; row < library->media_items().size(); ++row)
    if (library->media_items()[row].value("id", "") == mix) mix_row = static_cast<long>(row);
  ASSERT_GE(mix_row, 0);
  // Reads what the list shows on screen, the number with its noun, while the next helper reads the
  // bare number the page keeps. The two are stored apart, so one could go stale without the other.
  const auto count_read = [&] { return library->OnGetItemText(mix_row, 3); };
  const auto count_kept = [&] {
    for (const Record& row : window->library->store().items("playlists"))
      if (row.value("id", "") == mix) return row.value("item_count_formatted", "");
    return std::string();
  };
  EXPECT_EQ(count_read(), "2 videos");
  // Puts the cursor on the playlist's row first, so that an update which rebuilt the list and lost
  // the focus would be noticed.
  library->move_cursor_to(mix_row);

  window->view = "playlist_contents";
  window->results->set_media_items(rows);
  controller->remove_video(rows[0], window->results);
  ASSERT_TRUE(reported());
  EXPECT_EQ(count_read(), "1 video");
  EXPECT_EQ(count_kept(), "1") << "the section the page keeps, shown again on its next visit";
  EXPECT_EQ(library->GetFocusedItem(), mix_row) << "the cursor stays on its row";

  picks = {choose(mix)};
  controller->add_video(video("vidCCCCCCC3"));
  ASSERT_TRUE(reported());
  EXPECT_EQ(count_read(), "2 videos");
  EXPECT_EQ(count_kept(), "2");
  EXPECT_EQ(library->GetFocusedItem(), mix_row);
}

TEST_F(PlaylistControllerTest, SavingAndUnsavingAPlaylistLocally) {
  const Record row = {{"type", "playlist"}, {"id", "PLsaved"}, {"title", "Kept"}};
  // The same call twice: the first finds the playlist unsaved and adds it, the second finds it
  // saved and removes it.
  controller->toggle_saved(row, nullptr);
  controller->toggle_saved(row, nullptr);
  controller->toggle_saved({{"type", "playlist"}, {"id", "PLnotitle"}, {"title", ""}}, nullptr);
  controller->toggle_saved(video("vidAAAAAAA1"), nullptr);
  EXPECT_EQ(window->spoken, (std::vector<std::string>{_("saved_playlist_added", {{"playlist", "Kept"}}),
                                                      _("saved_playlist_removed", {{"playlist", "Kept"}}),
                                                      _("saved_playlist_add_failed", {{"playlist", ""}}),
                                                      _("playlist_delete_not_allowed")}));
  // Three reloads for four calls: the failed save reloads the section too, while the video is
  // refused before that point.
  EXPECT_EQ(window->reloaded, std::vector<std::string>(3, "saved_playlists"));
}

}  // namespace
}  // namespace vt::app
