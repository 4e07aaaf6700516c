// SPDX-License-Identifier: MIT
#include "player_components/mpv/mpv_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/strings.h"
#include "core/config.h"

namespace vt::player {

namespace {

std::optional<std::int64_t> parse_decimal(std::string_view text) {
  text = trim_ascii_view(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

MpvKeyValueList build_script_options(const std::string& ytdlp_path) {
  // The player only ever loads the video site's pages, which libmpv's own demuxers cannot play:
  // without this libmpv fetches the page itself first (a request to the site, or a failed name
  // lookup offline) and hands it to yt-dlp only once that has failed.
  return {{"ytdl_hook-ytdl_path", ytdlp_path}, {"ytdl_hook-try_ytdl_first", "yes"}};
}

MpvKeyValueList build_ytdl_raw_options(std::optional<std::string_view> cookie_browser) {
  MpvKeyValueList options{{"ignore-config", ""}};
  std::string spec = normalize_cookie_browser(cookie_browser);
  if (!spec.empty()) options.emplace_back("cookies-from-browser", std::move(spec));
  return options;
}

std::int64_t normalize_max_video_height_value(const Record* value, std::int64_t fallback) {
  std::int64_t height = fallback;
  if (value != nullptr) {
    if (value->is_boolean()) {
      height = value->get<bool>() ? 1 : 0;
    } else if (value->is_number_integer()) {
      height = value->get<std::int64_t>();
    } else if (value->is_number_float()) {
      const double real = value->get<double>();
      if (std::isfinite(real) && std::fabs(real) < 9.0e18)
        height = static_cast<std::int64_t>(std::trunc(real));
    } else if (value->is_string()) {
      height = parse_decimal(value->get<std::string>()).value_or(fallback);
    }
  }
  return std::max<std::int64_t>(144, height);
}

std::int64_t normalize_max_video_height(const PlayerSettingsValues* values, std::int64_t fallback) {
  if (values == nullptr || !values->max_video_height)
    return normalize_max_video_height_value(nullptr, fallback);
  const Record height(*values->max_video_height);
  return normalize_max_video_height_value(&height, fallback);
}

MediaModeOptions media_mode_options(std::string_view media_mode, std::int64_t max_height) {
  if (media_mode == "audio") return {"no", "bestaudio/best"};
  const std::string height = std::to_string(max_height);
  return {"auto", "bestvideo*[height<=?" + height + "]+bestaudio/best[height<=?" + height + "]/best"};
}

std::string normalize_audio_output_chain(const Record& preferred_chain) {
  if (!is_set(preferred_chain)) return {};
  return trim_ascii(preferred_chain.is_string() ? preferred_chain.get<std::string>()
                                                : to_text(preferred_chain));
}

RuntimeOptionConfig default_runtime_option_config() {
  return {config::MPV_CACHE_SECONDS, std::string(config::MPV_DEMUXER_MAX_BYTES),
          std::string(config::MPV_DEMUXER_MAX_BACK_BYTES)};
}

std::vector<MpvOption> runtime_options(const RuntimeOptionConfig& config) {
  return {
      {"cache", true},
      {"cache_secs", config.cache_seconds.value_or(90)},
      {"audio_exclusive", false},
      {"audio_fallback_to_null", false},
      {"gapless_audio", std::string("no")},
      {"reset_on_next_file", std::string("pause")},
      {"hwdec", std::string("auto-safe")},
      {"demuxer_max_bytes", config.demuxer_max_bytes.value_or("40M")},
      {"demuxer_max_back_bytes", config.demuxer_max_back_bytes.value_or("10M")},
  };
}

}  // namespace vt::player
