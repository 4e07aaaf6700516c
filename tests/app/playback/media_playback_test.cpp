// SPDX-License-Identifier: MIT
// The media playback controller with real lists under Xvfb and a recording player: the launch
// table and its gate, a launch posted while the main window goes, which list becomes current
// and when a history row resumes, the details lookup with its generations and failures, and
// the clipboard copy (a refusal through the seam, one copy through the real clipboard).
#include "app/playback/media_playback.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <atomic>
#include <mutex>

#include "app/playback/play_launch.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "support/fake_media_list_owner.h"
#include "support/gui_support.h"
#include "support/refused_threads.h"
#include "ui/dialogs/video_info.h"
#include "ui/lists/video_list_ctrl.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

// These use the clipboard of their display, which no other test may take meanwhile.
VT_TEST_ON_OWN_DISPLAY("MediaPlaybackTest.ACopyReachesTheRealClipboard");

using vt::_;
using vt::Record;
using vt::app::MediaPlaybackController;
using vt::app::PlayerLoad;
using namespace std::chrono_literals;

// Eleven characters, the length of a video id. The refusal table below uses the same id one
// character shorter and one longer.
constexpr const char* VIDEO_ID = "dQw4w9WgXcQ";

// Writes a load as title|channel|resume|mode, with "-" for an absent value and the seconds cut to
// a whole number: "Title", "Chan", 12.0 and "video" give "Title|Chan|12|video". An absent resume
// ("-") stays distinct from a resume at zero ("0"), which the history test depends on.
std::string describe(const PlayerLoad& load) {
  auto text = [](const std::optional<std::string>& value) { return value ? *value : std::string("-"); };
  return text(load.title_hint) + "|" + text(load.channel_hint) + "|" +
         (load.resume_from_seconds ? std::to_string(static_cast<int>(*load.resume_from_seconds)) : "-") +
         "|" + load.media_mode;
}

/// The player window as a list of what was asked of it.
struct RecordingPlayer final : vt::app::PlayerPort {
  // One list for every kind of call, so a comparison also checks the order: "open" has to come
  // before "load" or "play".
  std::vector<std::string> calls;
  // When false, open_window still records "open" but reports failure, as if the player window
  // could not be made.
  bool window_available = true;
  // Holds both answers at once: no value means that the window is closed, a value is the id of the
  // video in it.
  std::optional<std::string> playing;
  vt::PlayerSettings settings_seen;

  bool is_open() const override { return playing.has_value(); }
  std::optional<std::string> current_video_id() const override { return playing; }
  bool open_window(const vt::PlayerSettings& settings) override {
    settings_seen = settings;
    calls.emplace_back("open");
    return window_available;
  }
  void load_new_video_by_id(const std::string& id, const PlayerLoad& load) override {
    calls.push_back("load " + id + " " + describe(load));
  }
  void play_url(const std::string& url, const PlayerLoad& load) override {
    calls.push_back("play " + url + " " + describe(load));
  }
};

// The main window as a set of switches. A test changes a field and the next call of the controller
// sees it, since both share this one object; spoken and opened record what the controller asked
// for.
struct FakeHost final : vt::app::PlayLaunchHost {
  // Set to false, it stands for a main window that has gone while the object itself still exists,
  // so the tests can check that nothing more was spoken.
  bool alive = true;
  std::vector<std::string> spoken;
  std::vector<std::string> opened;
  vt::services::PlaylistManager manager;
  vt::PlayerSettingsValues values;
  wxWindow* active = nullptr;
  wxWindow* queue = nullptr;
  wxWindow* history = nullptr;
  bool history_shows_playback = true;
  wxWindow* parent = nullptr;

  bool is_alive() const override { return alive; }
  void speak(const std::string& message) override { spoken.push_back(message); }
  void open_collection_item(const Record& item) override { opened.push_back(item.value("id", "")); }
  vt::services::PlaylistManager& playlist_manager() override { return manager; }
  vt::PlayerSettingsValues player_settings_values() override { return values; }
  wxWindow* active_list() override { return active; }
  vt::ui::CommandItem command;
  vt::ui::CommandItem active_command_item() override { return command; }
  wxWindow* queue_list() override { return queue; }
  bool is_playback_history(const wxWindow* list) override {
    // Null is ruled out first: without that, a null list would equal a history that was never set
    // and count as playback history.
    return list != nullptr && list == history && history_shows_playback;
  }
  wxWindow* dialog_parent() override { return parent; }
};

