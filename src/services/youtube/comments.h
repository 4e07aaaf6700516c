// SPDX-License-Identifier: MIT
// YouTube comments on the Data API: a video's comment threads and a comment's replies page by
// page, and posting a comment or a reply. Plain functions: no state, blocking on the caller's
// worker thread, no failure escapes. Reads ask for the text as HTML ("textDisplay").
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "services/youtube/api_read.h"

namespace vt::services {

/// One page of comment threads or replies: "items" (the API's resources as they came, at most
/// the number asked for: a server that sends more gets the rest ignored),
/// "nextPageToken" (none on the last page), "pageInfo" (an empty record when absent). The
/// page of a video whose comments are turned off has no items and adds "error"
/// "commentsDisabled" and "status"; the page of a read that met a sign-in the token endpoint
/// refused for good has no items and "error" SIGN_IN_ENDED_ERROR (services/youtube/read.h).
using CommentPage = Record;

/// One page of the video's top-level comment threads; none without a service and after any
/// failure but the comments-disabled answer and the ended sign-in. `page_token` none or empty asks for the
/// first.
[[nodiscard]] std::optional<CommentPage> get_comments(
    const std::string& video_id, const std::shared_ptr<const ApiService>& youtube_service,
    int max_results = 20, const std::optional<std::string>& page_token = std::nullopt,
    const std::string& order = "relevance");

/// One page of the replies to a comment; none without a service or id, and after any failure
/// but the ended sign-in.
[[nodiscard]] std::optional<CommentPage> get_comment_replies(
    const std::string& parent_id, const std::shared_ptr<const ApiService>& youtube_service,
    int max_results = 20, const std::optional<std::string>& page_token = std::nullopt);

/// Posts a top-level comment (the text stripped; inner line breaks stay) with the video's
/// channel as "channelId": `channel_id` when it is one, else the one a videos.list read of the
/// video names (without it, the thread goes out with the video id alone). The created
/// commentThread resource as the API answered it (no "ok" key); a failure record (ok false,
/// "reason", "message", "status" after an HTTP error); none when the service, the id or the
/// text is missing.
[[nodiscard]] std::optional<Record> add_comment(const std::string& video_id,
                                                const std::shared_ptr<const ApiService>& youtube_service,
                                                const std::string& text, const std::string& channel_id = {});

/// Posts a reply to the comment `parent_id`; answers as add_comment, with a comment resource.
[[nodiscard]] std::optional<Record> add_comment_reply(
    const std::string& parent_id, const std::shared_ptr<const ApiService>& youtube_service,
    const std::string& text);

}  // namespace vt::services
