// SPDX-License-Identifier: MIT
// The player window with the program's own controllers on a real libmpv core that draws and
// sounds nowhere, for the screen-reader tests.
#include "player_components/player_window.h"

#include "support/player_main_window.h"
#include "windows/window_main.h"

namespace {

using MainWindowStandIn = vt::test::PlayerMainWindowStandIn;

wxTopLevelWindow* make_window() {
  static MainWindowStandIn main_window;
  vt::player::PlayerDependencies deps;
  deps.parent_frame = &main_window;
  deps.speak_callback = [](const std::string&, bool) {};
  deps.playlist_manager = nullptr;  // the inert controllers never reach the collaborators
  deps.data_manager = nullptr;
  deps.player_settings = std::make_shared<vt::PlayerSettings>();
  deps.auth_manager = nullptr;
  vt::player::PlayerWindowOptions options;
  options.backend_config.audio_output_chain = "null";
  options.backend_config.extra_creation_options = {{"vo", std::string("null")}, {"ao", std::string("null")}};
  auto* window = vt::player::YoutubePlayerBase::create(deps, std::move(options));
  window->CallAfter([window] { window->focus_video_panel(); });
  return window;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
