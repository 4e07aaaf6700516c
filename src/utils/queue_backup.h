// SPDX-License-Identifier: MIT
// The queue backup document: the play queue's videos written to a file the user chooses, and a
// document read back into items for the queue. A file may come from anywhere, so reading takes
// only what a queue item is (a video id and four display fields), never what a file says a
// link is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vt {

inline constexpr std::string_view QUEUE_BACKUP_FORMAT = "vellumtide.queue";
inline constexpr int QUEUE_BACKUP_VERSION = 1;

/// Larger files are no queue backup this program wrote.
inline constexpr std::uintmax_t MAX_QUEUE_BACKUP_BYTES = 16ull * 1024 * 1024;
/// The most items one queue backup brings into the queue; a larger file's first ones are taken.
inline constexpr std::size_t MAX_QUEUE_BACKUP_ITEMS = 5000;
/// The longest title or channel name taken from a file, in characters.
inline constexpr std::size_t MAX_QUEUE_ITEM_TEXT_CHARACTERS = 500;
/// The longest duration text taken from a file, in characters.
inline constexpr std::size_t MAX_QUEUE_ITEM_DURATION_CHARACTERS = 32;
/// The longest thumbnail address taken from a file, in bytes.
inline constexpr std::size_t MAX_QUEUE_ITEM_THUMBNAIL_BYTES = 2048;

/// The three ways a document is refused (the texts of the content error).
inline constexpr std::string_view QUEUE_BACKUP_INVALID_FORMAT = "Invalid queue backup format";
inline constexpr std::string_view QUEUE_BACKUP_INVALID_ITEMS = "Invalid queue backup items";
inline constexpr std::string_view QUEUE_BACKUP_EMPTY = "Queue backup is empty";

/// The document of `queue_items`: format, version, program, `exported_at` and the video items
/// with an id, display texts cleaned, in queue order (other elements are left out).
[[nodiscard]] Record build_queue_backup(const std::vector<Record>& queue_items,
                                        const std::string& exported_at);
/// The same, exported now.
[[nodiscard]] Record build_queue_backup(const std::vector<Record>& queue_items);

/// What a document gives the queue.
struct QueueBackupItems {
  std::vector<Record> items;   ///< at most MAX_QUEUE_BACKUP_ITEMS, in document order
  std::size_t over_limit = 0;  ///< usable items left out past the limit
};

/// The usable items of a parsed document. Throws vt::Error of kind Parse with one of the three
/// texts above when the value is no queue backup, its "queue" is no list, or no item is usable.
/// Only "format" and "queue" are read.
[[nodiscard]] QueueBackupItems read_queue_backup(const Record& backup_data);

/// A queue item made from an outside element, or none when it is none: a record of type
/// "video" (or without a type) whose "id" is a video id. Only "id", "title", "channel",
/// "duration" and an http(s) "thumbnail" are kept, texts cleaned and cut to their limits, and
/// "url" is the video's own watch link whatever the element said.
[[nodiscard]] std::optional<Record> queue_item_from_outside(const Record& element);

}  // namespace vt