Record video(const std::string& id, const std::string& title = "Song") {
  return {{"id", id}, {"type", "video"}, {"title", title}, {"channel", "Band"}};
}

// Wires a real controller to a recording player, a fake host and three real lists. Launches and
// finished lookups wait in a queue until a test calls run_pending, so a test can change the world
// between the request and its execution.
class MediaPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame is the parent of the three lists and deletes them with itself; the pointers kept
    // here own nothing.
    frame_ = new wxFrame(nullptr, wxID_ANY, "Lists");
    results_ = new vt::ui::VideoListCtrl(frame_, wxID_ANY, owner_);
    queue_ = new vt::ui::VideoListCtrl(frame_, wxID_ANY, owner_);
    history_ = new vt::ui::VideoListCtrl(frame_, wxID_ANY, owner_);
    host_->active = results_;
    host_->queue = queue_;
    host_->history = history_;
    host_->parent = frame_;
    make_controller();
  }
  void TearDown() override {
    // Workers end before the lists go, because a lookup may still be using the fixture through its
    // hook. The loop afterwards lets the deferred deletion of the frame happen while owner_, to
    // which the lists were given, still exists.
    vt::wait_for_spawned_threads(5s);
    frame_->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  // Replaces the controller and attaches the new one to the same host and player, so the
  // recordings go on. Hooks left empty keep the program's own lookup and clipboard copy.
  void make_controller(vt::app::MediaPlaybackHooks hooks = {}) {
    controller_ = std::make_shared<MediaPlaybackController>(player_, dispatcher_, std::move(hooks));
    controller_->attach(host_);
  }
  /// Runs what was posted (launches, finished lookups) once the lookup workers have ended.
  void settle() {
    // The order matters: a worker posts its result as it ends, so running the queue first would
    // leave that result waiting. A failed assertion returns from this helper only, with the queue
    // not run.
    ASSERT_TRUE(vt::wait_for_spawned_threads(10s));
    dispatcher_->run_pending();
  }
  // Launches with a fixed title, channel and mode and returns just this launch's calls, the record
  // being cleared first. An empty answer means that the launch was refused before the window was
  // asked to open.
  std::vector<std::string> launched(const std::string& value, const std::string& hint,
                                    std::optional<double> resume = std::nullopt) {
    player_->calls.clear();
    controller_->launch(value, hint, "Title", "Chan", resume, "video");
    dispatcher_->run_pending();
    return player_->calls;
  }

  // Declared first and therefore destroyed last among the members, after the controller.
  vt::test::FakeMediaListOwner owner_;
  wxFrame* frame_ = nullptr;
  vt::ui::VideoListCtrl* results_ = nullptr;
  vt::ui::VideoListCtrl* queue_ = nullptr;
  vt::ui::VideoListCtrl* history_ = nullptr;
  std::shared_ptr<RecordingPlayer> player_ = std::make_shared<RecordingPlayer>();
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  std::shared_ptr<vt::QueueDispatcher> dispatcher_ = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<MediaPlaybackController> controller_;
};

