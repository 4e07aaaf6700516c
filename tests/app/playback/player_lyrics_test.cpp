// SPDX-License-Identifier: MIT
// The lyrics of the playing track through the real wiring: a launch into the real player
// window (real libmpv under Xvfb, the stand-in yt-dlp resolving the video to a loopback clip),
// the player's own lyrics manager made by the player's controller factories, the L key, the
// "LyricsFetch" lookup through the program's lyrics service against the loopback LRCLIB and
// second-service fakes, and the program's lyrics dialog installed at start-up showing the
// lyrics; then the Lyrics menu answering from the player's cache without asking again.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "app/playback/media_playback.h"
#include "app/playback/player_access.h"
#include "app/playback/player_dialogs.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "player_components/lyrics_manager.h"
#include "player_components/player_window.h"
#include "services/lyrics/service.h"
#include "services/playback/playlist_navigation.h"
#include "services/sign_in/youtube_auth.h"
#include "support/fake_lyrics.h"
#include "support/gui_support.h"
#include "support/http_fake.h"
#include "support/media_clip.h"
#include "support/play_launch_host.h"
#include "support/player_main_window.h"
#include "support/quiet_player_window.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"
#include "ui/dialogs/player/lyrics.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;

using Host = vt::test::PlayLaunchHostStandIn;

// What one lyrics dialog displayed, copied into plain strings while it was still up, so the checks
// hold no pointer to a dialog that has already been answered.
struct ShownDialog {
  std::string title;
  std::string text;
};

