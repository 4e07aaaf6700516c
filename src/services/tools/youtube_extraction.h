// SPDX-License-Identifier: MIT
// Metadata of a video or playlist read by running the private yt-dlp once with JSON output,
// and the texts of the video information dialog (the Data API first, yt-dlp second).
//
// yt-dlp is reached only through the runtime facade (argument vector, "--ignore-config", the
// tool folder as working folder) and only for a web address on the video site: the address
// follows "--", so no text can pass for an option. Its output is read up to a size cap and
// parsed with the depth limit of outside JSON. Blocking: called on worker threads only; no
// state, no thread, no lock of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "services/youtube/api_read.h"

namespace vt::services::youtube_extraction {

/// Speaks one translated message; may be empty.
using SpeakCallback = std::function<void(const std::string&)>;

inline constexpr std::chrono::seconds DEFAULT_TIMEOUT{60};
/// The information dialog's wait for its yt-dlp fallback.
inline constexpr std::chrono::seconds DIALOG_TIMEOUT{20};
/// The most yt-dlp may print for one extraction; more is taken for a failure. One video's JSON
/// with all its formats is well under 2 MiB, a flat listing of 50 entries far less.
inline constexpr std::size_t MAX_OUTPUT_BYTES = 16 * 1024 * 1024;
/// How many entries of a playlist yt-dlp lists.
inline constexpr int PLAYLIST_ENTRY_LIMIT = 50;

/// The address names a playlist: it holds "playlist?list=" or "/playlist/" (case matters).
[[nodiscard]] bool is_playlist_address(std::string_view url);

/// What follows the facade's base arguments for `extract_info` of `url`: the JSON options,
/// the flat listing of 50 entries for a playlist address or "--no-playlist" for any other
/// (a watch address that carries a playlist would otherwise list the whole playlist), then
/// "--" and the address.
[[nodiscard]] std::vector<std::string> extract_info_arguments(const std::string& url);

/// yt-dlp's JSON of `url`: the value of its one output line as parsed, or for several lines a
/// playlist record ("entries", "title", "id"). None on any failure: a missing yt-dlp speaks
/// "ytdlp_missing_restart", a time-out "request_timed_out" and an unexpected failure (an
/// address that is not on the video site included) "info_extraction_error", each only through
/// `speak_callback`; failures print a diagnostic line, never to the error log.
[[nodiscard]] std::optional<Record> extract_info(const std::string& url,
                                                 const SpeakCallback& speak_callback = {},
                                                 std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
/// The same, under the name callers use for one video.
[[nodiscard]] std::optional<Record> get_video_info(const std::string& url,
                                                   const SpeakCallback& speak_callback = {},
                                                   std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

/// The direct media address of one video in a chosen format, with its title and headers.
struct ResolvedStream {
  std::optional<std::string> stream_url;
  std::optional<std::string> title;
  std::optional<Record> headers;  ///< an object

  friend bool operator==(const ResolvedStream&, const ResolvedStream&) = default;
};
/// The height limit of `max_height` (a whole number, a real cut toward zero, or a text of
/// decimal digits; anything else 720), never below 144.
[[nodiscard]] std::int64_t stream_height_limit(const Record& max_height);
/// "bestaudio/best" when `media_mode` lower-cased is "audio", else the best format within the
/// height limit.
[[nodiscard]] std::string stream_format_selector(const std::optional<std::string>& media_mode,
                                                 std::int64_t height_limit);
/// All fields none on any failure; nothing is spoken or printed.
[[nodiscard]] ResolvedStream extract_stream_url(const std::string& url,
                                                const std::optional<std::string>& media_mode = "video",
                                                const Record& max_height = 720,
                                                std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

/// The five texts of the video information dialog ("title", "channel", "duration",
/// "view_count", "description") of the video `video_id`, whole from the Data API when
/// `youtube_service` is given and knows the video, else whole from yt-dlp over the watch
/// address. None for an id that is not a video id (no request, no child), and when neither
/// source has the video. Nothing is spoken or logged.
[[nodiscard]] std::optional<Record> get_video_dialog_data(
    std::string_view video_id, const std::shared_ptr<const ApiReadService>& youtube_service = nullptr,
    const std::optional<std::string>& title_fallback = std::nullopt,
    std::chrono::milliseconds timeout = DIALOG_TIMEOUT);

}  // namespace vt::services::youtube_extraction
