// SPDX-License-Identifier: MIT
// Where the player looks up a track's title, channel and playlist entries: the extraction
// service, which runs the tool folder's yt-dlp for addresses on the video site only. Tests put
// a fake in its place.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"

namespace vt::player {

/// Any thread; blocking. None when nothing could be read (the service prints why).
class MediaInfoSource {
 public:
  virtual ~MediaInfoSource() = default;
  /// One video's record ("title", "channel" ...).
  [[nodiscard]] virtual std::optional<Record> get_video_info(const std::string& url) = 0;
  /// A playlist's record: "title" and "entries".
  [[nodiscard]] virtual std::optional<Record> extract_info(const std::string& url) = 0;
};

/// The extraction service, each lookup ended after `time_limit`.
[[nodiscard]] std::shared_ptr<MediaInfoSource> extraction_media_info_source(
    std::chrono::milliseconds time_limit = std::chrono::seconds(60));

}  // namespace vt::player
