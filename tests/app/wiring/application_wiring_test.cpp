// SPDX-License-Identifier: MIT
// The program's own wiring, built as start-up builds it: real services over a temporary
// database, every outside address on a loopback fake. Each port of the main window holds the
// real object where its subsystem is built and the stand-in named for it where it is not (the
// table below; building a subsystem flips its row from its stand-in to its real class). Then
// what the ports reach has real effects: the database rows of a search and a play, the
// subscription snapshot a sign-out empties, and the player window a launch opens as a child of
// the main window.
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>

#include "app/downloads/download_controller.h"
#include "app/library/playlist_controller.h"
#include "app/library/rating_controller.h"
#include "app/library/subscription_controller.h"
#include "app/main_frame.h"
#include "app/playback/media_playback.h"
#include "app/playback/player_access.h"
#include "app/playback/queue_controller.h"
#include "app/playback/session_controller.h"
#include "app/search/collection_navigation_controller.h"
#include "app/search/search_navigation_controller.h"
#include "app/settings/analytics_controller.h"
#include "app/settings/settings_controller.h"
#include "app/settings/update_controller.h"
#include "app/wiring/application.h"
#include "app/wiring/application_ports.h"
#include "app/wiring/lifecycle_controller.h"
#include "app/wiring/stand_ins.h"
#include "base/threads.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "player_components/player_window.h"
#include "services/downloads/download_manager.h"
#include "services/sign_in/youtube_auth.h"
#include "support/fake_google.h"
#include "support/gui_support.h"
#include "support/http_fake.h"
#include "support/quiet_player_window.h"
#include "support/temp_env.h"
#include "support/test_ca.h"
#include "ui/dialogs/update_save_prompt.h"
#include "ui/lists/history_list_ctrl.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/menus/media_context_menu.h"
#include "ui/panels/database_lists_store.h"
#include "ui/panels/favorites_panel.h"
#include "ui/panels/history_panel.h"
#include "ui/panels/settings_panel.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
namespace app = vt::app;

constexpr const char* HOLDS_EXPECTED = "the expected object";

/// What a port holds, measured against `Expected`: the expected object, the stand-in of a named
/// subsystem, another object, or nothing.
template <class Expected, class Port>
std::string holds(const std::shared_ptr<Port>& port) {
  if (!port) return "nothing";
  if (dynamic_cast<const Expected*>(port.get()) != nullptr) return HOLDS_EXPECTED;
  if (const auto* stand_in = dynamic_cast<const app::StandIn*>(port.get()))
    return "the stand-in for " + std::string(stand_in->subsystem());
  return std::string("another object (") + typeid(*port).name() + ")";
}

struct PortRow {
  std::string port;
  std::string holds;
};

/// A port whose subsystem is built: its real class.
template <class Real, class Port>
PortRow real(std::string port, const std::shared_ptr<Port>& held) {
  static_assert(!std::is_base_of_v<app::StandIn, Real>);
  return {std::move(port), holds<Real>(held)};
}

/// A port whose subsystem is not built yet: the stand-in named for it.
template <class StandIn, class Port>
PortRow stand_in(std::string port, const std::shared_ptr<Port>& held) {
  static_assert(std::is_base_of_v<app::StandIn, StandIn>);
  return {std::move(port), holds<StandIn>(held)};
}