// Two requests for the same track are made, first by key and then by menu. The dialogs recorded go
// from 1 to 2 while the LRCLIB request count stays at 1, which is how the test tells a cached
// answer from a second lookup.
TEST(PlayerLyrics, TheLKeyShowsTheLyricsOfThePlayingTrackFromTheLyricsServices) {
  vt::test::TempAppData appdata;
  vt::test::TempDir media;
  ASSERT_TRUE(vt::test::make_test_clip(media.path() / "clip.mp4", 20.0));
  vt::test::HttpFake server;
  server.server().set_mount_point("/media", media.path().string());
  server.start();
  vt::test::YtdlpStandIn ytdlp(appdata.app_data_dir() / "yt-dlp" / "yt-dlp",
                               server.base_url() + "/media/clip.mp4");

  // The lyrics services: LRCLIB knows the song the launched video's title and channel name.
  vt::services::lyrics::LyricsService::reset_shared_for_tests();
  vt::test::ScopedEnv ca{"VELLUMTIDE_TEST_CA_FILE", vt::test::TestCa::shared().ca_file().string()};
  vt::test::FakeLrclib lrclib;
  vt::test::FakeLyricsOvh ovh;
  // Both address overrides are declared after the fakes they point to, so they are destroyed first
  // and the environment never names a fake that is gone. They must also be in place before the
  // launch.
  vt::test::ScopedEnv lrclib_url{"VELLUMTIDE_LRCLIB_URL", lrclib.base_url()};
  vt::test::ScopedEnv ovh_url{"VELLUMTIDE_LYRICS_OVH_URL", ovh.base_url()};
  // Only LRCLIB is given a record, so the text expected in the dialog can be traced to it.
  lrclib.set_records(vt::Record::array({vt::test::FakeLrclib::record(
      "Queen", "Bohemian Rhapsody", 20, "First line of the song\nSecond line")}));

  auto data = std::make_unique<vt::persistence::DataManager>();
  auto gui = std::make_shared<vt::WxDispatcher>();
  vt::services::AuthManagerOptions auth_options;
  auth_options.dispatcher = gui;
  auto auth = vt::services::YouTubeAuthManager::get_instance([](const std::string&) {},
                                                             [](const std::string&) {}, auth_options);
  vt::player::set_player_window_options_for_testing([] { return vt::test::playing_player_window_options(); });
  // The opener is emptied before the installation below, so one left by an earlier test cannot be
  // what shows the dialog. The previous one is put back at the end.
  const auto previous_opener = vt::player::set_lyrics_dialog_opener({});
  vt::install_player_dialogs();  // as start-up does
  std::vector<ShownDialog> shown;
  // The answerer stays in force for the rest of the test, since both requests open a modal dialog
  // that nobody is there to close. A dialog of another kind is closed too but not recorded, so it
  // cannot satisfy the waits on shown.
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    if (auto* lyrics = dynamic_cast<vt::ui::LyricsDialog*>(&dialog)) {
      shown.push_back({vt::from_wx(lyrics->GetTitle()), vt::from_wx(lyrics->lyrics_box->GetValue())});
    }
    return static_cast<int>(wxID_CLOSE);
  });

  vt::test::PlayerMainWindowStandIn main;
  auto host = std::make_shared<Host>();
  // Guards spoken, so the speak callback may run on another thread while the test reads the list
  // through spoken_copy.
  std::mutex spoken_mutex;
  std::vector<std::string> spoken;
  auto access = std::make_shared<vt::app::PlayerWindowAccess>([&] {
    return host->player_dependencies(&main, data.get(), auth.get(), [&](const std::string& text, bool) {
      std::lock_guard lock(spoken_mutex);
      spoken.push_back(text);
    });
  });
  auto launches = std::make_shared<vt::QueueDispatcher>();
  auto controller = std::make_shared<vt::app::MediaPlaybackController>(access, launches);
  controller->attach(host);
  controller->launch("https://www.youtube.com/watch?v=vidNormal01", "url",
                     "Queen - Bohemian Rhapsody (Official Video) [HD]", "Queen Official", std::nullopt,
                     "video");
  // The launch sits in the queue until this call runs it, so the window can be looked up straight
  // afterwards without waiting.
  launches->run_pending();
  wxWeakRef<vt::player::YoutubePlayerBase> window = vt::player::get_instance({}, false);
  ASSERT_TRUE(window);
  vt::player::PlayerHub& player = window->player();
  auto* manager = dynamic_cast<vt::player::LyricsManager*>(
      player.controllers.get(vt::player::ControllerSlot::LyricsManager));
  ASSERT_NE(manager, nullptr) << "the player's factories make the real lyrics manager";

  // The window is tested first because player is a reference into it: if the window closed early,
  // the condition stops before reading the state.
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return window && player.state.playback_fully_started.load() && !player.state.is_loading.load(); },
      60s))
      << "started " << player.state.playback_fully_started.load() << ", loading "
      << player.state.is_loading.load() << ", title \"" << player.state.current_title.get()
      << "\", channel \"" << player.state.current_channel.get() << "\"; yt-dlp runs: " << ytdlp.runs().size();
  const auto spoken_copy = [&] {
    std::lock_guard lock(spoken_mutex);
    return spoken;
  };
  // Announcements made by the launch itself are counted here, so the later checks look only at
  // what the L key caused. With 3 already spoken, said[3] has to be the loading message and at
  // least 5 must exist in all.
  const std::size_t before = spoken_copy().size();

  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = 'L';
  key.m_rawCode = 0;  // no key of the display behind it (the toolkit leaves these unset)
  key.m_rawFlags = 0;
  key.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(key);
  EXPECT_FALSE(key.GetSkipped()) << "L is the player's";
  // The key event returns before the lookup has to be finished; the loop must keep running for its
  // result to reach the dialog.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !shown.empty(); }, 30s))
      << "LRCLIB requests: " << lrclib.request_count();
  EXPECT_EQ(shown[0].title, vt::_("lyrics_dialog_title_with_track", {{"title", player.get_display_title()}}));
  EXPECT_EQ(shown[0].text, "First line of the song\nSecond line");
  const auto said = spoken_copy();
  ASSERT_GE(said.size(), before + 2);
  EXPECT_EQ(said[before], vt::_("lyrics_loading"));
  EXPECT_EQ(said.back(), vt::_("lyrics_found"));
  ASSERT_EQ(lrclib.request_count(), 1u);
  const auto params = lrclib.requests()[0].params;
  // A parameter that was not sent reads as "(none)", so a failed check shows that instead of
  // dereferencing the end iterator.
  const auto param = [&](const std::string& name) {
    const auto found = params.find(name);
    return found == params.end() ? std::string("(none)") : found->second;
  };
  // The launch gave "Queen - Bohemian Rhapsody (Official Video) [HD]" and the channel "Queen
  // Official"; the request must carry the bare song and artist, without the bracketed extras or
  // "Official".
  EXPECT_EQ(param("track_name"), "Bohemian Rhapsody");
  EXPECT_EQ(param("artist_name"), "Queen");
  EXPECT_EQ(manager->get_status_text(), vt::_("lyrics_status_available"));

  // The Lyrics menu's entry: the same request, answered from the player's cache.
  wxMenuBar* bar = window->GetMenuBar();
  const int menu_index = bar->FindMenu(vt::to_wx(vt::_("menu_lyrics")));
  ASSERT_NE(menu_index, wxNOT_FOUND);
  wxMenu* menu = bar->GetMenu(static_cast<std::size_t>(menu_index));
  ASSERT_EQ(menu->GetMenuItemCount(), 1u);
  // The id is read from the menu's single entry, whose presence was asserted just above, so the
  // test relies on no fixed command number.
  wxCommandEvent choose(wxEVT_MENU, menu->FindItemByPosition(0)->GetId());
  choose.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(choose);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return shown.size() == 2; }, 10s));
  EXPECT_EQ(shown[1].text, shown[0].text);
  EXPECT_EQ(lrclib.request_count(), 1u);
  EXPECT_EQ(spoken_copy().size(), said.size()) << "nothing is spoken for known lyrics";

  // From here the order matters: the window has to be gone before the data manager it was given is
  // destroyed, and the threads are waited for only after that. The player reference and the
  // manager pointer must not be used once the window has closed.
  window->Close();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; }));
  data.reset();
  EXPECT_TRUE(vt::wait_for_spawned_threads(20s))
      << testing::PrintToString(vt::running_spawned_thread_names());
  (void)vt::player::set_lyrics_dialog_opener(previous_opener);
  vt::player::set_player_window_options_for_testing({});
  vt::services::YouTubeAuthManager::reset_instance_for_testing();
  vt::services::lyrics::LyricsService::reset_shared_for_tests();
  // Late posts run now, while the locals captured by reference in the callbacks still exist.
  vt::test::run_event_loop_for(100ms);
}

}  // namespace
