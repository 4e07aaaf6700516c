// SPDX-License-Identifier: MIT
// The record a new favourite is stored with: a copy of the row the user acted on, its missing
// title, channel, channel id, duration and thumbnail completed from the cheapest source that
// has them (the open player, then the Data API, then yt-dlp). It blocks on the network and a
// child process, so it runs on the toggle's worker.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"

namespace vt::app {

/// What the open player window showed of its video, read on the GUI thread when the toggle
/// began (the worker never touches the window).
struct PlayingVideo {
  std::string video_id;
  std::string title;
  std::string channel;
  /// libmpv's duration in seconds; none while it does not know it.
  std::optional<double> duration_seconds;
};

/// The dearer sources; an empty function is a source that is not there.
struct FavoriteDetailSources {
  /// Whether a Data API service is usable (the searcher's own, or the auth manager's answer).
  std::function<bool()> has_api_service;
  /// The video's details read afresh (no cache); none or an empty record when there are none.
  std::function<std::optional<Record>(const std::string& video_id)> api_details;
  /// yt-dlp's metadata of one address (bounded in time, nothing spoken); none on failure.
  std::function<std::optional<Record>(const std::string& url)> extract;
};

/// None, an empty or blank text, "n/a", "na", "none", "unknown" in any letter case, and the
/// exact "not_applicable" translation are missing; "0:00" and 0 are present.
[[nodiscard]] bool is_missing_favorite_value(const Record& value);
/// A channel id whose trimmed text begins with "UC" and has at least 10 characters.
[[nodiscard]] bool has_valid_channel_id(const Record& value);
/// The address handed to yt-dlp: the row's url when it is an http(s) link on a YouTube host
/// and does not begin with "-", else the watch address of `video_id` when that has the form of
/// a video id; none otherwise (yt-dlp is not run).
[[nodiscard]] std::optional<std::string> favorite_extraction_url(const Record& payload,
                                                                 const std::string& video_id);

/// The completed copy of `item` (an empty record when it is not a key/value record). Without
/// an id nothing is consulted. A failing source never fails the build: what it wrote stays.
[[nodiscard]] Record build_favorite_payload(const Record& item, const std::optional<PlayingVideo>& player,
                                            const FavoriteDetailSources& sources);

}  // namespace vt::app