/// Every member of the main window's record, in declaration order. The binding names each one:
/// a member added to MainServices stops this from compiling until it is named here, so no new
/// port escapes the check below.
auto members_of(const app::MainServices& s) {
  const auto& [speak, auth, searcher, playlist_manager, data, player, updates, search, collections, playback,
               queue, downloads, favorites, ratings, playlists, dispatcher, lifecycle, auth_manager, settings,
               usage_statistics, recovery, sessions, subscriptions, local_lists, saved_playlists,
               component_updates] = s;
  return std::tie(speak, auth, searcher, playlist_manager, data, player, updates, search, collections,
                  playback, queue, downloads, favorites, ratings, playlists, dispatcher, lifecycle,
                  auth_manager, settings, usage_statistics, recovery, sessions, subscriptions, local_lists,
                  saved_playlists, component_updates);
}
constexpr std::array<const char*, 26> MEMBER_NAMES = {"speak",
                                                      "auth",
                                                      "searcher",
                                                      "playlist_manager",
                                                      "data",
                                                      "player",
                                                      "updates",
                                                      "search",
                                                      "collections",
                                                      "playback",
                                                      "queue",
                                                      "downloads",
                                                      "favorites",
                                                      "ratings",
                                                      "playlists",
                                                      "dispatcher",
                                                      "lifecycle",
                                                      "auth_manager",
                                                      "settings",
                                                      "usage_statistics",
                                                      "recovery",
                                                      "sessions",
                                                      "subscriptions",
                                                      "local_lists",
                                                      "saved_playlists",
                                                      "component_updates"};

/// The same for the close and shutdown side.
auto members_of(const app::LifecycleServices& s) {
  const auto& [downloads, player_window, recovery, settings, launch_player, service_steps,
               player_shutdown_wait, ending, exit_process] = s;
  return std::tie(downloads, player_window, recovery, settings, launch_player, service_steps,
                  player_shutdown_wait, ending, exit_process);
}
constexpr std::array<const char*, 9> LIFECYCLE_MEMBER_NAMES = {"lifecycle.downloads",
                                                               "lifecycle.player_window",
                                                               "lifecycle.recovery",
                                                               "lifecycle.settings",
                                                               "lifecycle.launch_player",
                                                               "lifecycle.service_steps",
                                                               "lifecycle.player_shutdown_wait",
                                                               "lifecycle.ending",
                                                               "lifecycle.exit_process"};

/// What is wrong with one port of the running program, measured against what a window built
/// for a test gets in its place (`absent`): a named stand-in, the test's own absent object (the
/// same class), or nothing at all. Empty when the port holds a real object.
template <class T>
std::string stand_in_fault(const T& held, const T& absent) {
  if constexpr (requires { typename T::element_type; }) {
    if (!held) return "nothing";
    if constexpr (std::is_polymorphic_v<typename T::element_type>) {
      if (const auto* stand_in = dynamic_cast<const app::StandIn*>(held.get()))
        return "the stand-in for " + std::string(stand_in->subsystem());
      if (absent && typeid(*held) == typeid(*absent))
        return std::string("the object a test window gets (") + typeid(*held).name() + ")";
    }
  }
  return {};
}

/// The faults of every member of `real`, against `absent`, by name; `allowed` members are
/// skipped (each says why where it is listed).
template <class Services, std::size_t N>
std::vector<std::string> stand_in_faults(const Services& real, const Services& absent,
                                         const std::array<const char*, N>& names,
                                         const std::vector<std::string>& allowed) {
  std::vector<std::string> faults;
  const auto held = members_of(real);
  const auto test_ones = members_of(absent);
  static_assert(std::tuple_size_v<decltype(held)> == N);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (std::find(allowed.begin(), allowed.end(), names[I]) != allowed.end()) return;
          const std::string fault = stand_in_fault(std::get<I>(held), std::get<I>(test_ones));
          if (!fault.empty()) faults.push_back(std::string(names[I]) + " holds " + fault);
        }(),
        ...);
  }
  (std::make_index_sequence<N>());
  return faults;
}

/// The class name of `object`, demangled.
std::string class_name(const vt::player::PlayerController& object) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(object).name());
}

