// SPDX-License-Identifier: MIT
// The main window's operations hand on to the controller that owns each: a table of every
// operation with the call that reaches its controller (mapped arguments, defaults and fixed
// values), the values handed back, the stand-ins that do and report nothing, the Back history's
// "given as none" versus "left out", and the account operations through the real controller.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>

#include <functional>

#include "app/main_frame.h"
#include "app/settings/account_controller.h"
#include "app/settings/settings_controller.h"
#include "core/translations.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "ui/command_ids.h"
#include "ui/lists/video_list_ctrl.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::Record;
using vt::app::MainFrame;
using vt::app::PreviousView;
using Calls = std::vector<std::string>;

// Present values are quoted so that an empty string, logged as '', can be told from an absent one,
// logged as none. The id "LL" reads 'LL', and even a value spelled none would read 'none'.
std::string text(const std::optional<std::string>& value) { return value ? "'" + *value + "'" : "none"; }
// The check for an object comes first because the lookup by key needs one; anything else is logged
// as "-". An object without an id gives an empty string, so the two cases stay apart in the log.
std::string id_of(const Record& item) { return item.is_object() ? item.value("id", "") : "-"; }
// Tells a null window from a non-null one and nothing more. Another window passed in place of the
// results list would also be logged as "list".
std::string window_name(const wxWindow* window) { return window ? "list" : "none"; }
// The cast drops the fraction, so a resume position of 42.0 is logged as 42 and not as the
// 42.000000 that std::to_string gives for a double. A position of 42.9 would read 42 too.
std::string seconds(std::optional<double> value) {
  return value ? std::to_string(static_cast<int>(*value)) : "none";
}
// Flattens the view into six parts in a fixed order: state, title, number of items, count, query,
// search type. A view with nothing given reads "none none none 0 none none". An empty list that
// was given reads "0 items", which keeps it apart from no list at all.
std::string previous(const PreviousView& view) {
  return text(view.view_state) + " " + text(view.display_title) + " " +
         (view.items ? std::to_string(view.items->size()) + " items" : "none") + " " +
         std::to_string(view.count) + " " + text(view.search_query) + " " + text(view.search_type);
}

// Writes into the fixture's log through a reference, as the other recorders do, so calls to
// different controllers land in one sequence and their order can be compared. The log has to
// outlive the recorder.
struct Search final : vt::app::SearchPort {
  explicit Search(Calls& calls) : log(calls) {}
  Calls& log;
  bool answer_for_player = false;
  std::function<void(bool)> player_callback;
  void start_search(bool push, bool offer) override {
    // std::to_string has no overload for bool, so each flag is promoted to int and logged as 1 or
    // 0. That is why the expected line for the default search ends in "1 1".
    log.push_back("search.start_search " + std::to_string(push) + " " + std::to_string(offer));
  }
  void fetch_more() override { log.push_back("search.fetch_more"); }
  void pending_requests_cancelled() override { log.push_back("search.pending_requests_cancelled"); }
  // Keeps the callback instead of running it, so a test chooses when the answer arrives and what
  // it is. Calling player_callback before a request has come through would throw, as an empty
  // std::function does. A second request replaces the first callback.
  bool request_more_for_player(std::function<void(bool)> callback) override {
    log.push_back("search.request_more_for_player");
    player_callback = std::move(callback);
    return answer_for_player;
  }
  void finish_player_pagination(bool loaded) override {
    log.push_back("search.finish_player_pagination " + std::to_string(loaded));
  }
  bool fetch_more_library() override {
    log.push_back("search.fetch_more_library");
    return false;
  }
  void process_search_results(const Record& page) override {
    // The page token stands for the whole page in the log: a line ending in N2 shows that the
    // table's own page came through. A page without a token is logged with an empty ending.
    log.push_back("search.process_search_results " + page.value("nextPageToken", ""));
  }
  void process_library_results(const Record& page) override {
    log.push_back("search.process_library_results " + page.value("nextPageToken", ""));
  }
  void set_pending_restore_video_id(std::optional<std::string> id) override {
    log.push_back("search.set_pending_restore_video_id " + text(id));
  }
};

