// SPDX-License-Identifier: MIT
// Where the player looks up a track's title, channel and playlist entries. The extraction
// service will answer here; until then the tool folder's yt-dlp is asked directly, through an
// argument vector with "--" before the address and a time limit, in the tool folder and with
// every yt-dlp configuration file ignored.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vt::player {

/// Any thread; blocking. Failures throw vt::Error (a missing tool, a refusal) or give none.
class MediaInfoSource {
 public:
  virtual ~MediaInfoSource() = default;
  /// One video's record ("title", "channel" ...).
  [[nodiscard]] virtual std::optional<Record> get_video_info(const std::string& url) = 0;
  /// A playlist's record: "title" and "entries".
  [[nodiscard]] virtual std::optional<Record> extract_info(const std::string& url) = 0;
};

/// yt-dlp at `ytdlp_path()` with `--dump-single-json`, ended after `time_limit`.
[[nodiscard]] std::shared_ptr<MediaInfoSource> ytdlp_media_info_source(
    std::function<std::string()> ytdlp_path, std::chrono::milliseconds time_limit = std::chrono::seconds(60));

/// The record a lookup gives from yt-dlp's JSON `output`: "title" and "channel" (the uploader
/// when there is no channel), and for a playlist "entries"; null, missing or mistyped fields
/// give empty values. None when the output is not a JSON object (or nests too deeply).
[[nodiscard]] std::optional<Record> info_from_ytdlp_json(std::string_view output, bool is_playlist);

/// The argument vector of one yt-dlp lookup: the program's base yt-dlp command (configuration
/// files ignored), then the lookup's options; the address always follows "--".
[[nodiscard]] std::vector<std::string> ytdlp_lookup_arguments(const std::string& ytdlp,
                                                              const std::string& url, bool is_playlist);

}  // namespace vt::player