// An end that leaves the player open stores the recovery snapshot stored last again, at the
// place the player stands: only a snapshot of the video it plays, and none once it was cleared.
TEST(DataManagerRecovery, StoresTheLastSnapshotAgainAtThePlaceThePlayerStands) {
  vt::test::TempAppData app;
  auto data = std::make_shared<vt::persistence::DataManager>();
  app::DataManagerRecovery recovery(data);
  EXPECT_FALSE(recovery.store_again_at("abcdefghijk", 9)) << "nothing was stored";
  const vt::Record snapshot{{"version", 1},
                            {"current", {{"id", "abcdefghijk"}, {"title", "Song"}, {"position", 4}}},
                            {"playlist", {{"queue", vt::Record::array()}}}};
  ASSERT_TRUE(recovery.save_recovery_state(snapshot));
  EXPECT_FALSE(recovery.store_again_at("otherVideo1", 9)) << "a snapshot of another video";
  EXPECT_TRUE(recovery.store_again_at("abcdefghijk", 9));
  const auto row = recovery.get_recovery_state();
  ASSERT_TRUE(row);
  vt::Record expected = snapshot;
  expected["current"]["position"] = 9;
  vt::Record stored = row->at("payload");
  EXPECT_TRUE(stored.contains("saved_at"));
  stored.erase("saved_at");
  EXPECT_EQ(stored, expected);
  ASSERT_TRUE(recovery.clear_recovery_state());
  EXPECT_FALSE(recovery.store_again_at("abcdefghijk", 12)) << "a snapshot cleared since";
  EXPECT_FALSE(recovery.get_recovery_state());
  (void)data->shutdown();
}

class ApplicationWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    maker_ = vt::test::HttpFake::https(ca_);
    maker_->start();
    endpoints_ = std::make_unique<vt::test::LoopbackEndpoints>(ca_, api_, tokens_, maker_->base_url());
    // The player window opens without a sound card or a display output, and finds no stream.
    vt::player::set_player_window_options_for_testing([] { return vt::test::quiet_player_window_options(); });
    app::StartupTools tools;
    tools.ytdlp_installed = [] { return true; };
    tools.deno_installed = [] { return true; };
    tools.run_component_dialog = [] { return false; };
    tools.restart = [] { return false; };
    application_ = std::make_unique<app::Application>(tools);
    ASSERT_EQ(application_->start(), app::StartupRoad::main_window);
    frame_ = application_->frame();
    ASSERT_NE(frame_, nullptr);
  }

  void TearDown() override {
    if (frame_ != nullptr) {
      // The program's own close: the player, then the services, then the window.
      frame_->Close();
      ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !frame_; }, 30s));
    }
    application_.reset();
    EXPECT_TRUE(vt::wait_for_spawned_threads(10s))
        << testing::PrintToString(vt::running_spawned_thread_names());
    vt::player::set_player_window_options_for_testing({});
    vt::services::YouTubeAuthManager::reset_instance_for_testing();
    vt::test::run_event_loop_for(50ms);
  }

  [[nodiscard]] const app::MainServices& services() const { return frame_->services(); }

  /// Reads the database as another connection would, until `done` holds (bounded).
  template <class Done>
  bool database_shows(Done done) {
    vt::persistence::DataManager reader;
    for (int i = 0; i < 400; ++i) {
      if (done(reader)) return true;
      vt::test::run_event_loop_for(25ms);
    }
    return done(reader);
  }

  vt::test::TempAppData app_data_;
  const vt::test::TestCa& ca_ = vt::test::TestCa::shared();
  vt::test::FakeYoutubeApi api_{&ca_};
  vt::test::FakeTokenEndpoint tokens_{&ca_};
  std::unique_ptr<vt::test::HttpFake> maker_;
  std::unique_ptr<vt::test::LoopbackEndpoints> endpoints_;
  std::unique_ptr<app::Application> application_;
  wxWeakRef<app::MainFrame> frame_;
};

