// SPDX-License-Identifier: MIT
// An in-process Data API behind the read seam (ApiReadService): answers each resource from a
// handler the test sets, records every request with its parameters, and builds resources in
// the real API's shapes (counts as decimal texts, ISO 8601 durations, RFC 3339 times).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "services/youtube/api_read.h"

namespace vt::test {

// Stands in for the API by looking up a handler by resource name and returning whatever it
// produces. Tests install handlers through on(), directly or by way of answer and answer_in_turn,
// and the code under test calls execute_read_request, which logs the request before answering it.
// Handlers and the log share one mutex, so a test may read the log while other threads make
// requests. The static builders keep no state between calls and supply the bodies and failures
// that handlers return.
class FakeReadService : public services::ApiReadService {
 public:
  using Handler = std::function<services::ApiReadResult(const services::ApiReadRequest& request)>;

  /// Answers `resource` through `handler`; a resource without one answers an empty list.
  void on(const std::string& resource, Handler handler) {
    // A second call for the same resource replaces the earlier handler; requests already logged
    // stay.
    std::lock_guard lock(mutex_);
    handlers_[resource] = std::move(handler);
  }
  /// Answers `resource` with `body` every time.
  void answer(const std::string& resource, Record body) {
    // The lambda owns its copy of the body, so the caller's record need not outlive this call.
    on(resource, [body](const services::ApiReadRequest&) { return services::ApiReadResult::success(body); });
  }
  /// Answers `resource` with the bodies in turn; the last repeats.
  void answer_in_turn(const std::string& resource, std::vector<services::ApiReadResult> answers) {
    // The answers and the position sit behind a shared pointer because execute_read_request copies
    // the handler for each call. With the position held in the lambda itself, each copy would
    // start again at the first answer.
    auto state =
        std::make_shared<std::pair<std::vector<services::ApiReadResult>, std::size_t>>(std::move(answers), 0);
    on(resource, [state](const services::ApiReadRequest&) {
      // Handlers run outside mutex_, so simultaneous requests need this separate lock to take
      // distinct positions.
      std::lock_guard lock(state_mutex());
      // With two answers the calls get indexes 0, 1, 1, 1 and so on. The list must hold at least
      // one answer, as size() - 1 has no valid value for an empty one.
      const std::size_t at = std::min(state->second++, state->first.size() - 1);
      return state->first[at];
    });
  }

  services::ApiReadResult execute_read_request(const services::ApiReadRequest& request) const override {
    // The handler is copied out and called after the lock is released. It may therefore call
    // requests() or on() on this same object without deadlocking, and a slow handler doesn't block
    // other requests. It can also run on several threads at once, so any state it captures needs
    // its own guarding.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      // Logged before the lookup, so requests that end in the default empty list or in a failure
      // are recorded too.
      requests_.push_back(request);
      if (auto found = handlers_.find(request.resource); found != handlers_.end()) handler = found->second;
    }
    if (!handler) return services::ApiReadResult::success(list_response(request.resource, Record::array()));
    return handler(request);
  }

  // Returns a copy, which stays valid and unchanged while further requests arrive.
  [[nodiscard]] std::vector<services::ApiReadRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  [[nodiscard]] std::vector<services::ApiReadRequest> requests_for(const std::string& resource) const {
    std::vector<services::ApiReadRequest> out;
    // Walks the snapshot from requests(), so the lock is not held during the filtering, and order
    // of arrival is kept.
    for (auto& request : requests())
      if (request.resource == resource) out.push_back(request);
    return out;
  }
  // Clears the log only. Handlers stay, and an answer_in_turn sequence carries on from where it
  // was.
  void forget_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

  // ---- Bodies in the API's shapes ----

  [[nodiscard]] static Record list_response(const std::string& resource, Record items,
                                            std::optional<std::string> next_page_token = std::nullopt) {
    Record body{{"kind", "youtube#" + resource + "ListResponse"}, {"etag", "etag-list"}};
    // The key is left out altogether on a last page, rather than written as null.
    if (next_page_token) body["nextPageToken"] = *next_page_token;
    // Both counts come from the items given, so three items report 3 and 3 even when a next page
    // token is set. They must be read before the move on the next statement empties `items`.
    body["pageInfo"] = {{"totalResults", items.size()}, {"resultsPerPage", items.size()}};
    body["items"] = std::move(items);
    return body;
  }

  [[nodiscard]] static Record snippet(const std::string& title,
                                      const std::string& channel_title = "Channel One",
                                      const std::string& channel_id = "UCchannelOne00000000000") {
    return {
        {"publishedAt", "2024-05-01T10:00:00Z"},
        {"channelId", channel_id},
        {"title", title},
        {"description", "About " + title},
        {"thumbnails",
         {{"default", {{"url", "https://i.ytimg.com/vi/x/default.jpg"}, {"width", 120}, {"height", 90}}},
          {"medium", {{"url", "https://i.ytimg.com/vi/x/mqdefault.jpg"}, {"width", 320}, {"height", 180}}}}},
        {"channelTitle", channel_title},
        {"liveBroadcastContent", "none"}};
  }

