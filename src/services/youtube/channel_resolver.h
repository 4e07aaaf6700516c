// SPDX-License-Identifier: MIT
// Turns a channel reference (an id, a channel link, an "@" handle, a "/c/" or "/user/" link)
// into a channel id. An id answers without a request; a handle or legacy name takes up to
// three Data API lookups (a /user/ name by its user name first, any other by its handle
// first). A name in a link's path is never taken for an id. Runs on the caller's worker
// thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "services/youtube/api_read.h"
#include "services/youtube/read.h"

namespace vt::services {

class YouTubeChannelResolver {
 public:
  explicit YouTubeChannelResolver(std::shared_ptr<const ApiReadService> youtube_service = nullptr);

  /// Replaces the held service; none means lookups cannot run.
  void set_youtube_service(std::shared_ptr<const ApiReadService> service);

  /// Trimmed, begins with "UC" and is at least 10 characters long.
  [[nodiscard]] static bool is_channel_id(std::string_view value);

  /// The channel id, or none when the reference cannot be resolved. Only ids of the id
  /// alphabet come back, whether taken from the reference or from an answer.
  [[nodiscard]] std::optional<std::string> resolve(std::string_view reference) const;

  /// The first usable channel id of a list response (a snippet's channelId before the id).
  [[nodiscard]] static std::optional<std::string> channel_id_from_response(const Record& response);

 private:
  ServiceSlot youtube_service_;
};

}  // namespace vt::services
