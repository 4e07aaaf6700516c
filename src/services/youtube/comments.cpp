// SPDX-License-Identifier: MIT
#include "services/youtube/comments.h"

#include "base/stdout_lines.h"
#include "base/utf8.h"
#include "services/youtube/action_result.h"
#include "services/youtube/formatting.h"
#include "services/youtube/read.h"

namespace vt::services {
namespace {

/// The page of `response`, its items cut to the `max_results` asked for.
CommentPage comment_page(const Record& response, int max_results) {
  const std::span<const Record> kept = page_items(response, max_results);
  const Record* info = find_value(response, "pageInfo");
  return Record{{"items", Record::array_t(kept.begin(), kept.end())},
                {"nextPageToken", next_page_token_of(response)},
                {"pageInfo", info && info->is_object() ? *info : Record::object()}};
}

/// The page of a read that met a sign-in refused for good: no items, and why.
CommentPage sign_in_ended_page() {
  CommentPage page = comment_page(Record::object(), 0);
  page["error"] = SIGN_IN_ENDED_ERROR;
  return page;
}

/// Sends one insert; the created resource, or the failure record after the diagnostic line.
Record post(const std::shared_ptr<const ApiService>& youtube_service, const std::string& resource,
            Record body, const std::string& line_start) {
  return run_action(line_start, [&] {
    return write_api(youtube_service, {"POST", resource, {{"part", "snippet"}}, std::move(body)});
  });
}

/// The channel of the video, from one videos.list read; empty when it cannot be learnt.
std::string video_channel_id(const std::string& video_id,
                             const std::shared_ptr<const ApiService>& youtube_service) {
  try {
    const Record response = read_api(youtube_service, {"videos", {{"part", "snippet"}, {"id", video_id}}});
    const std::span<const Record> items = page_items(response, 1);
    if (items.empty()) return {};
    const std::string channel_id = text_value(object_of(items.front(), "snippet"), "channelId");
    return is_api_channel_id(channel_id) ? channel_id : std::string();
  } catch (...) {
    print_line("Error reading the channel of video ", video_id, ": ", current_failure_text());
  }
  return {};
}

}  // namespace

std::optional<CommentPage> get_comments(const std::string& video_id,
                                        const std::shared_ptr<const ApiService>& youtube_service,
                                        int max_results, const std::optional<std::string>& page_token,
                                        const std::string& order) {
  if (!youtube_service) return std::nullopt;
  ApiReadRequest request{"commentThreads",
                         {{"part", "snippet"},
                          {"videoId", video_id},
                          {"maxResults", std::to_string(max_results)},
                          {"order", order},
                          {"textFormat", "html"}}};
  add_page_token(request, page_token);
  try {
    return comment_page(read_api(youtube_service, request), max_results);
  } catch (const ApiHttpError& error) {
    const Record failure = youtube_api_error_result(error.api_error());
    if (failure.value("reason", "") == "commentsDisabled") {
      // Not a failure to report: the video simply takes no comments.
      CommentPage page = comment_page(Record::object(), 0);
      page["error"] = "commentsDisabled";
      page["status"] = failure["status"];
      return page;
    }
    print_line("Error fetching comments for ", video_id, ": ", current_failure_text());
  } catch (...) {
    print_line("Error fetching comments for ", video_id, ": ", current_failure_text());
    if (current_failure_ends_sign_in()) return sign_in_ended_page();
  }
  return std::nullopt;
}

std::optional<CommentPage> get_comment_replies(const std::string& parent_id,
                                               const std::shared_ptr<const ApiService>& youtube_service,
                                               int max_results,
                                               const std::optional<std::string>& page_token) {
  if (!youtube_service || parent_id.empty()) return std::nullopt;
  ApiReadRequest request{"comments",
                         {{"part", "snippet"},
                          {"parentId", parent_id},
                          {"maxResults", std::to_string(max_results)},
                          {"textFormat", "html"}}};
  add_page_token(request, page_token);
  try {
    return comment_page(read_api(youtube_service, request), max_results);
  } catch (...) {
    print_line("Error fetching replies for comment ", parent_id, ": ", current_failure_text());
    if (current_failure_ends_sign_in()) return sign_in_ended_page();
  }
  return std::nullopt;
}

std::optional<Record> add_comment(const std::string& video_id,
                                  const std::shared_ptr<const ApiService>& youtube_service,
                                  const std::string& text, const std::string& channel_id) {
  const std::string stripped(utf8::strip(text));
  if (!youtube_service || video_id.empty() || stripped.empty()) return std::nullopt;
  // The API's reference names the video's channel as part of a new thread.
  const std::string owner =
      is_api_channel_id(channel_id) ? channel_id : video_channel_id(video_id, youtube_service);
  Record snippet = Record::object();
  if (!owner.empty()) snippet["channelId"] = owner;
  snippet["videoId"] = video_id;
  snippet["topLevelComment"] = {{"snippet", {{"textOriginal", stripped}}}};
  Record body{{"snippet", std::move(snippet)}};
  return post(youtube_service, "commentThreads", std::move(body),
              "Error adding comment for " + video_id + ": ");
}

std::optional<Record> add_comment_reply(const std::string& parent_id,
                                        const std::shared_ptr<const ApiService>& youtube_service,
                                        const std::string& text) {
  const std::string stripped(utf8::strip(text));
  if (!youtube_service || parent_id.empty() || stripped.empty()) return std::nullopt;
  Record body{{"snippet", {{"parentId", parent_id}, {"textOriginal", stripped}}}};
  return post(youtube_service, "comments", std::move(body),
              "Error adding reply for comment " + parent_id + ": ");
}

}  // namespace vt::services