  /// A videos.list resource.
  [[nodiscard]] static Record video(const std::string& id, const std::string& title,
                                    const std::string& duration = "PT4M13S",
                                    const std::string& views = "1234567") {
    // The view, like and comment counts are strings, so code that reads them has to convert them
    // from text.
    return {{"kind", "youtube#video"},
            {"etag", "etag-" + id},
            {"id", id},
            {"snippet", snippet(title)},
            {"contentDetails", {{"duration", duration}, {"dimension", "2d"}, {"definition", "hd"}}},
            {"statistics", {{"viewCount", views}, {"likeCount", "10"}, {"commentCount", "2"}}}};
  }

  /// A search.list resource of kind "youtube#video", "youtube#playlist" or "youtube#channel".
  [[nodiscard]] static Record search_result(const std::string& kind, const std::string& id,
                                            const std::string& title) {
    // The id is an object whose second key depends on the kind: "video" gives {"kind":
    // "youtube#video", "videoId": id}, and "playlist" gives "playlistId".
    Record identifier{{"kind", "youtube#" + kind}};
    identifier[kind + "Id"] = id;
    Record result{{"kind", "youtube#searchResult"},
                  {"etag", "etag-" + id},
                  {"id", identifier},
                  {"snippet", snippet(title)}};
    // A channel result names itself in its snippet, so the default channel id from snippet() is
    // replaced by the result's own.
    if (kind == "channel") result["snippet"]["channelId"] = id;
    return result;
  }

  /// A playlistItems.list resource.
  [[nodiscard]] static Record playlist_item(const std::string& video_id, int position,
                                            const std::string& title) {
    // The plain channel fields describe the owner of the playlist, while the videoOwner fields set
    // below describe the uploader. Keeping the two different lets a test notice when code reads
    // the wrong pair.
    Record item_snippet = snippet(title, "Playlist Owner", "UCplaylistOwner000000000");
    item_snippet["playlistId"] = "PLlist";
    item_snippet["position"] = position;
    item_snippet["resourceId"] = {{"kind", "youtube#video"}, {"videoId", video_id}};
    item_snippet["videoOwnerChannelTitle"] = "Owner of " + title;
    item_snippet["videoOwnerChannelId"] = "UCvideoOwner0000000000";
    // The item's own id is derived from the video id: "abc" gives "PLIabc". The same video added
    // twice therefore gets the same item id at both positions.
    return {{"kind", "youtube#playlistItem"},
            {"etag", "etag-pli-" + video_id},
            {"id", "PLI" + video_id},
            {"snippet", item_snippet},
            {"contentDetails", {{"videoId", video_id}, {"videoPublishedAt", "2024-04-01T00:00:00Z"}}}};
  }

  /// The API's HTTP error with its standard body.
  [[nodiscard]] static services::ApiReadResult http_error(int status, const std::string& reason) {
    // The extra level of braces makes "errors" an array holding one object. The reason appears
    // there and in the message, and the status is repeated as "code".
    const std::string body =
        Record{{"error",
                {{"code", status},
                 {"message", "The request failed: " + reason},
                 {"errors", {{{"message", reason}, {"domain", "youtube"}, {"reason", reason}}}}}}}
            .dump();
    // The body travels as serialized text, so the code under test has to parse it to find the
    // reason.
    return services::ApiReadResult::failure(
        {services::ApiError::Kind::http, status, body,
         "GET https://www.googleapis.com/youtube/v3 returned " + std::to_string(status)});
  }
  // No HTTP response was received, so status and body are both absent, unlike in http_error.
  [[nodiscard]] static services::ApiReadResult transport_failure() {
    return services::ApiReadResult::failure({services::ApiError::Kind::other, std::nullopt, std::nullopt,
                                             "Could not connect: connection refused"});
  }
  /// The token endpoint refused the sign-in for good while the request refreshed its token.
  [[nodiscard]] static services::ApiReadResult sign_in_refused() {
    return services::ApiReadResult::failure({services::ApiError::Kind::sign_in_refused, std::nullopt,
                                             std::nullopt, "Token refresh failed: invalid_grant"});
  }
  /// No answer in time, as the transport reports it after its own retries.
  [[nodiscard]] static services::ApiReadResult timed_out() {
    return services::ApiReadResult::failure({services::ApiError::Kind::timeout, std::nullopt, std::nullopt,
                                             "GET https://www.googleapis.com/youtube/v3/search timed out"});
  }

 private:
  // One lock serves the answer_in_turn sequences of all instances. Being static, it is still there
  // for a handler that has been copied out of its service.
  static std::mutex& state_mutex() {
    static std::mutex mutex;
    return mutex;
  }
  // Mutable, like the request log, because execute_read_request and requests() are const yet must
  // lock, and the former also appends.
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  mutable std::vector<services::ApiReadRequest> requests_;
};

}  // namespace vt::test
