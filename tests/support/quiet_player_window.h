// SPDX-License-Identifier: MIT
// The real player window as tests of the main window's side open it: libmpv without a sound
// card or a display output, and a yt-dlp that fails at once, so no stream is ever found (as for
// a video that is gone) and nothing reaches the network.
#pragma once

#include <functional>
#include <string>

#include "player_components/player_window.h"

namespace vt::test {

/// The same window with the tool folder's yt-dlp (a test's stand-in), so its videos play.
inline player::PlayerWindowOptions playing_player_window_options(
    std::function<void(const std::string& message, const std::string& caption)> error_box = {}) {
  player::PlayerWindowOptions options;
  options.backend_config.warning = [](std::string_view) {};
  // Sound written to nowhere, in real time: the player confirms a track only once its sound
  // really comes out, which the null output never does.
  options.backend_config.audio_output_chain = "pcm";
  options.backend_config.extra_creation_options = {
      {"vo", std::string("null")}, {"ao", std::string("pcm")}, {"ao-pcm-file", std::string("/dev/null")}};
  options.error_box = error_box ? std::move(error_box) : [](const std::string&, const std::string&) {};
  return options;
}

/// The options; `error_box` gets the boxes the window would show (none: they are dropped).
inline player::PlayerWindowOptions quiet_player_window_options(
    std::function<void(const std::string& message, const std::string& caption)> error_box = {}) {
  player::PlayerWindowOptions options = playing_player_window_options(std::move(error_box));
  options.backend_config.ytdlp_path = [] { return std::string("/bin/false"); };
  return options;
}

}  // namespace vt::test
