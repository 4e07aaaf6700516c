// SPDX-License-Identifier: MIT
// What kind a media item is, when two items are the same item, how a further page merges into
// a list without repeats, and from which collection an item was listed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "core/core_types.h"

namespace vt {

/// The kind of an item from its "type": a record without "type" (or a null or empty record)
/// is of `default_type`; a "type" that is present but none, empty or unknown is UNKNOWN.
[[nodiscard]] MediaType media_type(const Record& item,
                                   std::string_view default_type = to_string(MediaType::VIDEO));

[[nodiscard]] bool is_video_item(const Record& item);
/// A playlist or a channel; "url" and "unknown" items are neither videos nor collections.
[[nodiscard]] bool is_collection_media_item(const Record& item);

/// Two items are the same item when their kinds and keys are equal (case-sensitive).
struct MediaItemIdentity {
  MediaType kind;
  std::string key;  ///< the trimmed id, else url, else title
  friend bool operator==(const MediaItemIdentity&, const MediaItemIdentity&) = default;
};

struct MediaItemIdentityHash {
  std::size_t operator()(const MediaItemIdentity& identity) const noexcept {
    return std::hash<std::string>{}(identity.key) * 31 + static_cast<std::size_t>(identity.kind);
  }
};

/// The identity of an item: its kind and the first set value of "id", "url" and "title",
/// trimmed. None when that value is missing or only white space.
[[nodiscard]] std::optional<MediaItemIdentity> media_item_identity(const Record& item);

/// The items of `new_items` that are not repeats, in their order: an item whose identity is
/// in `existing_items` or earlier in `new_items` is dropped; items without identity stay.
[[nodiscard]] std::vector<Record> dedupe_media_items(const std::vector<Record>& existing_items,
                                                     const std::vector<Record>& new_items);
/// The same, taking `new_items` over: the items kept are moved, none is copied.
[[nodiscard]] std::vector<Record> dedupe_media_items(const std::vector<Record>& existing_items,
                                                     std::vector<Record>&& new_items);
/// The same over lists held in record values; none counts as an empty list.
[[nodiscard]] Record dedupe_media_items(const Record& existing_items, const Record& new_items);

/// A YouTube channel id from a stored or received value: the value's text without white space
/// at either end, when it begins with "UC" and has at least 10 characters; none otherwise
/// (absent, empty and zero values included).
[[nodiscard]] std::optional<std::string> youtube_channel_id(const Record& value);

/// A video listed from a playlist the signed-in account owns, with its entry id in that
/// playlist: the one case where it can be removed from the playlist.
[[nodiscard]] bool is_owned_playlist_video(const Record& item);

/// The playlist or channel an item was listed from, in the key/value form of a collection
/// context ("type", "id", "title" and, only when owned, "owned": true); none when the item
/// was not listed from a collection.
[[nodiscard]] std::optional<Record> collection_context_from_item(const Record& item);

}  // namespace vt