/// Every controller behind the media operation_rows' commands, recording each call with its port's name.
struct Controllers final : vt::app::MediaPlaybackPort,
                           vt::app::QueuePort,
                           vt::app::DownloadCommandsPort,
                           vt::app::FavoritesPort,
                           vt::app::RatingsPort,
                           vt::app::PlaylistsPort,
                           vt::app::CollectionsPort {
  // One object fills seven roles in the fixture, so the prefix in each logged line is what shows
  // which port was called. A download sent to the queue port would appear as a queue line and fail
  // the comparison.
  explicit Controllers(Calls& calls) : log(calls) {}
  Calls& log;
  void play_video_item(const Record& item, bool from_context, wxWindow* list,
                       std::string_view mode) override {
    // The mode is a string_view, which has no + with std::string here, so it is copied into a
    // string first. The copy also means the log never points at the caller's text.
    log.push_back("media.play " + id_of(item) + " " + std::to_string(from_context) + " " + window_name(list) +
                  " " + std::string(mode));
  }
  void activate_selected() override { log.push_back("media.activate_selected"); }
  void launch(const std::string& value, const std::string& hint, const std::optional<std::string>& title,
              const std::optional<std::string>& channel, std::optional<double> resume,
              const std::string& mode) override {
    log.push_back("media.launch " + value + " " + hint + " " + text(title) + " " + text(channel) + " " +
                  seconds(resume) + " " + mode);
  }
  void show_item_info_dialog(const Record& item) override {
    log.push_back("media.show_item_info " + id_of(item));
  }
  void copy_to_clipboard(const std::string& value, const std::string& label) override {
    log.push_back("media.copy " + value + " " + label);
  }
  void add(const Record& item) override { log.push_back("queue.add " + id_of(item)); }
  void add_selected() override { log.push_back("queue.add_selected"); }
  void download(const Record& item, std::string_view format) override {
    log.push_back("download.download " + id_of(item) + " " + std::string(format));
  }
  void download_selected(std::string_view format) override {
    log.push_back("download.download_selected " + std::string(format));
  }
  void refresh_downloads() override { log.push_back("download.refresh_downloads"); }
  void toggle(const Record& item, bool from_favorites) override {
    log.push_back("favorite.toggle " + id_of(item) + " " + std::to_string(from_favorites));
  }
  // Answers false and logs nothing, so a repair asked for along the way does not disturb tests
  // that compare the whole log.
  bool repair_missing_channel_ids(const std::vector<Record>&, bool) override { return false; }
  void rate(const Record& item, std::string_view rating) override {
    log.push_back("rating.rate " + id_of(item) + " " + std::string(rating));
  }
  // The window argument is left out of the line, so the table proves which item arrived but says
  // nothing about the window that came with it.
  void add_video(const Record& item, wxWindow*) override {
    log.push_back("playlist.add_video " + id_of(item));
  }
  void remove_video(const Record& item, wxWindow* list) override {
    log.push_back("playlist.remove_video " + id_of(item) + " " + window_name(list));
  }
  void delete_playlist(const Record& item, wxWindow* list) override {
    log.push_back("playlist.delete " + id_of(item) + " " + window_name(list));
  }
  void toggle_saved(const Record& item, wxWindow* list) override {
    log.push_back("playlist.toggle_saved " + id_of(item) + " " + window_name(list));
  }
  void open_collection(const Record& item) override {
    log.push_back("collections.open_collection " + id_of(item));
  }
  void go_to_channel(const Record& item) override {
    log.push_back("collections.go_to_channel " + id_of(item));
  }
  void on_go_to_channel_failed() override { log.push_back("collections.on_go_to_channel_failed"); }
  void fetch_liked(const std::string& title, const std::optional<std::string>& playlist_id) override {
    log.push_back("collections.fetch_liked " + title + " " + text(playlist_id));
  }
  // The bar separates the page token and title from the flattened previous view, so a shifted
  // argument shows up on the side where it went wrong.
  void display_liked(const Record& result, const std::string& title, const PreviousView& view) override {
    log.push_back("collections.display_liked " + result.value("nextPageToken", "") + " " + title + " | " +
                  previous(view));
  }
  void fetch_collection(const std::string& id, const std::string& type, const std::string& title) override {
    log.push_back("collections.fetch_collection " + id + " " + type + " " + title);
  }
  void display_collection(const Record& details, const std::string& type, const std::string& title,
                          const PreviousView& view) override {
    log.push_back("collections.display_collection " + id_of(details) + " " + type + " " + title + " | " +
                  previous(view));
  }
};

// One optional holds both facts: a set id means the window is open and playing that video, an
// empty one means it is closed. The two queries therefore cannot contradict each other. The
// remaining calls do nothing and are not logged.
struct Player final : vt::app::PlayerPort {
  std::optional<std::string> shown;
  bool is_open() const override { return shown.has_value(); }
  std::optional<std::string> current_video_id() const override { return shown; }
  bool open_window(const vt::PlayerSettings&) override { return false; }
  void load_new_video_by_id(const std::string&, const vt::app::PlayerLoad&) override {}
  void play_url(const std::string&, const vt::app::PlayerLoad&) override {}
};

/// The real controller, with the calls the main window hands on recorded in place of running.
struct Settings final : vt::app::SettingsController {
  explicit Settings(Calls& calls) : log(calls) {}
  Calls& log;
  // The change holds either a number or a pointer to an event. The number is read only after the
  // check that it is there, since std::get throws on the wrong alternative. The number 20 is
  // logged as 20, a pointer as "event".
  void on_result_count_changed(vt::app::ResultCountChange change) override {
    log.push_back("settings.on_result_count_changed " +
                  (std::holds_alternative<int>(change) ? std::to_string(std::get<int>(change)) : "event"));
    // The log line for an event does not say which event it was, so the change itself is kept for
    // a test to compare the pointer.
    last_change = change;
  }
  void load_main() override { log.push_back("settings.load_main"); }
  void save_main() override { log.push_back("settings.save_main"); }
  void load_player() override { log.push_back("settings.load_player"); }
  void save_player() override { log.push_back("settings.save_player"); }
  void on_player_gui_changed() override { log.push_back("settings.on_player_gui_changed"); }
  // Starts as a number, so a test that looks for an event pointer fails unless an event really was
  // handed on.
  vt::app::ResultCountChange last_change = -1;
};

