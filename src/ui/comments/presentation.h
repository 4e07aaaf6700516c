// SPDX-License-Identifier: MIT
// Comments and replies as the comment views show them. Every commentThread or comment resource
// of the Data API becomes a flat record of display-ready texts and counts before any view
// touches it (a discussion item):
//   id, author, author_channel, text, published, updated, like_count, reply_count (comments
//   only), comment_url
// `author` and `text` are plain text (tags removed, character references decoded, no control
// or text-direction characters); the ages are worked out once, when the item is made. A list with nothing to
// show holds one placeholder record instead: only `is_placeholder` (true) and `text`; every reader here takes
// each key with a default, so a placeholder or a partly filled record never fails.
// Plain functions without state and without the toolkit, safe on any thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vt::ui {

/// The item of a commentThread resource (a page entry or the thread a post created) of the
/// video `video_id`, with ages against `now`.
[[nodiscard]] Record normalize_comment(const Record& comment_item, std::string_view video_id,
                                       std::chrono::system_clock::time_point now);
[[nodiscard]] Record normalize_comment(const Record& comment_item, std::string_view video_id);

/// The item of a comment resource (a reply). A reply without an id gets `fallback_url` (the
/// details dialog passes its parent comment's link) as its link.
[[nodiscard]] Record normalize_reply(const Record& reply_item, std::string_view video_id,
                                     std::string_view fallback_url,
                                     std::chrono::system_clock::time_point now);
[[nodiscard]] Record normalize_reply(const Record& reply_item, std::string_view video_id,
                                     std::string_view fallback_url = {});

/// `page` (a page of the comments service, or none) with each entry of its "items" made a
/// discussion item by `normalize`, in order; its other keys stay. The comment dialogs run it on
/// the worker that fetched the page, so the GUI thread only merges finished rows.
[[nodiscard]] std::optional<Record> normalized_page(std::optional<Record> page,
                                                    const std::function<Record(const Record&)>& normalize);

/// A record that marks an empty list: only is_placeholder (true) and `text`.
[[nodiscard]] Record discussion_placeholder(std::string_view text);
/// Whether a record may be acted on: a non-empty record that is no placeholder.
[[nodiscard]] bool is_actionable_discussion_item(const Record* item);

/// The web link of a comment: the video's watch page, plus "&lc=" and the comment id when
/// there is one; empty without a video id. Both ids are percent-encoded, so an id from the
/// network cannot add query keys or change the address.
[[nodiscard]] std::string comment_url(std::string_view video_id, std::string_view comment_id);

/// Whether a post of a comment or a reply succeeded: what the post returned is a record, its
/// "ok" is not false, and it carries a non-empty "snippet" (the created resource).
[[nodiscard]] bool post_result_ok(const std::optional<Record>& result);
/// The translated failure message of a post that did not succeed (none: nothing was sent).
[[nodiscard]] std::string post_error_message(const std::optional<Record>& result);

/// The text copied by "copy details" of a comment: author, ages, likes and replies, each on a
/// labelled line, then the text and the link after an empty line each; ends trimmed.
[[nodiscard]] std::string build_comment_details(const Record& comment);
/// The same for a reply, without the replies line.
[[nodiscard]] std::string build_reply_details(const Record& reply);

/// The texts of a discussion item's fields with their defaults: "" for texts, 0 for counts.
[[nodiscard]] std::string item_text(const Record& item, std::string_view key);
[[nodiscard]] std::int64_t item_count(const Record& item, std::string_view key);

}  // namespace vt::ui