TEST_F(ApplicationWiring, EachPortHoldsTheRealObjectOrTheStandInNamedForItsSubsystem) {
  const app::MainServices& s = services();
  const app::LifecycleServices& lifecycle = *s.lifecycle;
  const std::vector<PortRow> table = {
      real<app::AuthManagerPort>("auth", s.auth),
      real<app::DataManagerPort>("data", s.data),
      real<vt::ui::DatabaseListsStore>("local_lists", s.local_lists),
      real<app::PlayerWindowAccess>("player", s.player),
      real<app::SearchNavigationController>("search", s.search),
      real<app::MediaPlaybackController>("playback", s.playback),
      real<app::LifecycleRecovery>("recovery", s.recovery),
      real<app::LivePlayerWindow>("lifecycle.player_window", lifecycle.player_window),
      real<app::DataManagerRecovery>("lifecycle.recovery", lifecycle.recovery),
      real<app::StoredLifecycleSettings>("lifecycle.settings", lifecycle.settings),
      real<app::AppUpdateController>("updates", s.updates),
      real<app::AnalyticsController>("usage_statistics", s.usage_statistics),
      real<app::SettingsController>("settings", s.settings),
      real<app::SubscriptionController>("subscriptions", s.subscriptions),
      real<app::QueueController>("queue", s.queue),
      real<app::SessionController>("sessions", s.sessions),
      real<app::CollectionNavigationController>("collections", s.collections),
      real<app::DataManagerPort>("saved_playlists", s.saved_playlists),
      real<app::DownloadEnginePort>("lifecycle.downloads", lifecycle.downloads),
      real<app::DownloadController>("downloads", s.downloads),
      real<app::FavoriteController>("favorites", s.favorites),
      real<app::VideoRatingController>("ratings", s.ratings),
      real<app::PlaylistController>("playlists", s.playlists),
  };
  for (const PortRow& row : table) EXPECT_EQ(row.holds, HOLDS_EXPECTED) << row.port;

  EXPECT_EQ(s.auth_manager, vt::services::YouTubeAuthManager::get_instance());
  EXPECT_NE(s.searcher, nullptr);
  EXPECT_NE(s.playlist_manager, nullptr);
  EXPECT_TRUE(s.speak);
  EXPECT_TRUE(lifecycle.launch_player);
  std::vector<std::string> steps;
  for (const app::ShutdownStep& step : lifecycle.service_steps) steps.push_back(step.name);
  EXPECT_EQ(steps,
            (std::vector<std::string>{"settings", "authentication", "usage statistics", "data", "speech"}));
}

TEST_F(ApplicationWiring, TheDatabasePortForwardsEveryOperationToTheDatabase) {
  app::DataPort& data = *services().data;
  data.add_search_query("otters", "videos");
  data.add_search_query("https://youtu.be/dQw4w9WgXcQ", "videos");
  data.update_search_display_label("https://youtu.be/dQw4w9WgXcQ", "videos", "Never Gonna Give You Up");
  ASSERT_TRUE(data.replace_channel_subscriptions(Record{{"UCabcdefghijklmnop", "sub-1"}}, true));
  EXPECT_EQ(
      data.get_channel_subscriptions()["subscriptions"]["UCabcdefghijklmnop"].value("subscription_id", ""),
      "sub-1");
  ASSERT_TRUE(data.mark_channel_subscriptions_incomplete());
  EXPECT_EQ(data.get_channel_subscriptions().value("synced_at", Record()), Record(""));

  const bool stored = database_shows([](vt::persistence::DataManager& reader) {
    const std::vector<Record> history = reader.get_search_history();
    bool otters = false;
    bool labelled = false;
    for (const Record& row : history) {
      otters = otters || row.value("query", "") == "otters";
      labelled = labelled || row.value("display_label", Record()) == Record("Never Gonna Give You Up");
    }
    return otters && labelled;
  });
  EXPECT_TRUE(stored) << testing::PrintToString(vt::persistence::DataManager().get_search_history());

  vt::persistence::DataManager writer;
  ASSERT_TRUE(writer.add_favorite(Record{{"id", "dQw4w9WgXcQ"}, {"type", "video"}, {"title", "Song"}}));
  ASSERT_TRUE(writer.add_saved_playlist(Record{{"id", "PL123"}, {"type", "playlist"}, {"title", "Mix"}}));
  EXPECT_TRUE(data.is_favorite("dQw4w9WgXcQ"));
  EXPECT_FALSE(data.is_favorite("aaaaaaaaaaa"));
  EXPECT_TRUE(data.is_saved_playlist("PL123"));
}