struct Lifecycle final : vt::app::LifecyclePort {
  explicit Lifecycle(Calls& calls) : log(calls) {}
  Calls& log;
  std::optional<Record> snapshot;
  bool restored = false;
  // Logs whether a player came along, then returns whatever snapshot the test placed here. With
  // the field left empty the answer is no state, which is what the operations table runs with.
  std::optional<Record> build_playback_state(vt::player::YoutubePlayerBase* player) override {
    log.push_back(std::string("lifecycle.build_playback_state ") + (player ? "player" : "none"));
    return snapshot;
  }
  void save_recovery(vt::player::YoutubePlayerBase* player) override {
    log.push_back(std::string("lifecycle.save_recovery ") + (player ? "player" : "none"));
  }
  void clear_recovery() override { log.push_back("lifecycle.clear_recovery"); }
  // The state is recognised in the log by its name, and the flag shows as 0 or 1. The result comes
  // from the field a test sets, not from the state passed in.
  bool restore_playback(const Record& state, bool from_recovery) override {
    log.push_back("lifecycle.restore_playback " + state.value("name", "") + " " +
                  std::to_string(from_recovery));
    return restored;
  }
};

struct Sessions final : vt::app::SessionPort {
  explicit Sessions(Calls& calls) : log(calls) {}
  Calls& log;
  std::optional<Record> selected;
  // Logs the question and returns the record a test has put in selected, or nothing by default.
  // The other session calls have no arguments or results, so their names alone are logged.
  std::optional<Record> get_selected() override {
    log.push_back("sessions.get_selected");
    return selected;
  }
  void save_current_from_prompt() override { log.push_back("sessions.save_current_from_prompt"); }
  void save_queue_from_prompt() override { log.push_back("sessions.save_queue_from_prompt"); }
  void restore_selected() override { log.push_back("sessions.restore_selected"); }
  void delete_selected() override { log.push_back("sessions.delete_selected"); }
  void clear_saved() override { log.push_back("sessions.clear_saved"); }
  void export_saved() override { log.push_back("sessions.export_saved"); }
  void import_saved() override { log.push_back("sessions.import_saved"); }
  void export_queue() override { log.push_back("sessions.export_queue"); }
  void import_queue() override { log.push_back("sessions.import_queue"); }
  void populate_list() override { log.push_back("sessions.populate_list"); }
};

struct Subscriptions final : vt::app::SubscriptionPort {
  explicit Subscriptions(Calls& calls) : log(calls) {}
  Calls& log;
  void sync_channel_subscriptions_async(bool force) override {
    log.push_back("subscriptions.sync " + std::to_string(force));
  }
  // The menu is only tested for null and never touched, which lets the table pass a null menu
  // without building a real one.
  void append_channel_subscription_menu_item(wxMenu* menu, const Record& item) override {
    log.push_back(std::string("subscriptions.menu_item ") + (menu ? "menu " : "none ") + id_of(item));
  }
};

// Ids count up from zero: three rows are v0, v1 and v2. The player tests rely on this, because v1
// is present as soon as there are two rows. Zero rows give an empty list.
std::vector<Record> operation_rows(int n) {
  std::vector<Record> out;
  for (int i = 0; i < n; ++i)
    out.push_back({{"type", "video"}, {"id", "v" + std::to_string(i)}, {"title", "V"}});
  return out;
}

// Builds a fresh window for each test with recorders behind its ports. What the window asks of a
// controller goes to calls and what it says goes to spoken, so a test can check either one while
// requiring the other to stay empty.
class MainFrameOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services.search = search;
    // The same recorder is given to the next services as well, through to collections. They differ
    // only in the interface the window sees, not in the object behind it.
    services.playback = controllers;
    services.queue = controllers;
    services.downloads = controllers;
    services.favorites = controllers;
    services.ratings = controllers;
    services.playlists = controllers;
    services.collections = controllers;
    services.player = player;
    services.settings = settings;
    services.recovery = lifecycle;
    services.sessions = sessions;
    services.subscriptions = subscriptions;
    services.speak = [this](const std::string& said) { spoken.push_back(said); };
    // The services are filled in before this line because construction already uses them: loading
    // the settings is logged while the window is being built.
    frame = new MainFrame(services);
    // Drops anything said during construction, so tests start from silence. The call log is
    // deliberately left alone here, because the first test reads what construction put in it;
    // tests that need it empty clear it themselves.
    spoken.clear();
  }
  void TearDown() override {
    // Destroy on a top-level window puts off the deletion until events are processed. The short
    // event loop that follows lets it happen while the logs and recorders still exist, since the
    // fixture's members go only after TearDown.
    frame->Destroy();
    vt::test::run_event_loop_for(std::chrono::milliseconds(10));
  }
  // Sends the menu event a shortcut would produce straight to the window. Handlers run before
  // ProcessWindowEvent returns, so the log can be read on the next line without an event loop.
  void command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }

  // Declared first, so it is set up before the recorders, among them the one derived from the real
  // settings controller, and is taken down after them.
  vt::test::TempAppData app;
  // Stands before the recorders because they hold references to it; members are destroyed in
  // reverse order, so the log outlives them as members.
  Calls calls;
  std::shared_ptr<Search> search = std::make_shared<Search>(calls);
  std::shared_ptr<Controllers> controllers = std::make_shared<Controllers>(calls);
  std::shared_ptr<Player> player = std::make_shared<Player>();
  std::shared_ptr<Settings> settings = std::make_shared<Settings>(calls);
  std::shared_ptr<Lifecycle> lifecycle = std::make_shared<Lifecycle>(calls);
  std::shared_ptr<Sessions> sessions = std::make_shared<Sessions>(calls);
  std::shared_ptr<Subscriptions> subscriptions = std::make_shared<Subscriptions>(calls);
  vt::app::MainServices services;
  Calls spoken;
  // A plain pointer, because wxWidgets deletes its windows itself. It is released through Destroy
  // in TearDown and must not be deleted or put in a smart pointer.
  MainFrame* frame = nullptr;
};

