// SPDX-License-Identifier: MIT
// The signed-in account's channel subscriptions on the Data API: the full listing that the
// main window's subscription cache and the stored snapshot are rebuilt from, subscribing,
// unsubscribing and the check for one channel. Plain functions: no state, blocking on the
// caller's worker thread, no failure escapes (see youtube_action_result.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/youtube/action_result.h"
#include "services/youtube/api_read.h"

namespace vt::services {

/// The most pages one listing reads (50 subscriptions each), whatever the server says.
inline constexpr int MAX_SUBSCRIPTION_PAGES = 100;

/// The whole listing (`SubscriptionListResult`): ok; "subscriptions", channel id ->
/// ChannelSubscriptionEntry {"subscription_id", "title", "thumbnail_url"} (the last of a
/// channel wins); "subscriptions_by_title", title -> channel id for entries with a title;
/// "complete", true only when the last page read had no next-page token; "nextPageToken",
/// the first unread page's token when a page limit ended the reading, else none.
/// `max_pages` none or 0 reads every page; a negative value reads one. A listing that would
/// not end (a repeated page token, or MAX_SUBSCRIPTION_PAGES reached) stops there, is logged,
/// and answers what it read with "complete" false; so does one whose work is called off
/// (base/cancellation.h), without a "nextPageToken". A failed page answers the failure with an
/// empty "subscriptions" map: the pages read before it are not returned.
[[nodiscard]] ActionResult list_channel_subscriptions(
    const std::shared_ptr<const ApiService>& youtube_service, std::optional<int> max_pages = std::nullopt);

/// Subscribes to the channel; ok and "subscription_id" (none when the answer has no id).
[[nodiscard]] ActionResult subscribe_to_channel(const std::shared_ptr<const ApiService>& youtube_service,
                                                const std::string& channel_id);

/// Deletes one subscription by its subscription id; success is {"ok": true} alone.
[[nodiscard]] ActionResult unsubscribe_from_channel(const std::shared_ptr<const ApiService>& youtube_service,
                                                    const std::string& subscription_id);

/// ok, "subscribed" and "subscription_id" (none when not subscribed).
[[nodiscard]] ActionResult get_channel_subscription(const std::shared_ptr<const ApiService>& youtube_service,
                                                    const std::string& channel_id);

}  // namespace vt::services
