// SPDX-License-Identifier: MIT
// Pure builders that turn the program's settings into libmpv option values: the yt-dlp hook's
// path and extra options, the media mode's track and format, the audio output chain and the
// fixed cache and decoding options. No state; safe on any thread; every call returns new
// containers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "player_components/mpv/mpv_layer.h"
#include "services/tools/browser_sessions.h"
#include "utils/player_settings_values.h"

namespace vt::player {

/// The cookie browser's normaliser lives with the browser sessions it names.
using services::normalize_cookie_browser;

/// {"ytdl_hook-ytdl_path": path, "ytdl_hook-try_ytdl_first": "yes"}: makes libmpv's yt-dlp
/// hook run that executable, and run it first for every web address.
[[nodiscard]] MpvKeyValueList build_script_options(const std::string& ytdlp_path);
/// {"ignore-config": ""} and, with a usable browser, "cookies-from-browser".
[[nodiscard]] MpvKeyValueList build_ytdl_raw_options(
    std::optional<std::string_view> cookie_browser = std::nullopt);

/// The maximum picture height from a settings value: whole numbers, reals (cut toward zero),
/// flags and decimal texts count; anything else gives `fallback`; never below 144.
[[nodiscard]] std::int64_t normalize_max_video_height_value(const Record* value, std::int64_t fallback = 720);
/// The same for the main window's player settings values (none: `fallback`).
[[nodiscard]] std::int64_t normalize_max_video_height(const PlayerSettingsValues* values,
                                                      std::int64_t fallback = 720);

/// The options of a media mode, "vid" then "ytdl_format".
struct MediaModeOptions {
  std::string vid;
  std::string ytdl_format;
  bool operator==(const MediaModeOptions&) const = default;
};
/// "audio" (exactly): no video, best audio; anything else: video within `max_height`.
[[nodiscard]] MediaModeOptions media_mode_options(std::string_view media_mode, std::int64_t max_height);

/// The audio output driver list, trimmed; empty for none, "", 0 or false.
[[nodiscard]] std::string normalize_audio_output_chain(const Record& preferred_chain);

/// The configured values the runtime options read; absent ones take the built-in defaults.
struct RuntimeOptionConfig {
  std::optional<std::int64_t> cache_seconds;
  std::optional<std::string> demuxer_max_bytes;
  std::optional<std::string> demuxer_max_back_bytes;
};
/// The program's own configuration.
[[nodiscard]] RuntimeOptionConfig default_runtime_option_config();
/// The nine cache, buffer and decoding options, with their names as built ("cache_secs").
[[nodiscard]] std::vector<MpvOption> runtime_options(
    const RuntimeOptionConfig& config = default_runtime_option_config());

}  // namespace vt::player