TEST_F(MainFrameOperationsTest, ConstructionLoadsTheMainThenThePlayerSettings) {
  // Compares the whole log, so the test fails on a swapped order and also on a third call made
  // during construction.
  EXPECT_EQ(calls, (Calls{"settings.load_main", "settings.load_player"}));
}

TEST_F(MainFrameOperationsTest, EachOperationReachesItsControllerWithTheMappedArguments) {
  const Record video{{"type", "video"}, {"id", "v1"}};
  const Record playlist{{"type", "playlist"}, {"id", "p1"}};
  const Record page{{"results", Record::array()}, {"nextPageToken", "N2"}};
  const Record details{{"id", "c1"}};
  // A real window of the frame, used where a row passes one. Rows that leave it out expect "none",
  // so together they show that the argument is passed on and that its default is null.
  wxWindow* list = frame->results_list();
  struct Case {
    std::function<void(MainFrame&)> call;
    std::string expected;
  };
  // Many operations appear twice, once with the optional arguments left out and once with them
  // given. The first row pins the defaults and the second the mapping: playing v1 alone must log
  // "0 none video", and with everything given "1 list audio".
  const std::vector<Case> table = {
      // Media items
      {[&](MainFrame& f) { f.play_video_item(video); }, "media.play v1 0 none video"},
      {[&](MainFrame& f) { f.play_video_item(video, true, list, "audio"); }, "media.play v1 1 list audio"},
      {[&](MainFrame& f) { f.launch_player_with_id_or_url("abc"); },
       "media.launch abc video none none none video"},
      {[&](MainFrame& f) { f.launch_player_with_id_or_url("https://x/y", "url", "T", "C", 42.0, "audio"); },
       "media.launch https://x/y url 'T' 'C' 42 audio"},
      {[&](MainFrame& f) { f.show_item_info_dialog(video); }, "media.show_item_info v1"},
      {[&](MainFrame& f) { f.copy_to_clipboard("https://x", "Link"); }, "media.copy https://x Link"},
      {[&](MainFrame& f) { f.on_add_to_queue(video); }, "queue.add v1"},
      {[&](MainFrame& f) { f.download_item(video); }, "download.download v1 best"},
      {[&](MainFrame& f) { f.download_item(video, "audio"); }, "download.download v1 audio"},
      {[&](MainFrame& f) { f.refresh_downloads_panel(); }, "download.refresh_downloads"},
      {[&](MainFrame& f) { f.toggle_favorite_item(video); }, "favorite.toggle v1 0"},
      {[&](MainFrame& f) { f.toggle_favorite_item(video, true); }, "favorite.toggle v1 1"},
      {[&](MainFrame& f) { f.rate_video_item(video, "dislike"); }, "rating.rate v1 dislike"},
      {[&](MainFrame& f) { f.add_video_to_youtube_playlist(video); }, "playlist.add_video v1"},
      {[&](MainFrame& f) { f.delete_youtube_playlist(playlist); }, "playlist.delete p1 none"},
      {[&](MainFrame& f) { f.delete_youtube_playlist(playlist, list); }, "playlist.delete p1 list"},
      {[&](MainFrame& f) { f.remove_video_from_youtube_playlist(video); }, "playlist.remove_video v1 none"},
      {[&](MainFrame& f) { f.toggle_saved_playlist_item(playlist); }, "playlist.toggle_saved p1 none"},
      {[&](MainFrame& f) { f.on_item_selected_from_accelerator(); }, "media.activate_selected"},
      {[&](MainFrame& f) { f.on_add_to_queue_accelerator(); }, "queue.add_selected"},
      {[&](MainFrame& f) { f.on_download_accelerator(); }, "download.download_selected best"},
      {[&](MainFrame& f) { f.on_download_audio_accelerator(); }, "download.download_selected audio"},
      // Searches, paging and collections
      {[&](MainFrame& f) { f.start_new_search(); }, "search.start_search 1 1"},
      {[&](MainFrame& f) { f.start_new_search(false, false); }, "search.start_search 0 0"},
      {[&](MainFrame& f) { f.fetch_more_search_results_batch(); }, "search.fetch_more"},
      {[&](MainFrame& f) { (void)f.request_more_results_for_player_next([](bool) {}); },
       "search.request_more_for_player"},
      {[&](MainFrame& f) { f.finish_player_pagination_request(true); }, "search.finish_player_pagination 1"},
      {[&](MainFrame& f) { f.fetch_more_library_collection_batch(); }, "search.fetch_more_library"},
      {[&](MainFrame& f) { f.process_search_results_callback(page); }, "search.process_search_results N2"},
      {[&](MainFrame& f) { f.process_library_collection_results_callback(page); },
       "search.process_library_results N2"},
      {[&](MainFrame& f) { f.open_collection_item(playlist); }, "collections.open_collection p1"},
      {[&](MainFrame& f) { f.go_to_item_channel(video); }, "collections.go_to_channel v1"},
      {[&](MainFrame& f) { f.on_go_to_channel_failed(); }, "collections.on_go_to_channel_failed"},
      {[&](MainFrame& f) { f.fetch_and_display_liked_videos_collection("Liked"); },
       "collections.fetch_liked Liked none"},
      {[&](MainFrame& f) { f.fetch_and_display_liked_videos_collection("Liked", "LL"); },
       "collections.fetch_liked Liked 'LL'"},
      {[&](MainFrame& f) { f.display_liked_videos_collection_callback(page, "Liked"); },
       "collections.display_liked N2 Liked | none none none 0 none none"},
      {[&](MainFrame& f) {
         // The count of 2 differs from the three rows on purpose of the check: a count taken from
         // the size of the list would log "3 items 3" and fail. The query and search type are left
         // out and must read none.
         f.display_liked_videos_collection_callback(page, "Liked", "search_results", "Cats",
                                                    operation_rows(3), 2);
       },
       "collections.display_liked N2 Liked | 'search_results' 'Cats' 3 items 2 none none"},
      {[&](MainFrame& f) { f.fetch_and_display_collection_items("p1", "playlist", "Mix"); },
       "collections.fetch_collection p1 playlist Mix"},
      {[&](MainFrame& f) { f.display_collection_items_callback(details, "channel", "Chan"); },
       "collections.display_collection c1 channel Chan | none none none 0 none none"},
      {[&](MainFrame& f) {
         // The title "Cats" and the query "cats" differ only in case, which is enough to show a
         // swap of the two. The last two arguments must end up as the query and the search type,
         // in that order.
         f.display_collection_items_callback(details, "channel", "Chan", "search_results", "Cats",
                                             operation_rows(1), 1, "cats", "videos");
       },
       "collections.display_collection c1 channel Chan | 'search_results' 'Cats' 1 items 1 'cats' 'videos'"},
      // Settings and recovery
      {[&](MainFrame& f) { f.on_num_results_changed(20); }, "settings.on_result_count_changed 20"},
      {[&](MainFrame& f) { f.load_main_app_settings(); }, "settings.load_main"},
      {[&](MainFrame& f) { f.save_main_app_settings(); }, "settings.save_main"},
      {[&](MainFrame& f) { f.load_player_settings(); }, "settings.load_player"},
      {[&](MainFrame& f) { f.save_player_settings(); }, "settings.save_player"},
      {[&](MainFrame& f) { f.on_player_settings_gui_changed(); }, "settings.on_player_gui_changed"},
      {[&](MainFrame& f) { (void)f.build_current_playback_state(); }, "lifecycle.build_playback_state none"},
      {[&](MainFrame& f) { f.save_recovery_state_from_player(); }, "lifecycle.save_recovery none"},
      {[&](MainFrame& f) { f.clear_playback_recovery_state(); }, "lifecycle.clear_recovery"},
      {[&](MainFrame& f) {
         (void)f.restore_playback_state(Record{{"name", "S"}});
       },
       "lifecycle.restore_playback S 0"},
      {[&](MainFrame& f) {
         (void)f.restore_playback_state(Record{{"name", "S"}}, true);
       },
       "lifecycle.restore_playback S 1"},
      // Sessions and the queue file
      {[&](MainFrame& f) { (void)f.get_selected_session(); }, "sessions.get_selected"},
      {[&](MainFrame& f) { f.save_current_session_from_prompt(); }, "sessions.save_current_from_prompt"},
      {[&](MainFrame& f) { f.save_queue_session_from_prompt(); }, "sessions.save_queue_from_prompt"},
      {[&](MainFrame& f) { f.restore_selected_session(); }, "sessions.restore_selected"},
      {[&](MainFrame& f) { f.delete_selected_session(); }, "sessions.delete_selected"},
      {[&](MainFrame& f) { f.clear_saved_sessions(); }, "sessions.clear_saved"},
      {[&](MainFrame& f) { f.export_saved_sessions(); }, "sessions.export_saved"},
      {[&](MainFrame& f) { f.import_saved_sessions(); }, "sessions.import_saved"},
      {[&](MainFrame& f) { f.export_queue(); }, "sessions.export_queue"},
      {[&](MainFrame& f) { f.import_queue(); }, "sessions.import_queue"},
      {[&](MainFrame& f) { f.populate_sessions_list(); }, "sessions.populate_list"},
      {[&](MainFrame& f) { f.sync_channel_subscriptions_async(false); }, "subscriptions.sync 0"},
      {[&](MainFrame& f) { f.append_channel_subscription_menu_item(nullptr, video); },
       "subscriptions.menu_item none v1"},
      {[&](MainFrame& f) { f.cancel_pending_requests(); }, "search.pending_requests_cancelled"},
  };
  for (const Case& c : table) {
    // Without this the lines of construction and of earlier rows would still be in the log, and
    // the comparison below needs exactly one line.
    calls.clear();
    c.call(*frame);
    // The expected side is a list of one, so a second call to a controller fails the row as surely
    // as a wrong one. The expected text printed on failure also tells which row it was.
    EXPECT_EQ(calls, Calls{c.expected});
  }
  // Checked once after the loop: spoken is not cleared between rows, so a word from any one of
  // them is still here.
  EXPECT_TRUE(spoken.empty());
}

