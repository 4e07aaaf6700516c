// SPDX-License-Identifier: MIT
// The one playback-recovery snapshot and the per-video bookmarks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

class PlaybackRecordRepository : public Repository {
 public:
  using Repository::Repository;

  [[nodiscard]] bool save_recovery_state(const Record& payload);
  /// {"updated_at", "payload"}, or nullopt when nothing is stored.
  [[nodiscard]] std::optional<Record> get_recovery_state();
  [[nodiscard]] bool clear_recovery_state();

  /// Stores (or overwrites) the bookmark at the position's whole second. False for an empty
  /// video id or a failed write.
  [[nodiscard]] bool add_bookmark(const Record& video_id, const Record& title, const Record& position_seconds,
                                  const Record& label = nullptr);
  /// `PlaybackBookmark` records of the video, by position.
  [[nodiscard]] std::vector<Record> get_bookmarks(const Record& video_id);
  [[nodiscard]] bool delete_bookmark(const Record& bookmark_id);

  /// Whole seconds of a bookmark position: integers as they are, reals truncated, texts only
  /// when they spell a whole number; anything else 0; negative results 0.
  [[nodiscard]] static std::int64_t bookmark_position(const Record& value);
};

}  // namespace vt::persistence
