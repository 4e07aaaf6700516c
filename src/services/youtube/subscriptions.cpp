// SPDX-License-Identifier: MIT
#include "services/youtube/subscriptions.h"

#include "base/utf8.h"
#include "services/youtube/formatting.h"
#include "services/youtube/read.h"

namespace vt::services {
namespace {

/// The most subscriptions one page of the listing asks for (the API's own limit).
constexpr int SUBSCRIPTIONS_PER_PAGE = 50;

}  // namespace

// Collects the account's subscriptions page by page into two maps, one from channel id to details
// and one from title to channel id. No max_pages, or 0, sets no limit of the caller's own, but
// MAX_SUBSCRIPTION_PAGES is still passed to the paging.
ActionResult list_channel_subscriptions(const std::shared_ptr<const ApiService>& youtube_service,
                                        std::optional<int> max_pages) {
  if (!youtube_service) {
    ActionResult result = login_required_result();
    // The key is added to failed results too, so a caller can read "subscriptions" without first
    // looking at "ok".
    result["subscriptions"] = Record::object();
    return result;
  }
  const int page_limit = max_pages.value_or(0);
  ActionResult result = run_action("Error listing channel subscriptions: ", [&] {
    Record subscriptions = Record::object();
    Record by_title = Record::object();
    int pages = 0;
    const PagedRead read = read_pages(
        [&](const ApiReadRequest& request) { return read_api(youtube_service, request); },
        {"subscriptions",
         {{"part", "id,snippet"}, {"mine", "true"}, {"maxResults", std::to_string(SUBSCRIPTIONS_PER_PAGE)}}},
        [&](const Record& response) {
          for (const Record& element : page_items(response, SUBSCRIPTIONS_PER_PAGE)) {
            const Record& snippet = object_of(element, "snippet");
            // The channel id keys the cache and the stored snapshot and builds the channel's
            // address later: one outside the channel-id rule is left out like a missing one.
            const std::string channel_id = text_value(object_of(snippet, "resourceId"), "channelId");
            const std::string subscription_id = text_value(element, "id");
            // The subscription id is required as well, because unsubscribe_from_channel deletes by
            // it and not by the channel id.
            if (!is_api_channel_id(channel_id) || subscription_id.empty()) continue;
            const std::string title(utf8::strip(clean_api_text(raw_value(snippet, "title"), "")));
            const Record thumbnail = thumbnail_url(snippet, "default");
            subscriptions[channel_id] =
                Record{{"subscription_id", subscription_id},
                       {"title", title},
                       {"thumbnail_url", thumbnail.is_string() ? thumbnail : Record("")}};
            // Titles are not unique: when two channels share one, the later one takes the title's
            // entry, while both stay in subscriptions under their ids. A channel without a title
            // is found only by its id.
            if (!title.empty()) by_title[title] = channel_id;
          }
          // The page is counted after its rows are stored, so the page that reaches the limit is
          // kept. With max_pages 2, the first page gives 1 < 2 and reading goes on; the second
          // gives 2 < 2 and it stops.
          ++pages;
          return page_limit == 0 || pages < page_limit;
        },
        "channel subscription", MAX_SUBSCRIPTION_PAGES);
    // The token is handed out only when reading stopped at a limit, the caller's or the fixed cap.
    // "complete" is true only after the last page, so a caller can tell a partial list from a full
    // one.
    const bool unread_pages = read.end == PagingEnd::enough || read.end == PagingEnd::page_cap;
    return ActionResult{{"ok", true},
                        {"subscriptions", std::move(subscriptions)},
                        {"subscriptions_by_title", std::move(by_title)},
                        {"complete", read.end == PagingEnd::last_page},
                        {"nextPageToken", unread_pages ? Record(read.next_page_token) : Record(nullptr)}};
  });
  // A failure result from run_action does not carry this key, so it is set to an empty object
  // here. Rows read before the failure are not returned.
  if (!result.value("ok", false)) result["subscriptions"] = Record::object();
  return result;
}

// The "subscription_id" in the result comes from the API's answer and is what
// unsubscribe_from_channel needs later.
ActionResult subscribe_to_channel(const std::shared_ptr<const ApiService>& youtube_service,
                                  const std::string& channel_id) {
  if (!youtube_service || channel_id.empty()) return missing_input_result("Missing channel or service.");
  return run_action("Error subscribing to channel " + channel_id + ": ", [&] {
    const Record body{
        {"snippet", {{"resourceId", {{"kind", "youtube#channel"}, {"channelId", channel_id}}}}}};
    const Record response =
        write_api(youtube_service, {"POST", "subscriptions", {{"part", "snippet"}}, body});
    return ActionResult{{"ok", true}, {"subscription_id", raw_value(response, "id")}};
  });
}

// Takes the id of the subscription, not of the channel. The other three functions here each return
// it under "subscription_id".
ActionResult unsubscribe_from_channel(const std::shared_ptr<const ApiService>& youtube_service,
                                      const std::string& subscription_id) {
  if (!youtube_service || subscription_id.empty())
    return missing_input_result("Missing subscription or service.");
  return run_action("Error unsubscribing from channel subscription " + subscription_id + ": ", [&] {
    (void)write_api(youtube_service, {"DELETE", "subscriptions", {{"id", subscription_id}}, std::nullopt});
    // The answer to the delete is ignored; getting here without an exception is what counts as
    // success.
    return action_success();
  });
}

// Asks for the account's own subscriptions filtered to one channel. There can be at most one
// match, so a single result is enough.
ActionResult get_channel_subscription(const std::shared_ptr<const ApiService>& youtube_service,
                                      const std::string& channel_id) {
  if (!youtube_service || channel_id.empty()) return missing_input_result("Missing channel or service.");
  return run_action("Error checking channel subscription " + channel_id + ": ", [&] {
    const Record response = read_api(
        youtube_service,
        {"subscriptions",
         {{"part", "id,snippet"}, {"mine", "true"}, {"forChannelId", channel_id}, {"maxResults", "1"}}});
    const Record* items = find_value(response, "items");
    // No match is a valid answer and not a failure: "ok" stays true and "subscribed" is false, so
    // callers have to look at both.
    if (!items || !items->is_array() || items->empty()) {
      return ActionResult{{"ok", true}, {"subscribed", false}, {"subscription_id", nullptr}};
    }
    return ActionResult{
        {"ok", true}, {"subscribed", true}, {"subscription_id", raw_value(items->front(), "id")}};
  });
}

}  // namespace vt::services