// The History and Favorites pages read the program's own database: a search written through the
// database port and a favourite stored by another connection are listed once the pages show.
TEST_F(ApplicationWiring, TheHistoryAndFavoritesPagesListTheProgramsDatabase) {
  services().data->add_search_query("otters", "videos");
  ASSERT_TRUE(database_shows(
      [](vt::persistence::DataManager& reader) { return !reader.get_search_history().empty(); }));
  vt::persistence::DataManager writer;
  ASSERT_TRUE(writer.add_favorite(Record{{"id", "dQw4w9WgXcQ"}, {"type", "video"}, {"title", "Song"}}));

  frame_->focus_tab("history");
  auto* history = dynamic_cast<vt::ui::HistoryPanel*>(frame_->built_page("history"));
  ASSERT_NE(history, nullptr);
  // The page reads on a worker; its rows come through the toolkit's event loop.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !history->is_filling(); }));
  ASSERT_EQ(history->history_list_ctrl()->GetItemCount(), 1);
  EXPECT_EQ(history->history_list_ctrl()->OnGetItemText(0, 0), "otters");
  EXPECT_EQ(frame_->history_list(), history->history_list_ctrl());

  frame_->focus_tab("favorites");
  auto* favorites_page = dynamic_cast<vt::ui::FavoritesPanel*>(frame_->built_page("favorites"));
  ASSERT_NE(favorites_page, nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !favorites_page->is_filling(); }));
  const auto favorites = frame_->favorites_media_items();
  ASSERT_TRUE(favorites.has_value());
  ASSERT_EQ(favorites->size(), 1u);
  EXPECT_EQ(favorites->front().value("id", ""), "dQw4w9WgXcQ");
}

TEST_F(ApplicationWiring, SignOutEmptiesTheSubscriptionCacheAndItsStoredSnapshot) {
  ASSERT_TRUE(services().data->replace_channel_subscriptions(Record{{"UCabcdefghijklmnop", "sub-1"}}, true));
  app::ChannelSubscriptionCache& cache = frame_->subscription_cache();
  ASSERT_TRUE(cache.remember_channel_subscription("UCabcdefghijklmnop", "sub-1"));
  ASSERT_EQ(cache.subscription_id_for("UCabcdefghijklmnop"), "sub-1");

  frame_->on_logout();
  EXPECT_EQ(cache.subscription_id_for("UCabcdefghijklmnop"), std::nullopt);
  const Record stored = services().data->get_channel_subscriptions();
  EXPECT_TRUE(stored.value("subscriptions", Record::object()).empty()) << stored.dump();
  EXPECT_EQ(stored.value("synced_at", Record()), Record("")) << stored.dump();
}

TEST_F(ApplicationWiring, AResultRowsMenuOffersTheSubscriptionEntryFromTheWindowsCache) {
  app::ChannelSubscriptionCache& cache = frame_->subscription_cache();
  ASSERT_TRUE(cache.remember_channel_subscription("UCabcdefghijklmnop", "sub-1"));
  const Record row{{"type", "video"}, {"id", "dQw4w9WgXcQ"}, {"channel_id", "UCabcdefghijklmnop"}};
  std::unique_ptr<wxMenu> menu(
      vt::ui::MediaContextMenuController(*frame_).build(row, frame_->results_list()));
  const wxMenuItem* entry = nullptr;
  for (const wxMenuItem* item : menu->GetMenuItems())
    if (item->GetItemLabelText().utf8_string() == vt::_("menu_unsubscribe_from_channel")) entry = item;
  ASSERT_NE(entry, nullptr) << "the real subscription controller fills the entry";
  EXPECT_TRUE(entry->IsEnabled());
}

