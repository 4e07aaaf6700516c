// SPDX-License-Identifier: MIT
// A launch from the main window's controller into the real player window (real libmpv under
// Xvfb): the window opens with the launch's settings, loads the video (before the window is
// shown) and answers the queries; a query never opens one.
#include <gtest/gtest.h>
#include <wx/weakref.h>

#include "app/playback/media_playback.h"
#include "app/playback/player_access.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "player_components/player_window.h"
#include "services/playback/playlist_navigation.h"
#include "services/sign_in/youtube_auth.h"
#include "support/gui_support.h"
#include "support/play_launch_host.h"
#include "support/player_main_window.h"
#include "support/quiet_player_window.h"
#include "support/temp_env.h"
#include "utils/gui/wx_dispatcher.h"

namespace {

using namespace std::chrono_literals;

using MainWindowStandIn = vt::test::PlayerMainWindowStandIn;

using Host = vt::test::PlayLaunchHostStandIn;

TEST(PlayerLaunchWindow, ALaunchOpensTheRealPlayerAndLoadsTheVideo) {
  vt::test::TempAppData appdata;
  auto data = std::make_unique<vt::persistence::DataManager>();
  auto gui = std::make_shared<vt::WxDispatcher>();
  vt::services::AuthManagerOptions auth_options;
  auth_options.dispatcher = gui;
  auto auth = vt::services::YouTubeAuthManager::get_instance([](const std::string&) {},
                                                             [](const std::string&) {}, auth_options);
  std::vector<std::string> boxes;
  vt::player::set_player_window_options_for_testing([&boxes] {
    return vt::test::quiet_player_window_options(
        [&boxes](const std::string& message, const std::string&) { boxes.push_back(message); });
  });
  MainWindowStandIn main;
  auto host = std::make_shared<Host>();
  std::vector<std::string> player_spoken;
  std::vector<bool> shown_when_spoken;
  auto access = std::make_shared<vt::app::PlayerWindowAccess>([&] {
    return host->player_dependencies(&main, data.get(), auth.get(), [&](const std::string& text, bool) {
      player_spoken.push_back(text);
      const vt::player::YoutubePlayerBase* window = vt::player::get_instance({}, false);
      shown_when_spoken.push_back(window != nullptr && window->IsShown());
    });
  });
  auto launches = std::make_shared<vt::QueueDispatcher>();
  auto controller = std::make_shared<vt::app::MediaPlaybackController>(access, launches);
  controller->attach(host);

  EXPECT_EQ(controller->current_player_video_id(), std::nullopt);
  EXPECT_FALSE(access->is_open()) << "a query opens no window";

  host->values.volume = 40;
  controller->launch("https://www.youtube.com/watch?v=dQw4w9WgXcQ", "url", "Song", "Band", std::nullopt,
                     "video");
  launches->run_pending();
  wxWeakRef<vt::player::YoutubePlayerBase> window = vt::player::get_instance({}, false);
  ASSERT_TRUE(window) << (boxes.empty() ? std::string() : boxes.front());
  EXPECT_TRUE(window->IsShown());
  // The new window is drawn and focused once its load has gone to libmpv, which resolves the
  // video meanwhile: the announcement that follows the load comes while the window is hidden.
  ASSERT_FALSE(player_spoken.empty());
  EXPECT_EQ(player_spoken.front(), vt::_("player_loading_title", {{"title", "Song"}}));
  EXPECT_FALSE(shown_when_spoken.front());
  EXPECT_TRUE(access->is_open());
  EXPECT_EQ(window->player().player_settings().volume, 40);
  EXPECT_EQ(controller->current_player_video_id(), "dQw4w9WgXcQ");
  EXPECT_TRUE(host->spoken.empty());

  window->Close();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; }));
  EXPECT_FALSE(access->is_open());
  data.reset();  // its writer thread ends with it
  EXPECT_TRUE(vt::wait_for_spawned_threads(10s))
      << testing::PrintToString(vt::running_spawned_thread_names());
  vt::player::set_player_window_options_for_testing({});
  vt::services::YouTubeAuthManager::reset_instance_for_testing();
  vt::test::run_event_loop_for(100ms);  // late posts find no window
}

}  // namespace
