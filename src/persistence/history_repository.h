// SPDX-License-Identifier: MIT
// Persists bounded search and playback history collections.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

class HistoryRepository : public Repository {
 public:
  using Repository::Repository;

  /// Records a search (replacing the same query and type) and keeps the newest 100.
  void add_search(const std::optional<std::string>& query, const std::optional<std::string>& search_type,
                  const std::optional<std::string>& display_label = std::nullopt);
  void update_search_display_label(const std::optional<std::string>& query, const std::string& search_type,
                                   const std::optional<std::string>& display_label);
  /// `SearchHistoryEntry` records (query, type, timestamp, display_label), newest first; a
  /// database error is printed and gives an empty list.
  [[nodiscard]] std::vector<Record> get_search();
  /// The same, but a database error reaches the caller.
  [[nodiscard]] std::vector<Record> load_search();
  /// Deletes the entries of `search_type` whose query reads `query` as `get_search` shows it;
  /// false when there was none or the write failed.
  [[nodiscard]] bool remove_search(const std::string& query, const std::string& search_type);
  void clear_search();

  /// Records a played video (one row per video) and keeps the 200 most recently played;
  /// false when the write failed and nothing was stored. A position that is not a finite
  /// number throws vt::Error (InvalidValue) before anything is written.
  [[nodiscard]] bool add_playback(const std::string& video_id, const std::optional<std::string>& title,
                                  const std::optional<std::string>& channel,
                                  std::optional<double> last_position_seconds = 0.0,
                                  const std::optional<std::string>& channel_id = std::nullopt);
  /// Throws vt::Error (InvalidValue) for a position that is not a finite number.
  void update_playback_position(const std::string& video_id, std::optional<double> last_position_seconds);
  /// `PlaybackHistoryItem` records, most recently played first; a database error is printed
  /// and gives an empty list.
  [[nodiscard]] std::vector<Record> get_playback();
  /// The same, but a database error reaches the caller.
  [[nodiscard]] std::vector<Record> load_playback();
  /// False when the video was not in the history or the write failed.
  [[nodiscard]] bool remove_playback(const std::string& video_id);
  void clear_playback();

 private:
  enum class HistoryTable { Search, Playback };
  void clear_table(HistoryTable table);
};

/// Whole seconds of a position, truncated toward zero; absent counts as 0. NaN and the
/// infinities are no position: they throw vt::Error (InvalidValue).
[[nodiscard]] std::int64_t whole_seconds(std::optional<double> position);

}  // namespace vt::persistence