TEST_F(MainFrameOperationsTest, KeyboardCommandsHandOnWhateverTheActiveRow) {
  // The controllers find the row and speak when there is none; the window passes the command
  // on with its fixed format, with operation_rows or without.
  const auto& ids = vt::ui::command_ids();
  // The ids are read from command_ids() at run time and paired with the line each must log. The
  // download rows carry the format too, since a key press has no argument from which it could
  // come.
  const std::vector<std::pair<int, std::string>> table = {
      {ids.accel_play_selected, "media.activate_selected"},
      {ids.accel_add_queue, "queue.add_selected"},
      {ids.accel_download, "download.download_selected best"},
      {ids.accel_download_audio, "download.download_selected audio"},
  };
  // Runs the same commands over an empty list and over two rows, eight checks in all. Identical
  // results show that the window does not hold a command back when there is nothing to act on.
  for (const std::vector<Record>& shown : {std::vector<Record>{}, operation_rows(2)}) {
    frame->set_media_items(shown);
    for (const auto& [id, expected] : table) {
      // Clearing comes after the rows were set, so nothing logged while filling the list can count
      // against the command.
      calls.clear();
      command(id);
      // The number of rows is added to the message because the expected line is the same in both
      // passes and would not tell them apart.
      EXPECT_EQ(calls, Calls{expected}) << shown.size();
    }
  }
  EXPECT_TRUE(spoken.empty());
}