TEST_F(ApplicationWiring, ALaunchOpensThePlayerAsAChildOfTheMainWindowAndRecordsThePlay) {
  services().playback->launch("dQw4w9WgXcQ", "video", "Song", "Band", std::nullopt, "video");
  wxWeakRef<vt::player::YoutubePlayerBase> player;
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return (player = vt::player::get_instance({}, false)) != nullptr; }, 20s));
  EXPECT_EQ(player->GetParent(), static_cast<wxWindow*>(frame_.get()));
  EXPECT_EQ(services().player->current_video_id(), "dQw4w9WgXcQ");
  const bool recorded = database_shows([](vt::persistence::DataManager& reader) {
    for (const Record& row : reader.get_playback_history()) {
      if (row.value("id", "") == "dQw4w9WgXcQ") return true;
    }
    return false;
  });
  EXPECT_TRUE(recorded) << testing::PrintToString(vt::persistence::DataManager().get_playback_history());
}

TEST_F(ApplicationWiring, AddToQueueFillsThePlayQueueTheMainWindowOwns) {
  frame_->on_add_to_queue(
      Record{{"id", "dQw4w9WgXcQ"}, {"type", "video"}, {"title", "Song"}, {"channel", "Band"}});
  ASSERT_EQ(services().playlist_manager->get_queue_length(), 1u);
  EXPECT_EQ(services().playlist_manager->get_queue().front().value("id", ""), "dQw4w9WgXcQ");
}

TEST_F(ApplicationWiring, TheSettingsPageHandsItsDownloadValuesToTheRunningEngine) {
  auto* settings = dynamic_cast<app::SettingsController*>(services().settings.get());
  ASSERT_NE(settings, nullptr);
  const auto engine = vt::services::DownloadManager::current();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(settings->set_authenticated_playback_browser("firefox"));
  EXPECT_EQ(engine->settings().authenticated_browser, "firefox");
  const std::string folder = (app_data_.home() / "Downloads here").string();
  settings->set_download_path(folder);
  EXPECT_EQ(engine->download_path(), folder);
}

// "Do not ask again" on the update's save prompt shows on the Settings page of the running
// program at once: its box is unticked as a value, so the page stores nothing of its own over the
// answer the prompt stored.
TEST_F(ApplicationWiring, AnAnswerTheSavePromptStoresUnticksTheSettingsPagesBox) {
  frame_->focus_tab("settings");
  vt::ui::SettingsPanel* page = frame_->settings_panel();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->ask_save_update_location, nullptr);
  ASSERT_TRUE(page->ask_save_update_location->GetValue());
  const auto updates = std::dynamic_pointer_cast<app::AppUpdateController>(services().updates);
  ASSERT_NE(updates, nullptr);

  std::vector<std::string> shown;
  const vt::ScopedModalAnswerer answer([&](wxDialog& dialog) -> int {
    shown.push_back(vt::from_wx(dialog.GetTitle()));
    if (auto* prompt = dynamic_cast<vt::ui::UpdateSavePrompt*>(&dialog)) {
      prompt->dont_ask_again()->SetValue(true);
      return wxID_YES;  // a file of the user's choice, from now on
    }
    return wxID_CANCEL;  // the save dialog: nothing is downloaded
  });
  updates->begin_download(vt::services::UpdateInfo{"9.0.0", "",
                                                   maker_->base_url() + "/Vellumtide-9.0.0.tar.gz",
                                                   std::string(64, 'a'), "Vellumtide-9.0.0.tar.gz"});
  ASSERT_EQ(shown.size(), 2u) << "the prompt, then the save dialog";
  EXPECT_EQ(shown.front(), vt::_("update_save_prompt_title"));
  EXPECT_FALSE(page->ask_save_update_location->GetValue());
  vt::RegistryConfig config(vt::config::APP_NAME);
  EXPECT_FALSE(config.ReadBool("UpdateAskSaveLocation", true));
  EXPECT_EQ(config.Read("UpdateSaveLocationMode"), "choose");
}

// The context menu's playlist entries reach the playlist controller, which works on the
// program's own database: saving a playlist row stores it, saving it again takes it out.
TEST_F(ApplicationWiring, SavingAPlaylistFromItsRowStoresItInTheProgramsDatabase) {
  const Record row = {{"type", "playlist"}, {"id", "PLwired00"}, {"title", "Wired"}};
  frame_->toggle_saved_playlist_item(row, frame_->results_list());
  EXPECT_TRUE(vt::persistence::DataManager().is_saved_playlist("PLwired00"));
  frame_->toggle_saved_playlist_item(row, frame_->results_list());
  EXPECT_FALSE(vt::persistence::DataManager().is_saved_playlist("PLwired00"));
}

