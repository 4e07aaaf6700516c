// SPDX-License-Identifier: MIT
// The background refresh of the main window's channel-subscription cache. On the GUI thread it
// takes the signed-in service (never waiting for one) and marks the cache as syncing; a
// "ChannelSubscriptionSnapshotSync" worker reads every subscription of the account and posts
// the listing back, where the cache takes it, and stores it, unless the window has closed or
// the account changed meanwhile (the cache's generation). At most one sync runs at a time.
#pragma once

#include <functional>
#include <memory>

#include "app/channel_subscription_cache.h"
#include "app/main_ports.h"
#include "base/dispatcher.h"
#include "base/json.h"
#include "services/api_read.h"

namespace vt::app {

class ChannelSubscriptionSync final : public SubscriptionPort,
                                      public std::enable_shared_from_this<ChannelSubscriptionSync> {
 public:
  /// The signed-in service, or none; asked on the GUI thread.
  using ServiceSource = std::function<std::shared_ptr<const services::ApiService>()>;
  /// Reads the whole listing (list_channel_subscriptions); runs on the worker.
  using Lister = std::function<Record(const std::shared_ptr<const services::ApiService>& service)>;

  /// `lister` none: the account's real listing.
  ChannelSubscriptionSync(ServiceSource service, std::shared_ptr<Dispatcher> dispatcher, Lister lister = {});

  /// The cache to fill and whether its window is still there; until then a sync does nothing.
  /// GUI thread.
  void attach(ChannelSubscriptionCache* cache, std::function<bool()> alive);

  /// Starts a sync unless one runs, or (without `force`) the cache already holds the complete
  /// list, or nobody is signed in. GUI thread.
  void sync_channel_subscriptions_async(bool force) override;
  /// Subscribing and unsubscribing from a menu come with the subscription controller; until
  /// then no entry is offered.
  void append_channel_subscription_menu_item(wxMenu*, const Record&) override {}

 private:
  void apply(std::uint64_t generation, const Record& result);

  ServiceSource service_;
  std::shared_ptr<Dispatcher> dispatcher_;
  Lister lister_;
  ChannelSubscriptionCache* cache_ = nullptr;
  std::function<bool()> alive_;
};

}  // namespace vt::app
