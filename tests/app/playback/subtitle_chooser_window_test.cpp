// SPDX-License-Identifier: MIT
// Subtitles in the real player window (real libmpv under Xvfb) with a clip served on loopback
// that carries two subtitle streams: with reading stored as on, the start of playback selects the preferred
// language's stream and its lines are spoken in order; the chooser that start-up put in place,
// opened from the player, offers both streams and selects the one the user confirms.
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/weakref.h>

#include <algorithm>

#include "app/playback/player_dialogs.h"
#include "base/threads.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "player_components/player_keys.h"
#include "player_components/player_window.h"
#include "player_components/subtitle_manager.h"
#include "services/playback/playlist_navigation.h"
#include "services/sign_in/youtube_auth.h"
#include "support/gui_support.h"
#include "support/http_fake.h"
#include "support/media_clip.h"
#include "support/player_main_window.h"
#include "support/quiet_player_window.h"
#include "support/temp_env.h"
#include "ui/dialogs/player/subtitles.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::player::ControllerSlot;

TEST(SubtitleChooserWindow, ThePlayerSelectsThePreferredStreamAndTheChooserOffersBoth) {
  vt::test::TempAppData appdata;
  vt::test::TempDir dir;
  const auto clip = dir.path() / "subtitled.mkv";
  ASSERT_TRUE(vt::test::make_test_clip_with_subtitles(clip, 8.0,
                                                      {{"eng", "English", {"Good morning", "Good night"}},
                                                       {"ger", "Deutsch", {"Guten Morgen", "Gute Nacht"}}}));

  vt::test::HttpFake server;
  server.server().set_mount_point("/media", dir.path().string());
  server.start();

  auto data = std::make_unique<vt::persistence::DataManager>();
  vt::services::PlaylistManager playlists;
  vt::services::AuthManagerOptions auth_options;
  auth_options.dispatcher = std::make_shared<vt::WxDispatcher>();
  auto auth = vt::services::YouTubeAuthManager::get_instance([](const std::string&) {},
                                                             [](const std::string&) {}, auth_options);
  vt::test::PlayerMainWindowStandIn main;
  main.settings = {{"SubtitleReading", "1"}, {"SubtitleLanguage", "ger"}};
  std::vector<std::string> spoken;
  vt::player::PlayerDependencies dependencies;
  dependencies.parent_frame = &main;
  dependencies.speak_callback = [&spoken](const std::string& text, bool) { spoken.push_back(text); };
  dependencies.playlist_manager = &playlists;
  dependencies.data_manager = data.get();
  dependencies.auth_manager = auth.get();
  dependencies.player_settings = std::make_shared<vt::PlayerSettings>();
  auto options = vt::test::quiet_player_window_options();
  options.dispatcher = std::make_shared<vt::WxDispatcher>();
  wxWeakRef<vt::player::YoutubePlayerBase> window =
      vt::player::YoutubePlayerBase::create(dependencies, options);
  ASSERT_TRUE(window);
  window->Show();
  auto hub = window->hub();
  auto& subtitles = hub->controller<vt::player::SubtitleManager>(ControllerSlot::SubtitleManager);
  const auto sid = [&] {
    const auto core = hub->state.core();
    try {
      return core ? core->get_property("sid") : vt::Record();
    } catch (...) {
      return vt::Record();
    }
  };

  hub->state.current_video_id.set("subtitled");
  hub->state.is_loading = true;
  ASSERT_TRUE(hub->safe_mpv_command({std::string("loadfile"), server.base_url() + "/media/subtitled.mkv"}));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return sid() == 2; }))
      << "the German stream after the start; sid " << sid().dump();
  EXPECT_NE(subtitles.session().phase, vt::player::SubtitlePhase::Discovering);
  EXPECT_EQ(subtitles.get_status_text(), vt::_("subtitle_status_on", {{"track", "Deutsch"}}));
  const auto heard = [&](const std::string& line) {
    return std::find(spoken.begin(), spoken.end(), line) != spoken.end();
  };
  // The track is selected once the start is confirmed, and on a loaded machine that may come
  // after the first line has gone by: played from its start again, the selected stream is read
  // line by line.
  ASSERT_TRUE(hub->safe_mpv_command({std::string("seek"), std::string("0"), std::string("absolute")}));
  const std::ptrdiff_t from_start = static_cast<std::ptrdiff_t>(spoken.size());
  // The first line, then the second once more from the start (a line already said is not said
  // again while it stays on screen, and a line said before the seek may still be on its way).
  const auto read_in_turn = [&] {
    const auto morning = std::find(spoken.begin(), spoken.end(), "Guten Morgen");
    if (morning == spoken.end()) return false;
    const auto after = spoken.begin() + std::max(from_start, morning - spoken.begin() + 1);
    return std::find(after, spoken.end(), "Gute Nacht") != spoken.end();
  };
  ASSERT_TRUE(vt::test::run_event_loop_until(read_in_turn)) << testing::PrintToString(spoken);
  EXPECT_FALSE(heard("Good morning")) << "only the selected stream is read";
  EXPECT_EQ(subtitles.session().phase, vt::player::SubtitlePhase::Active);
  hub->state.core()->set_option("pause", true);

  // The chooser as start-up installs it: the user moves to the first row and presses Enter.
  auto previous = vt::player::set_subtitle_track_chooser({});
  vt::install_player_dialogs();
  std::vector<std::string> rows;
  {
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      auto* chooser = dynamic_cast<vt::ui::SubtitleTrackDialog*>(&dialog);
      if (chooser == nullptr) return static_cast<int>(wxID_CANCEL);
      for (unsigned i = 0; i < chooser->track_list->GetCount(); ++i)
        rows.push_back(vt::from_wx(chooser->track_list->GetString(i)));
      chooser->track_list->SetSelection(0);
      vt::test::send_key(chooser->track_list, WXK_RETURN);
      return chooser->GetReturnCode();
    });
    hub->state.is_loading = false;
    // What Ctrl+T and the Subtitles menu run.
    vt::player::run_player_action(*hub, vt::player::PlayerAction::SelectSubtitleTrack);
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("English"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("Deutsch"), std::string::npos) << rows[1];
  EXPECT_EQ(sid(), 1) << "the confirmed row";
  EXPECT_TRUE(heard(vt::_("subtitle_track_selected", {{"track", "English"}})));
  EXPECT_EQ(main.settings["SubtitleReading"], "1");
  (void)vt::player::set_subtitle_track_chooser(std::move(previous));

  // The keys as the keyboard sends them to the window: T switches reading off and on again,
  // each change spoken and stored; Shift+T steps to the other stream.
  const auto press = [&](int key, bool shift) { return vt::test::send_key(window.get(), key, shift); };
  ASSERT_TRUE(press('T', false));
  EXPECT_FALSE(subtitles.subtitle_reading_enabled());
  EXPECT_TRUE(heard(vt::_("subtitle_reading_off")));
  EXPECT_EQ(main.settings["SubtitleReading"], "0");
  ASSERT_TRUE(press('T', false));
  EXPECT_TRUE(subtitles.subtitle_reading_enabled());
  EXPECT_EQ(main.settings["SubtitleReading"], "1");
  const vt::Record before = sid();
  ASSERT_TRUE(press('T', true));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return sid() != before && sid().is_number(); }))
      << "Shift+T left sid at " << sid().dump();
  EXPECT_TRUE(heard(vt::_("subtitle_track_selected", {{"track", sid() == 1 ? "English" : "Deutsch"}})));

  window->Close();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !window; }));
  EXPECT_EQ(subtitles.session().phase, vt::player::SubtitlePhase::Closed) << "closing shut subtitles down";
  data.reset();
  EXPECT_TRUE(vt::wait_for_spawned_threads(10s))
      << testing::PrintToString(vt::running_spawned_thread_names());
  vt::services::YouTubeAuthManager::reset_instance_for_testing();
  vt::test::run_event_loop_for(100ms);
}

}  // namespace