TEST_F(MainFrameOperationsTest, ValuesComeBackFromTheControllersUnchanged) {
  std::vector<bool> answered;
  search->answer_for_player = true;
  EXPECT_TRUE(frame->request_more_results_for_player_next([&](bool loaded) { answered.push_back(loaded); }));
  // Answers through the callback the recorder kept. If the caller's function got through, true is
  // appended to answered; nothing had been added before this call.
  search->player_callback(true);
  EXPECT_EQ(answered, std::vector<bool>{true});
  search->answer_for_player = false;
  // The opposite answer shows that the result comes from the controller and is not fixed. The new
  // callback is never run, so answered keeps its single entry.
  EXPECT_FALSE(frame->request_more_results_for_player_next([&](bool loaded) { answered.push_back(loaded); }));

  lifecycle->snapshot = Record{{"current", {{"id", "v1"}}}};
  EXPECT_EQ(frame->build_current_playback_state(), lifecycle->snapshot);
  lifecycle->restored = true;
  // The recorder answers false unless told otherwise, so true here can only have come back from
  // it. An empty state is enough, because the recorder does not look inside it.
  EXPECT_TRUE(frame->restore_playback_state(Record::object()));

  sessions->selected = Record{{"id", 7}, {"name", "Evening"}};
  EXPECT_EQ(frame->get_selected_session(), sessions->selected);

  // No id is set on the player yet, which also means its window counts as closed. Setting the id
  // on the next line changes both at once.
  EXPECT_EQ(frame->get_current_player_video_id(), std::nullopt);
  player->shown = "v1";
  EXPECT_EQ(frame->get_current_player_video_id(), "v1");
  // The rows are v0, v1 and v2, so the playing video is among them and its id is returned. The two
  // checks after it cover a list without that id and an empty list, which both give nothing
  // although a video is playing.
  EXPECT_EQ(frame->get_current_player_video_id_in_items(operation_rows(3)), "v1");
  EXPECT_EQ(frame->get_current_player_video_id_in_items({Record{{"id", "other"}}}), std::nullopt);
  EXPECT_EQ(frame->get_current_player_video_id_in_items({}), std::nullopt);

  // wxSpinEvent derives from wxCommandEvent, so its address fits the pointer alternative of the
  // change. The event lives on this test's stack, so the recorded pointer is good only until the
  // test ends.
  wxSpinEvent spin(wxEVT_SPINCTRL);
  frame->on_num_results_changed(&spin);
  // Has to stop the test on failure: std::get on the next line throws if the change holds a number
  // instead.
  ASSERT_TRUE(std::holds_alternative<wxCommandEvent*>(settings->last_change));
  EXPECT_EQ(std::get<wxCommandEvent*>(settings->last_change), &spin);
}