// Ctrl+Enter: the active row goes through its list's own activation wherever the keyboard
// focus is (a video plays, a playlist opens); without a row it says so.
TEST_F(MediaPlaybackTest, ActivateSelectedActivatesTheRowAsItsListDoesOrSaysThereIsNone) {
  const Record playlist{{"id", "PL123"}, {"type", "playlist"}, {"title", "Mix"}};
  // The rows stand at the indexes the cases name: the video at 0, the playlist at 1.
  results_->set_media_items({video(VIDEO_ID), playlist});
  const std::string none = _("no_item_selected");
  struct Case {
    const char* name;
    vt::ui::CommandItem command;
    std::vector<std::string> activated;
    std::vector<std::string> spoken;
  };
  // Three ways of having no row end in the same message: no list at all, a list with no record and
  // index -1, and a record that is an empty object. The last one has a valid index, so checking
  // the index alone would not be enough.
  const std::vector<Case> cases = {
      {"no list", {}, {}, {none}},
      {"no row", {results_, std::nullopt, -1}, {}, {none}},
      {"an empty record", {results_, Record::object(), 0}, {}, {none}},
      {"a video", {results_, video(VIDEO_ID), 0}, {std::string("play ") + VIDEO_ID + " video"}, {}},
      {"a playlist", {results_, playlist, 1}, {"open PL123"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner_.calls.clear();
    host_->spoken.clear();
    // The row reaches the controller through the host's command item; nothing in this test gives a
    // list the keyboard focus.
    host_->command = c.command;
    controller_->activate_selected();
    EXPECT_EQ(owner_.calls, c.activated);
    EXPECT_EQ(host_->spoken, c.spoken);
  }
}

// The hint and the form of the value together choose between loading by id and playing an address.
// A bare id, blanks around it included, and a plain watch link both become a load by id. A
// playlist link is played as an address even under the "video" hint.
TEST_F(MediaPlaybackTest, LaunchTable) {
  const std::string watch = std::string("https://www.youtube.com/watch?v=") + VIDEO_ID;
  const std::string playlist_link = "https://www.youtube.com/playlist?list=PL123";
  struct Case {
    std::string value;
    std::string hint;
    std::optional<double> resume;
    std::vector<std::string> calls;
  };
  // The resume time survives for single videos (12 and 42) but is dropped for playlists: 30 goes
  // in and "-" comes out. Under the "url" hint the address is passed on unchanged, "&t=5"
  // included. Collection ids are expanded into full addresses, with "/videos" added for a channel.
  const std::vector<Case> cases = {
      {VIDEO_ID, "video", 12, {"open", std::string("load ") + VIDEO_ID + " Title|Chan|12|video"}},
      {std::string("  ") + VIDEO_ID + " ",
       "video",
       {},
       {"open", std::string("load ") + VIDEO_ID + " Title|Chan|-|video"}},
      {watch, "video", {}, {"open", std::string("load ") + VIDEO_ID + " Title|Chan|-|video"}},
      {playlist_link, "video", {}, {"open", "play " + playlist_link + " Title|Chan|-|video"}},
      {"PL_ab-12",
       "playlist",
       30,
       {"open", "play https://www.youtube.com/playlist?list=PL_ab-12 Title|Chan|-|video"}},
      {playlist_link, "playlist", 30, {"open", "play " + playlist_link + " Title|Chan|-|video"}},
      {"UCabcdefghijklmnop",
       "channel",
       {},
       {"open", "play https://www.youtube.com/channel/UCabcdefghijklmnop/videos Title|Chan|-|video"}},
      {watch + "&t=5", "url", 42, {"open", "play " + watch + "&t=5 Title|Chan|42|video"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " as " + c.hint);
    EXPECT_EQ(launched(c.value, c.hint, c.resume), c.calls);
  }
  EXPECT_TRUE(host_->spoken.empty());
}

TEST_F(MediaPlaybackTest, HostileValuesAreRefusedAloudAndOpenNoWindow) {
  const std::string refused_address = _("player_address_refused");
  const std::string bad_id = _("player_invalid_video_id");
  const std::string bad_collection = _("launch_invalid_collection_id");
  // The hint decides which refusal is spoken. Under "video", a value that is not an id is tried as
  // an address, so ten or twelve characters are refused as an address; a link on the right host
  // whose v= part is malformed is refused as an id. Under "playlist" and "channel" the whole value
  // must be a plain collection id, and an empty one is refused too.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"file:///etc/passwd", "url", refused_address},
      {"file:///etc/passwd", "video", refused_address},
      {"https://evil.example/watch?v=dQw4w9WgXcQ", "url", refused_address},
      {"javascript://www.youtube.com/%0aalert(1)", "url", refused_address},
      {"https://www.youtube.com@evil.example/watch?v=x", "url", refused_address},
      {"ytdl://dQw4w9WgXcQ", "url", refused_address},
      {"dQw4w9WgXc", "video", refused_address},    // 10 id characters: not an id, not an address
      {"dQw4w9WgXcQQ", "video", refused_address},  // 12
      {"https://www.youtube.com/watch?v=--x%0a--edl", "video", bad_id},
      {"PL1&list=x#frag", "playlist", bad_collection},
      {"PL1/../../evil", "playlist", bad_collection},
      {"UC..%2f..%2fevil", "channel", bad_collection},
      {"UCabc\nloadfile x", "channel", bad_collection},
      {"", "playlist", bad_collection},
  };
  for (const auto& [value, hint, message] : cases) {
    SCOPED_TRACE(value + " as " + hint);
    host_->spoken.clear();
    // No call at all, not even "open": the value has to be checked before the window is asked for,
    // or a refused launch would still bring up a player.
    EXPECT_TRUE(launched(value, hint).empty());
    EXPECT_EQ(host_->spoken, std::vector<std::string>{message});
  }
}

TEST_F(MediaPlaybackTest, TheLaunchBringsTheMainWindowsSettingsAndReportsAMissingWindow) {
  host_->values.volume = 35;
  host_->values.repeat_mode = "all";
  host_->values.seek_step_long = 90;
  host_->values.max_video_height = 480;
  (void)launched(VIDEO_ID, "video");
  EXPECT_EQ(player_->settings_seen.volume, 35);
  EXPECT_EQ(player_->settings_seen.repeat_mode, "all");
  EXPECT_EQ(player_->settings_seen.seek_step_long, 90);

  // "open" stands alone in the expected calls: once the window is missing, no load may follow, and
  // the user hears the error instead.
  player_->window_available = false;
  EXPECT_EQ(launched(VIDEO_ID, "video"), std::vector<std::string>{"open"});
  EXPECT_EQ(host_->spoken, std::vector<std::string>{_("player_error")});
}

// A launch checks the host when it runs, not just when it is asked for. The host is therefore
// switched off between the two; a check made only at the call would let this launch through.
TEST_F(MediaPlaybackTest, APostedLaunchDoesNothingOnceTheMainWindowOrControllerIsGone) {
  controller_->launch(VIDEO_ID);
  host_->alive = false;
  dispatcher_->run_pending();
  EXPECT_TRUE(player_->calls.empty());
  EXPECT_TRUE(host_->spoken.empty());

  host_->alive = true;
  controller_->launch(VIDEO_ID);
  // The host is alive again, so only the missing controller can stop this launch. The posted work
  // must not keep the controller alive either, or the video would still be played.
  controller_.reset();
  dispatcher_->run_pending();
  EXPECT_TRUE(player_->calls.empty());
}

TEST_F(MediaPlaybackTest, ASearchRowMakesItsListCurrentAndAQueueRowLeavesIt) {
  // The ids differ, so the index found below, 1, can only come from the row that was played.
  results_->update_items({video("aaaaaaaaaaa"), video("bbbbbbbbbbb", "Second"), video("ccccccccccc")});
  controller_->play_video_item(results_->media_items()[1], false, results_, "audio");
  dispatcher_->run_pending();
  EXPECT_EQ(player_->calls, (std::vector<std::string>{"open", "load bbbbbbbbbbb Second|Band|-|audio"}));
  EXPECT_EQ(host_->manager.current_search_results().size(), 3u);
  EXPECT_EQ(host_->manager.current_search_index(), 1);
  // The manager remembers which list the results came from, not just a copy of its rows.
  EXPECT_TRUE(host_->manager.owns_active_source(results_->play_list_source()));

  // Playing from the queue leaves the search list as it was: still three results with index 1,
  // although the queue holds a single row.
  queue_->update_items({video("qqqqqqqqqqq")});
  controller_->play_item(queue_->media_items()[0], queue_);
  dispatcher_->run_pending();
  EXPECT_EQ(host_->manager.current_search_results().size(), 3u);
  EXPECT_EQ(host_->manager.current_search_index(), 1);

  // Without a source list the page's own list counts; a list without the record stays aside.
  results_->update_items({video("ddddddddddd")});
  // This record is in none of the lists, so the three earlier results stay. The next call plays
  // the active list's own row, and that list of one takes their place. The queue is not run in
  // between: the current list changes during play_item itself, before the launch.
  controller_->play_item(video("eeeeeeeeeee"));
  EXPECT_EQ(host_->manager.current_search_results().size(), 3u);
  controller_->play_item(results_->media_items()[0]);
  EXPECT_EQ(host_->manager.current_search_results().size(), 1u);
}

TEST_F(MediaPlaybackTest, AListWhoseStoredTextDiffersFromItsCleanedFormStillBecomesCurrent) {
  // The entity in the title and the blanks around "Cartoons" are what cleaning changes. If the
  // played row were compared with the list in raw form on one side and cleaned form on the other,
  // it would not be found.
  Record row = video("aaaaaaaaaaa", "Tom &amp; Jerry");
  row["source_collection_type"] = "playlist";
  row["source_collection_id"] = "PL1";
  row["source_collection_title"] = " Cartoons ";
  std::vector<Record> rows = {video("zzzzzzzzzzz"), row};
  // A list that keeps its records as received (the result list cleans what it is given).
  struct RawList final : vt::ui::SelectableList, wxWindow {
    RawList(wxWindow* parent, std::vector<Record> records)
        : wxWindow(parent, wxID_ANY), rows(std::move(records)) {}
    wxWindow* list_window() override { return this; }
    const std::vector<Record>* list_media_items() const override { return &rows; }
    long row_count() const override { return static_cast<long>(rows.size()); }
    long GetFocusedItem() const override { return -1; }
    long GetFirstSelected() const override { return -1; }
    void Select(long, bool) override {}
    void Focus(long) override {}
    void EnsureRowVisible(long) override {}
    std::vector<Record> rows;
  };
  // A child window of the frame, which deletes it; the test must not.
  auto* raw = new RawList(frame_, rows);
  controller_->play_item(row, raw);
  // Checked before the queue runs, since the list becomes current at once. The index is 1 because
  // another video stands before the row.
  ASSERT_EQ(host_->manager.current_search_results().size(), 2u);
  EXPECT_EQ(host_->manager.current_search_index(), 1);
  // The context is made from the row's source_collection fields, with the blanks around the title
  // removed.
  EXPECT_EQ(host_->manager.get_current_list_context(),
            (Record{{"type", "playlist"}, {"id", "PL1"}, {"title", "Cartoons"}}));
  dispatcher_->run_pending();
  // The player gets the decoded title, "Tom & Jerry", even though the list still holds the entity.
  EXPECT_EQ(player_->calls.back(), "load aaaaaaaaaaa Tom & Jerry|Band|-|video");
}

// The limit is exclusive: 6 seconds resumes at 6 and is announced, 5 starts at 0 without a word. A
// history row with too small a position, or none, asks for 0 explicitly, whereas a row from the
// results leaves the resume time unset ("-") even with 6 seconds stored.
TEST_F(MediaPlaybackTest, APlaybackHistoryRowResumesPastFiveSeconds) {
  struct Case {
    // A Record rather than a number, so that a case can hold null for a row without a position.
    Record position;
    bool from_history;
    std::string resume;
    bool announced;
  };
  const std::vector<Case> cases = {
      {6, true, "6", true},        {5, true, "0", false},  {0, true, "0", false},
      {nullptr, true, "0", false}, {6, false, "-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.dump() + (c.from_history ? " from history" : " from results"));
    Record row = video("hhhhhhhhhhh", "Old");
    // A null case leaves the key out altogether, so it covers the missing field and not a stored
    // null.
    if (!c.position.is_null()) row["last_position_seconds"] = c.position;
    vt::ui::VideoListCtrl* list = c.from_history ? history_ : results_;
    list->update_items({row});
    host_->spoken.clear();
    player_->calls.clear();
    // The row is read back from the list, so the controller gets the record as the list holds it,
    // together with its source.
    controller_->play_item(list->media_items()[0], list);
    dispatcher_->run_pending();
    EXPECT_EQ(player_->calls.back(), "load hhhhhhhhhhh Old|Band|" + c.resume + "|video");
    EXPECT_EQ(host_->spoken, c.announced
                                 ? std::vector<std::string>{_("attempting_resume", {{"title", "Old"}})}
                                 : std::vector<std::string>{});
  }
}

TEST_F(MediaPlaybackTest, RowsWithoutIdTitleOrChannelAndCollectionRows) {
  // The id is taken from the short link when the record has none. The missing title becomes the
  // translated placeholder, while the missing channel stays unset.
  controller_->play_item({{"url", "https://youtu.be/dQw4w9WgXcQ"}}, nullptr);
  dispatcher_->run_pending();
  EXPECT_EQ(player_->calls.back(), std::string("load ") + VIDEO_ID + " " + _("unknown_title") + "|-|-|video");

  player_->calls.clear();
  // With neither id nor address there is nothing to launch: this is spoken and the window stays
  // closed.
  controller_->play_item({{"title", "Nothing"}});
  dispatcher_->run_pending();
  EXPECT_TRUE(player_->calls.empty());
  EXPECT_EQ(host_->spoken.back(), _("cannot_play_missing_info"));

  // Collection rows go to the host, which opens them as pages; the player is not involved.
  controller_->play_item({{"type", "channel"}, {"id", "UCabcdefghijk"}});
  controller_->play_item({{"type", "playlist"}, {"id", "PL1"}});
  dispatcher_->run_pending();
  EXPECT_TRUE(player_->calls.empty());
  EXPECT_EQ(host_->opened, (std::vector<std::string>{"UCabcdefghijk", "PL1"}));
}

// The record without an id stands before "b", so the search has to pass over it instead of
// stopping or failing there. A missing id, an empty id and a null list each answer with no value.
TEST(CurrentVideoIdInItems, AnswersTheIdItselfOnlyWhenARecordHasIt) {
  const std::vector<Record> items = {{{"id", "a"}}, {{"title", "no id"}}, {{"id", "b"}}};
  EXPECT_EQ(vt::app::current_video_id_in_items(std::nullopt, &items), std::nullopt);
  EXPECT_EQ(vt::app::current_video_id_in_items("", &items), std::nullopt);
  EXPECT_EQ(vt::app::current_video_id_in_items("b", nullptr), std::nullopt);
  EXPECT_EQ(vt::app::current_video_id_in_items("c", &items), std::nullopt);
  EXPECT_EQ(vt::app::current_video_id_in_items("b", &items), "b");
}

TEST_F(MediaPlaybackTest, PlayerQueriesAskTheOpenWindowOnly) {
  EXPECT_EQ(controller_->current_player_video_id(), std::nullopt);
  // From here on the fake counts as open. Before that, the same question had no answer because the
  // window was closed.
  player_->playing = "b";
  const std::vector<Record> items = {{{"id", "a"}}, {{"id", "b"}}};
  EXPECT_EQ(controller_->current_player_video_id_in_items(&items), "b");
  EXPECT_TRUE(player_->calls.empty()) << "a query never opens the window";
}

/// Details lookups that answer from a table and count their calls.
struct DetailsSource {
  // Lookups run on worker threads while the test thread reads the count, so both take this lock.
  std::mutex mutex;
  std::vector<std::string> asked;
  // Changed without the lock, which works because the tests set it only after settle has seen the
  // workers end.
  bool fail = false;
  std::optional<Record> lookup(const std::string& id, const std::string& title) {
    std::lock_guard lock(mutex);
    // Recorded before any outcome is chosen, so a lookup that throws or finds nothing is counted
    // as well.
    asked.push_back(id + " " + title);
    // Thrown on the worker: the controller has to catch it there and turn it into a failed lookup,
    // since an exception that leaves a thread ends the program.
    if (fail) throw std::runtime_error("token refresh failed");
    if (id == "nnnnnnnnnnn") return std::nullopt;
    return Record{{"title", "Details of " + id}, {"channel", "Band"}};
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return asked.size();
  }
};

// Adds a scripted lookup to the fixture and answers each dialog that opens, so the tests can
// compare how many lookups ran with how many results were shown.
class ItemInfoTest : public MediaPlaybackTest {
 protected:
  void SetUp() override {
    // The base part comes first because it builds the lists and fills the host. The controller it
    // makes is then replaced by one that has the lookup hook.
    MediaPlaybackTest::SetUp();
    vt::app::MediaPlaybackHooks hooks;
    hooks.video_details = [this](const std::string& id, const std::string& title) {
      return source_.lookup(id, title);
    };
    make_controller(std::move(hooks));
  }
  DetailsSource source_;
  std::vector<std::string> dialogs_;
  // Declared after dialogs_, so it is destroyed before the list its callback writes to. Each
  // dialog is cancelled at once, and one that is not a details dialog leaves "?" so that it cannot
  // pass unnoticed.
  vt::ScopedModalAnswerer answerer_{[this](wxDialog& dialog) {
    auto* info = dynamic_cast<vt::ui::VideoInfoDialog*>(&dialog);
    dialogs_.push_back(info != nullptr ? vt::from_wx(info->info_text->GetValue()) : "?");
    return wxID_CANCEL;
  }};
};

// The second request for A is dropped because A is still pending: nothing is spoken and no lookup
// starts. The request for B replaces A as the newest. A's lookup still runs to its end, hence two
// lookups, but its late result is discarded and only B's dialog opens.
TEST_F(ItemInfoTest, OnlyTheNewestRequestIsShownAndARepeatWhilePendingIsIgnored) {
  controller_->show_item_info(video("aaaaaaaaaaa", "A"));
  controller_->show_item_info(video("aaaaaaaaaaa", "A"));
  controller_->show_item_info(video("bbbbbbbbbbb", "B"));
  EXPECT_EQ(host_->spoken, (std::vector<std::string>{_("fetching_details", {{"title", "A"}}),
                                                     _("fetching_details", {{"title", "B"}})}));
  settle();
  EXPECT_EQ(source_.count(), 2u);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_NE(dialogs_[0].find("Details of bbbbbbbbbbb"), std::string::npos) << dialogs_[0];
  EXPECT_EQ(controller_->info_in_flight_item_id(), std::nullopt);

  // Asking for A again after B's result starts a new lookup.
  controller_->show_item_info(video("aaaaaaaaaaa", "A"));
  settle();
  EXPECT_EQ(source_.count(), 3u);
  EXPECT_EQ(dialogs_.size(), 2u);
}

TEST_F(ItemInfoTest, ALookupThatFindsNothingOrFailsIsSpokenAndClearsThePendingMark) {
  // This id is the one for which the scripted lookup answers with no value.
  controller_->show_item_info(video("nnnnnnnnnnn", "Gone"));
  settle();
  EXPECT_EQ(host_->spoken.back(), _("could_not_fetch_details", {{"title", "Gone"}}));
  EXPECT_TRUE(dialogs_.empty());

  source_.fail = true;
  controller_->show_item_info(video("fffffffffff", "Broken"));
  settle();
  EXPECT_EQ(host_->spoken.back(), _("could_not_fetch_details", {{"title", "Broken"}}));
  EXPECT_EQ(controller_->info_in_flight_item_id(), std::nullopt);
  source_.fail = false;
  controller_->show_item_info(video("fffffffffff", "Broken"));
  settle();
  // The count goes 1 for the video not found, 2 for the failure and 3 for the repeat. Had the
  // failure left its pending mark behind, the repeat would have been ignored and the count would
  // have stayed at 2.
  EXPECT_EQ(source_.count(), 3u) << "the second request for the failed video went through";
  EXPECT_EQ(dialogs_.size(), 1u);
}

// A lookup whose thread cannot start is said to have failed and leaves nothing in flight, so
// the next ask of the same video looks it up.
TEST_F(ItemInfoTest, ALookupWhoseThreadCannotStartSaysSoAndIsAskedAgain) {
  {
    vt::test::RefusedThreadStarts refused;
    controller_->show_item_info(video("aaaaaaaaaaa", "A"));
  }
  // Both messages are there without settle: with no worker to post a result, the failure has to be
  // reported within the call itself.
  EXPECT_EQ(host_->spoken, (std::vector<std::string>{_("fetching_details", {{"title", "A"}}),
                                                     _("could_not_fetch_details", {{"title", "A"}})}));
  EXPECT_EQ(controller_->info_in_flight_item_id(), std::nullopt);
  controller_->show_item_info(video("aaaaaaaaaaa", "A"));
  settle();
  // One lookup in all: the refused start never reached the source, and the second request did.
  EXPECT_EQ(source_.count(), 1u);
  EXPECT_EQ(dialogs_.size(), 1u);
}

TEST_F(ItemInfoTest, RecordsWithoutDetailsAndAResultAfterTheWindowWent) {
  // Each record lacks something different: the first is not a video, the second has no id and the
  // third has an id but no type. All are turned down before a lookup starts, which the count of
  // zero confirms.
  const std::vector<Record> no_details = {{{"type", "playlist"}, {"id", "PL1"}},
                                          {{"type", "video"}, {"title", "No id"}},
                                          {{"id", "aaaaaaaaaaa"}}};
  for (const Record& item : no_details) {
    host_->spoken.clear();
    controller_->show_item_info(item);
    EXPECT_EQ(host_->spoken, std::vector<std::string>{_("details_not_available")}) << item.dump();
  }
  EXPECT_EQ(source_.count(), 0u);

  host_->spoken.clear();
  // Without a title the message uses the translated "not applicable" text, and the lookup still
  // goes ahead on the id alone.
  controller_->show_item_info({{"type", "video"}, {"id", "ccccccccccc"}});
  EXPECT_EQ(host_->spoken, std::vector<std::string>{_("fetching_details", {{"title", _("not_applicable")}})});
  // Switched off before the result is taken from the queue. The result must then neither speak nor
  // open a dialog, yet the pending mark still has to be cleared.
  host_->alive = false;
  settle();
  EXPECT_EQ(host_->spoken.size(), 1u);
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_EQ(controller_->info_in_flight_item_id(), std::nullopt);
}

TEST_F(MediaPlaybackTest, AClipboardRefusalIsSpokenAsAFailure) {
  bool takes = false;
  std::vector<std::string> offered;
  vt::app::MediaPlaybackHooks hooks;
  // The answer is read through a reference, so changing takes later alters the outcome without
  // building another controller.
  hooks.copy_text = [&](const std::string& text) {
    offered.push_back(text);
    return takes;
  };
  make_controller(std::move(hooks));
  // An empty label falls back to the translated word for plain text, both in this message and as
  // the item named.
  controller_->copy_to_clipboard("https://example.org/x", "");
  EXPECT_EQ(host_->spoken.back(), _("copy_failed", {{"item", _("clipboard_item_text")}}));
  takes = true;
  controller_->copy_to_clipboard("https://example.org/x", _("clipboard_item_url"));
  EXPECT_EQ(host_->spoken.back(), _("copied", {{"item", _("clipboard_item_url")}}));
  EXPECT_EQ(offered.size(), 2u);
}

TEST_F(MediaPlaybackTest, ACopyReachesTheRealClipboard) {
  frame_->Show();
  const std::string text = std::string("https://www.youtube.com/watch?v=") + VIDEO_ID;
  controller_->copy_to_clipboard(text, _("clipboard_item_url"));
  EXPECT_EQ(host_->spoken.back(), _("copied", {{"item", _("clipboard_item_url")}}));
  // wx gives out clipboard data only between Open and Close. Nothing after a successful Open uses
  // a fatal assertion until Close is reached, so a failed read does not leave the clipboard held
  // open.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject data;
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  wxTheClipboard->Close();
  EXPECT_EQ(vt::from_wx(data.GetText()), text);
}

}  // namespace