// Removing a video drops the shared list's load under way through the search navigation's
// cancel, which also gives the paging and the search controls back.
TEST_F(ApplicationWiring, ThePlaylistControllersCancelGivesThePagingAndTheSearchControlsBack) {
  app::MainWindowPlaylists window(nullptr);
  window.attach(frame_.get());
  const long long page = frame_->request_guard()->begin(app::MEDIA_VIEW_REQUEST);
  frame_->set_loading_more_batch(true);
  frame_->set_search_controls_enabled(false);
  ASSERT_FALSE(frame_->search_ctrl()->IsEnabled());

  window.cancel_pending_requests();
  EXPECT_FALSE(frame_->request_guard()->is_current(app::MEDIA_VIEW_REQUEST, page))
      << "the page in flight is dropped";
  EXPECT_FALSE(frame_->is_loading_more_batch());
  EXPECT_TRUE(frame_->search_ctrl()->IsEnabled());
  EXPECT_FALSE(frame_->search_running());
}

// Whatever the record of ports grows to, the running program hands the main window real objects:
// no named stand-in and none of the absent objects a window built for a test gets. The window
// makes search, collections and recovery itself; a test window's settings controller is the
// real class too; the dispatcher is left to the window (the toolkit's own).
TEST_F(ApplicationWiring, NoPortOfTheRunningProgramIsAStandInOrATestsAbsentObject) {
  const app::MainServices& s = services();
  const app::MainServices absent = app::MainServices{}.with_stand_ins();
  EXPECT_EQ(stand_in_faults(s, absent, MEMBER_NAMES, {"settings", "dispatcher"}), std::vector<std::string>{});
  EXPECT_EQ(
      stand_in_faults(*s.lifecycle, app::LifecycleServices{}.with_stand_ins(), LIFECYCLE_MEMBER_NAMES, {}),
      std::vector<std::string>{});
  // The check itself tells a test window's record from the program's.
  const auto faults = stand_in_faults(absent, absent, MEMBER_NAMES, {"settings", "dispatcher"});
  EXPECT_NE(
      std::find(faults.begin(), faults.end(), "usage_statistics holds the stand-in for usage statistics"),
      faults.end())
      << testing::PrintToString(faults);
  EXPECT_NE(std::find_if(
                faults.begin(), faults.end(),
                [](const std::string& fault) { return fault.starts_with("data holds the object a test"); }),
            faults.end())
      << testing::PrintToString(faults);
}

// The player the program opens holds a real controller in every slot: none is missing, and none
// is a stand-in or an inert one (the names this program gives its placeholders).
TEST_F(ApplicationWiring, EveryPlayerSlotOfTheRunningProgramHoldsItsRealController) {
  services().playback->launch("dQw4w9WgXcQ", "video", "Song", "Band", std::nullopt, "video");
  wxWeakRef<vt::player::YoutubePlayerBase> player;
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return (player = vt::player::get_instance({}, false)) != nullptr; }, 20s));
  vt::player::PlayerHub& hub = *player->hub();
  for (std::size_t i = 0; i < vt::player::CONTROLLER_COUNT; ++i) {
    const auto slot = static_cast<vt::player::ControllerSlot>(i);
    const std::string name(vt::player::CONTROLLER_MEMBER_NAMES[i]);
    const vt::player::PlayerController* held = hub.controllers.get(slot);
    ASSERT_NE(held, nullptr) << name;
    const std::string type = class_name(*held);
    EXPECT_EQ(type.find("StandIn"), std::string::npos) << name << " holds " << type;
    EXPECT_EQ(type.find("Inert"), std::string::npos) << name << " holds " << type;
  }
}

}  // namespace