TEST_F(MainFrameOperationsTest, BackHistoryTellsAValueGivenAsNoneFromOneLeftOut) {
  frame->set_next_page_token("T2");
  // A reference to the window's own view, so the assignments below change what a push sees. Each
  // field gets a value, so that one recorded as empty later can only come from the push itself.
  vt::ui::ShownView& view = frame->shown_view();
  view.search_query = "cats";
  view.search_type = "videos";
  view.library_collection_section = "liked";
  view.library_collection_id = "LL";
  view.collection_context = Record{{"type", "playlist"}, {"id", "PL1"}, {"title", "Mix"}};

  // Left out: the shown view's values are recorded.
  frame->push_to_history(vt::ui::HistoryPush("search_results", "Cats", operation_rows(2), 2));
  // Stops here if nothing was recorded, because back() on an empty history is undefined.
  ASSERT_EQ(frame->navigation_history().size(), 1u);
  // Holds a reference into the history, so its checks are finished before the next push, which may
  // move the entries.
  const vt::ui::NavigationEntry& taken = frame->navigation_history().back();
  EXPECT_EQ(taken.next_page_token(), "T2");
  EXPECT_EQ(taken.library_section(), "liked");
  EXPECT_EQ(taken.library_collection_id(), "LL");
  EXPECT_EQ(taken.collection_context().value_or(Record()).value("id", ""), "PL1");
  // The push named no query, so "cats" must have been taken from the shown view.
  EXPECT_EQ(taken.search_query(), "cats");

  // Given as none: the view had no further page, no section, no list, no collection.
  vt::ui::HistoryPush none("search_results", "Cats", operation_rows(2), 2);
  // These fields are optionals inside optionals. emplace() without an argument fills the outer one
  // with an empty inner one, which means "given, and it is none". Assigning std::nullopt would
  // empty the outer one instead, and the push would fall back to the view's value.
  none.next_page_token.emplace();
  none.library_section.emplace();
  none.library_collection_id.emplace();
  none.collection_context.emplace();
  frame->push_to_history(none);
  ASSERT_EQ(frame->navigation_history().size(), 2u);
  const vt::ui::NavigationEntry& given_none = frame->navigation_history().back();
  // The view still holds T2, liked, LL and PL1 at this point. Finding none in the entry shows that
  // a value given as none wins over what is shown.
  EXPECT_EQ(given_none.next_page_token(), std::nullopt);
  EXPECT_EQ(given_none.library_section(), std::nullopt);
  EXPECT_EQ(given_none.library_collection_id(), std::nullopt);
  EXPECT_EQ(given_none.collection_context(), std::nullopt);

  // Given values are recorded as given.
  vt::ui::HistoryPush given("library_liked_videos", "Liked", operation_rows(1), 1);
  given.search_query = "dogs";
  // Wrapped in an optional of its own so that the outer level is filled and the inner one carries
  // T9. It must win over the view's T2.
  given.next_page_token = std::optional<std::string>("T9");
  given.library_section = std::optional<std::string>("liked");
  frame->push_to_history(given);
  const vt::ui::NavigationEntry& recorded = frame->navigation_history().back();
  EXPECT_EQ(recorded.next_page_token(), "T9");
  EXPECT_EQ(recorded.search_query(), "dogs");
  // This push left the list id out while giving the fields around it, so the view's LL is recorded
  // beside the given T9 and "dogs". The choice is made for each field separately, not for the push
  // as a whole.
  EXPECT_EQ(recorded.library_collection_id(), "LL");
  EXPECT_TRUE(frame->back_button()->IsEnabled());
}

