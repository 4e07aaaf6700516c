// SPDX-License-Identifier: MIT
// Batched lookups of video, channel and playlist details: ids go to the Data API 50 at a time,
// and the answers come back as records keyed by id with their display strings formatted. A
// failed batch is left out (and written as one diagnostic line); nothing reaches the caller.
// Calls block on the caller's worker thread; the service object may be swapped meanwhile.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "services/youtube/api_read.h"

namespace vt::services {

/// Maps (insertion-ordered records) from an id to its details; ids the API did not return
/// have no entry.
using BulkVideoDetails = Record;
using BulkChannelDetails = Record;
using BulkPlaylistDetails = Record;

class YouTubeDetailsService {
 public:
  /// The most ids one read may carry.
  static constexpr std::size_t CHUNK_SIZE = 50;

  explicit YouTubeDetailsService(std::shared_ptr<const ApiReadService> youtube_service = nullptr,
                                 std::shared_ptr<const Clock> clock = system_clock());

  /// Replaces the service object (none allowed); a call under way uses it from its next read.
  void set_youtube_service(std::shared_ptr<const ApiReadService> service);
  [[nodiscard]] std::shared_ptr<const ApiReadService> youtube_service() const;

  /// channel_id, channel_title, duration_raw, duration_formatted, view_count_raw,
  /// view_count_formatted, publish_time_formatted, live_status, active_live_chat_id,
  /// concurrent_viewers_formatted.
  [[nodiscard]] BulkVideoDetails get_videos(const std::vector<std::string>& video_ids) const;
  /// subscriber_count_raw, subscriber_count_formatted, video_count_raw, video_count_formatted.
  [[nodiscard]] BulkChannelDetails get_channels(const std::vector<std::string>& channel_ids) const;
  /// item_count_raw, item_count_formatted.
  [[nodiscard]] BulkPlaylistDetails get_playlists(const std::vector<std::string>& playlist_ids) const;

 private:
  using RecordBuilder = Record (YouTubeDetailsService::*)(const Record& resource) const;
  struct Kind {
    std::string_view resource;
    std::string_view part;
    std::string_view label;
    RecordBuilder build;
  };

  [[nodiscard]] Record fetch_chunks(const std::vector<std::string>& identifiers, const Kind& kind) const;
  [[nodiscard]] Record fetch_chunk(const std::vector<std::string>& chunk, const Kind& kind) const;
  [[nodiscard]] Record video_record(const Record& resource) const;
  [[nodiscard]] Record channel_record(const Record& resource) const;
  [[nodiscard]] Record playlist_record(const Record& resource) const;

  std::shared_ptr<const Clock> clock_;
  mutable std::mutex service_mutex_;
  std::shared_ptr<const ApiReadService> youtube_service_;
};

}  // namespace vt::services
