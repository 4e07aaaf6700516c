// SPDX-License-Identifier: MIT
// The age-restricted retry end to end: a launch into the real player window (real libmpv under
// Xvfb, its yt-dlp hook running the stand-in yt-dlp of the tool folder), the stand-in refusing
// the video for the viewer's age, the program's own chooser offering the sessions discovered in
// a fake home (the default browser's first), Retry, and the video played with that session's
// cookies: the stand-in gets the spec whole, a profile path with "," and "=" included.
#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <map>

#include "app/playback/media_playback.h"
#include "app/playback/player_access.h"
#include "app/playback/player_dialogs.h"
#include "base/dispatcher.h"
#include "base/threads.h"
#include "persistence/data_manager.h"
#include "player_components/age_verification_chooser.h"
#include "player_components/player_window.h"
#include "services/playback/playlist_navigation.h"
#include "services/sign_in/youtube_auth.h"
#include "support/fake_browser_home.h"
#include "support/gui_support.h"
#include "support/http_fake.h"
#include "support/media_clip.h"
#include "support/play_launch_host.h"
#include "support/quiet_player_window.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"
#include "ui/dialogs/player/age_verification.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_dispatcher.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// The main window's settings store as the player reaches it.
class AgeMainWindow final : public vt::player::PlayerMainWindow {
 public:
  vt::PlayerSettingsValues& player_settings_values() override { return values; }
  void save_player_settings() override {}
  void save_recovery_state_from_player(vt::player::PlayerCore&) override {}
  void clear_playback_recovery_state() override {}
  std::optional<std::string> read_setting(const std::string& key) override {
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    return found->second;
  }
  bool write_setting(const std::string& key, const std::string& value) override {
    settings[key] = value;
    return true;
  }

  vt::PlayerSettingsValues values;
  std::map<std::string, std::string> settings;
};

using Host = vt::test::PlayLaunchHostStandIn;

/// The arguments of the runs that were given browser cookies.
std::vector<std::string> cookie_specs(const vt::test::YtdlpStandIn& ytdlp) {
  std::vector<std::string> specs;
  for (const vt::Record& run : ytdlp.runs()) {
    const auto argv = run["argv"].get<std::vector<std::string>>();
    for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
      if (argv[i] == "--cookies-from-browser") specs.push_back(argv[i + 1]);
    }
  }
  return specs;
}

// The refused load ends (libmpv's end-file) only after the chooser answered and the retry was
// loaded: that late end must not stop the retry.
TEST(AgeRestrictedSession, TheRetryPlaysWithTheDiscoveredSessionOfTheDefaultBrowser) {
  vt::test::TempAppData appdata;
  vt::test::FakeBrowserHome browsers;
  // xdg-mime passes over a default whose program is missing: these programs exist.
  browsers.install("firefox.desktop", "/bin/false %u");
  browsers.install("google-chrome.desktop", "/bin/true %U");
  browsers.set_default_browser("google-chrome.desktop");
  const fs::path profile = browsers.add_chromium_profile(".config/google-chrome", "Profile 1");
  browsers.add_chromium_profile(".config/google-chrome", "Default");
  const std::string wanted = "chrome:" + (browsers.config() / "google-chrome" / "Default").string();
  ASSERT_NE(wanted.find(','), std::string::npos);
  ASSERT_NE(wanted.find('='), std::string::npos);

  vt::test::TempDir media;
  ASSERT_TRUE(vt::test::make_test_clip(media.path() / "clip.mp4", 2.0));
  vt::test::HttpFake server;
  server.server().set_mount_point("/media", media.path().string());
  server.start();
  // The tool folder's yt-dlp (the auth header and the tool facade's cannot share a file).
  vt::test::YtdlpStandIn ytdlp(appdata.app_data_dir() / "yt-dlp" / "yt-dlp",
                               server.base_url() + "/media/clip.mp4");

  auto data = std::make_unique<vt::persistence::DataManager>();
  auto gui = std::make_shared<vt::WxDispatcher>();
  vt::services::AuthManagerOptions auth_options;
  auth_options.dispatcher = gui;
  auto auth = vt::services::YouTubeAuthManager::get_instance([](const std::string&) {},
                                                             [](const std::string&) {}, auth_options);
  vt::player::set_player_window_options_for_testing([] { return vt::test::playing_player_window_options(); });
  // The program's own chooser, answered with Retry on the entry it starts on.
  vt::install_player_dialogs();
  std::vector<vt::services::BrowserSession> offered;
  std::string started_on;
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    auto* chooser = dynamic_cast<vt::ui::AgeVerificationDialog*>(&dialog);
    if (chooser == nullptr) return static_cast<int>(wxID_CANCEL);
    offered = chooser->browser_sessions();
    started_on = chooser->selected_browser();
    return static_cast<int>(wxID_OK);
  });

  AgeMainWindow main;
  auto host = std::make_shared<Host>();
  auto access = std::make_shared<vt::app::PlayerWindowAccess>(
      [&] { return host->player_dependencies(&main, data.get(), auth.get()); });
  auto launches = std::make_shared<vt::QueueDispatcher>();
  auto controller = std::make_shared<vt::app::MediaPlaybackController>(access, launches);
  controller->attach(host);
  controller->launch("https://www.youtube.com/watch?v=ageRestrict", "url", "Age-restricted", "Channel",
                     std::nullopt, "video");
  launches->run_pending();
  wxWeakRef<vt::player::YoutubePlayerBase> window = vt::player::get_instance({}, false);
  ASSERT_TRUE(window);

  const bool played = vt::test::run_event_loop_until(
      [&] { return window && window->player().state.playback_fully_started.load(); }, 60s);
  std::string runs;
  for (const vt::Record& run : ytdlp.runs()) runs += run.dump() + "\n";
  ASSERT_TRUE(played) << "chooser offered " << offered.size() << " sessions, started on \"" << started_on
                      << "\"; saved \"" << main.settings["AgeRestrictedPlaybackBrowser"]
                      << "\"; yt-dlp runs:\n"
                      << runs;

  // The chooser offered the discovered sessions and started on the default browser's first.
  ASSERT_GE(offered.size(), 3u);
  EXPECT_EQ(offered[0].spec, wanted);
  EXPECT_EQ(offered[1].spec, "chrome:" + profile.string());
  EXPECT_EQ(offered.back().spec, "firefox");
  EXPECT_EQ(started_on, wanted);
  // The spec reached yt-dlp whole, as one argument, and was stored for next time.
  EXPECT_EQ(cookie_specs(ytdlp), std::vector<std::string>{wanted}) << runs;
  EXPECT_EQ(main.settings["AgeRestrictedPlaybackBrowser"], wanted);
  EXPECT_TRUE(window->player().state.age_auth_retry_attempted.load());

  window->Close();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; }));
  data.reset();
  EXPECT_TRUE(vt::wait_for_spawned_threads(20s))
      << testing::PrintToString(vt::running_spawned_thread_names());
  (void)vt::player::set_age_verification_chooser({});
  vt::player::set_player_window_options_for_testing({});
  vt::services::YouTubeAuthManager::reset_instance_for_testing();
  vt::test::run_event_loop_for(100ms);
}

}  // namespace