TEST_F(MainFrameOperationsTest, AccountOperationsReachTheAccountController) {
  // Before a controller is handed in they do nothing and say nothing.
  frame->on_login();
  frame->on_logout();
  frame->on_clear_cache();
  frame->on_login_finished(true);
  EXPECT_TRUE(spoken.empty());
  // Still just the two lines from construction. A finished sign-in asks for a subscription sync
  // once a controller is present, so this shows that the sync does not happen without one.
  EXPECT_EQ(calls, (Calls{"settings.load_main", "settings.load_player"}));

  auto controller = std::make_shared<vt::app::AccountController>(*frame);
  // From here the same window methods reach a controller. It was built with a reference to the
  // frame, so the frame has to outlive it; TearDown destroys the frame after this test's local
  // pointer is gone.
  frame->set_account_controller(controller);
  calls.clear();
  frame->on_login();
  EXPECT_EQ(spoken, Calls{_("login_starting")});

  spoken.clear();
  frame->on_clear_cache();
  EXPECT_EQ(spoken, Calls{_("search_cache_cleared")});
  // The outcome has to be both spoken and shown in the first field of the status bar, so the two
  // are checked separately.
  EXPECT_EQ(vt::from_wx(frame->GetStatusBar()->GetStatusText(0)), _("search_cache_cleared"));

  spoken.clear();
  frame->on_login_finished(false);
  EXPECT_EQ(spoken, Calls{_("login_failed")});
  // The log was cleared before the sign-in began, so this covers the start, the cache command and
  // the failed finish: none of them may ask for a subscription sync.
  EXPECT_TRUE(calls.empty());
  frame->on_login_finished(true);
  // Success asks for exactly one sync, with the force flag set, which is logged as 1.
  EXPECT_EQ(calls, Calls{"subscriptions.sync 1"});

  // Rows and a title of their own are put in place first. Without them the empty list and the
  // default label checked after signing out would prove nothing.
  frame->set_media_items(operation_rows(3));
  frame->set_current_display_title("Cats");
  frame->on_logout();
  EXPECT_EQ(frame->results_list()->GetItemCount(), 0);
  EXPECT_EQ(frame->shown_view().display_title, _("search_results_label"));
  EXPECT_EQ(vt::from_wx(frame->GetStatusBar()->GetStatusText(0)), _("logout_complete"));
  // The second status field carries the account state, so signing out has to update it along with
  // the message in the first.
  EXPECT_EQ(vt::from_wx(frame->GetStatusBar()->GetStatusText(1)), _("status_not_logged_in"));
}

// Works without the fixture: the services hold a speak function and nothing else, so each port
// falls to whatever the window uses by default. Results must then read as "nothing" or false, and
// never as success.
TEST(MainFrameStandIns, ACommandOfASubsystemNotBuiltYetSaysSoAndNothingElseReportsASuccess) {
  vt::test::TempAppData app;  // the settings controller is real, over a store of the test's
  Calls spoken;
  vt::app::MainServices services;
  services.speak = [&](const std::string& said) { spoken.push_back(said); };
  auto* frame = new MainFrame(services);
  const Record video{{"type", "video"}, {"id", "v1"}};
  const Record playlist{{"type", "playlist"}, {"id", "p1"}};
  // Playlists are built, but a window built without their controller gets a silent default:
  // nothing is said, and no success is reported.
  const std::vector<std::pair<std::string, std::function<void()>>> asked = {
      {"playlist", [&] { frame->add_video_to_youtube_playlist(video); }},
      {"saved playlist", [&] { frame->toggle_saved_playlist_item(playlist); }},
  };
  for (const auto& [name, ask] : asked) {
    spoken.clear();
    ask();
    // spoken was emptied just before the command, so a line here belongs to that command, and the
    // name in the message says which one it was.
    EXPECT_EQ(spoken, Calls{}) << name;
  }
  // Collections are built: signed out, each command says what stops it, never "not available".
  const std::vector<std::pair<std::string, std::function<void()>>> built = {
      {"collection", [&] { frame->open_collection_item(playlist); }},
      {"channel", [&] { frame->go_to_item_channel(video); }},
      {"liked videos", [&] { frame->fetch_and_display_liked_videos_collection("Liked"); }},
  };
  for (const auto& [name, ask] : built) {
    spoken.clear();
    ask();
    // Exactly one line is required, and the test stops otherwise, since front() on an empty list
    // is undefined.
    ASSERT_EQ(spoken.size(), 1u) << name;
    EXPECT_NE(spoken.front(), _("feature_not_available")) << name;
  }
  spoken.clear();
  bool called = false;
  // False tells the player that no more results are coming. The callback must stay unused as well;
  // that is checked further down, after the event loop has run, so that a delayed call would be
  // noticed too.
  EXPECT_FALSE(frame->request_more_results_for_player_next([&](bool) { called = true; }));
  EXPECT_EQ(frame->build_current_playback_state(), std::nullopt);
  // Even a state that names a current video, passed as a recovery, must be reported as not
  // restored. Answering true would claim a playback that nothing has started.
  EXPECT_FALSE(frame->restore_playback_state(Record{{"current", {{"id", "v1"}}}}, true));
  EXPECT_EQ(frame->get_selected_session(), std::nullopt);
  EXPECT_EQ(frame->get_current_player_video_id(), std::nullopt);
  EXPECT_EQ(frame->get_current_player_video_id_in_items(operation_rows(2)), std::nullopt);
  // The calls from here on return nothing to check. They are judged together by the empty spoken
  // list below, which was last cleared before the player request.
  frame->play_video_item(video);
  frame->launch_player_with_id_or_url("v1");
  frame->refresh_downloads_panel();
  frame->download_item(video);
  frame->on_download_accelerator();
  frame->populate_sessions_list();
  frame->on_login();
  frame->on_clear_cache();
  // Lets posted events run before the two checks, so a callback or a spoken line that was only
  // queued still counts as a failure.
  vt::test::run_event_loop_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(called);
  EXPECT_TRUE(spoken.empty());
  // There is no TearDown here, so the window is destroyed by hand. Its speak function refers to
  // the local spoken list, so the event loop after this line has to delete the window before the
  // test returns.
  frame->Destroy();
  vt::test::run_event_loop_for(std::chrono::milliseconds(10));
}

}  // namespace
