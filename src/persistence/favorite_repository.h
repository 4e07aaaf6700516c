// SPDX-License-Identifier: MIT
// Normalizes, enriches, and persists favorite videos.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

class FavoriteRepository : public Repository {
 public:
  using Repository::Repository;

  /// Inserts the video, or fills only the gaps of its stored row. False without a usable id or
  /// title, or when the write failed.
  [[nodiscard]] bool add(const Record& video_data);
  [[nodiscard]] bool remove(const std::string& video_id);
  [[nodiscard]] bool contains(const std::string& video_id);
  /// `FavoriteItem` records, most recently added first.
  [[nodiscard]] std::vector<Record> get_all();

  /// Absent, blank, "n/a", "na", "none", "unknown" (any case) or the current "not applicable" text.
  [[nodiscard]] static bool is_placeholder(const Record& value);
  /// The duration kept for a live stream: a code, shown in the language of the moment it is read
  /// ("Live now", "En directo"), never the text of the language it was added in.
  static constexpr std::string_view LIVE_DURATION = "live";
  /// "MM:SS" or "H:MM:SS" for seconds, digit texts and ISO "PT..." durations; other text as given.
  [[nodiscard]] static std::optional<std::string> duration(const Record& value);
};

}  // namespace vt::persistence
