// SPDX-License-Identifier: MIT
// The download engine's bookkeeping: every item it still tracks by id (in the order they were
// added), the items downloading now, and the history of finished ones, newest first and at most
// `history_limit` long. It works under the manager's one lock: the operations ending in
// `_locked` expect the caller to hold it, every other one takes it. Nothing is stored on disk.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/downloads/item.h"

namespace vt::services {

/// What makes two requests the same download: the trimmed address (letter case kept), the
/// kind, the output format, the height limit ("" for none) and the audio format. The title is
/// not part of it.
struct DownloadSignature {
  std::string url;
  std::string download_type;
  std::string output_format;
  std::string video_quality;
  std::string audio_format;

  friend bool operator==(const DownloadSignature&, const DownloadSignature&) = default;
};

class DownloadRegistry {
 public:
  static constexpr std::size_t DEFAULT_HISTORY_LIMIT = 300;

  DownloadRegistry(std::mutex& lock, std::size_t history_limit = DEFAULT_HISTORY_LIMIT);
  DownloadRegistry(const DownloadRegistry&) = delete;
  DownloadRegistry& operator=(const DownloadRegistry&) = delete;

  [[nodiscard]] static DownloadSignature signature(std::string_view url, std::string_view download_type,
                                                   std::string_view output_format,
                                                   std::optional<int> video_quality,
                                                   std::string_view audio_format);
  [[nodiscard]] static DownloadSignature signature(const DownloadItem& item);

  // The caller holds the lock.
  void register_locked(const DownloadItemPtr& item);
  [[nodiscard]] DownloadItemPtr find_locked(std::string_view id) const;
  /// The first queued or downloading item, in the order of adding, with this signature.
  [[nodiscard]] DownloadItemPtr find_pending_duplicate_locked(const DownloadSignature& wanted) const;
  void add_active_locked(const DownloadItemPtr& item);
  void remove_active_locked(const DownloadItem& item);
  [[nodiscard]] bool is_in_history_locked(const DownloadItem& item) const;
  /// Puts the item at the front of the history; the oldest beyond the limit leave the
  /// history and the map.
  void append_completed_locked(const DownloadItemPtr& item);
  [[nodiscard]] std::vector<DownloadItemPtr> queued_locked() const;
  [[nodiscard]] std::vector<DownloadItemPtr> active_locked() const;

  // These take the lock.
  /// True while an item downloads or waits.
  [[nodiscard]] bool has_pending() const;
  /// Takes a finished or queued item out of the map and the history; false for an unknown
  /// id and for an item still downloading or active. A queued item is marked cancelled, so
  /// the worker that takes it from the queue drops it instead of running it.
  bool remove(std::string_view id);
  /// Drops every completed, failed and cancelled item from the history and the map.
  void clear_terminal();
  [[nodiscard]] std::vector<DownloadItemPtr> queue_items() const;
  [[nodiscard]] std::vector<DownloadItemPtr> active_snapshot() const;
  [[nodiscard]] std::vector<DownloadItemPtr> completed_snapshot() const;
  /// Downloading items, then queued ones in the order of adding, then the history.
  [[nodiscard]] std::vector<DownloadItemPtr> all_for_display() const;

 private:
  void erase_locked(const std::string& id);

  std::mutex& lock_;
  std::size_t history_limit_;
  std::vector<DownloadItemPtr> order_;  // every tracked item, in the order of adding
  std::unordered_map<std::string, DownloadItemPtr> by_id_;
  std::vector<DownloadItemPtr> active_;
  std::vector<DownloadItemPtr> completed_;  // newest first
};

}  // namespace vt::services
