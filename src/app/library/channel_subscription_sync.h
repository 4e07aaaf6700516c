// SPDX-License-Identifier: MIT
// The background refresh of the main window's channel-subscription cache. On the GUI thread it
// checks that a sign-in exists and marks the cache as syncing; a "ChannelSubscriptionSnapshotSync"
// worker waits for the signed-in service (a token refresh may be under way), reads every
// subscription of the account and posts the listing back, where the cache takes it, and stores
// it, unless the window has closed or the account changed meanwhile (the cache's generation).
// At most one sync runs at a time; callbacks handed in meanwhile wait for it.
#pragma once

#include <functional>
#include <memory>

#include "app/library/channel_subscription_cache.h"
#include "base/dispatcher.h"
#include "base/json.h"
#include "base/thread_annotations.h"
#include "services/youtube/api_read.h"

namespace vt::app {

class ChannelSubscriptionSync final : public std::enable_shared_from_this<ChannelSubscriptionSync> {
 public:
  /// The signed-in service, or none; asked on the worker, where it may wait for a refresh.
  using ServiceSource = std::function<std::shared_ptr<const services::ApiService>()>;
  /// Reads the whole listing (list_channel_subscriptions); runs on the worker.
  using Lister = std::function<Record(const std::shared_ptr<const services::ApiService>& service)>;
  /// Whether a sign-in exists that the worker can wait for; asked on the GUI thread.
  using SignedIn = std::function<bool()>;
  using Callback = ChannelSubscriptionCache::Callback;

  /// `lister` none: the account's real listing. `signed_in` none: always. `service` and `lister`
  /// run on the sync's worker.
  ChannelSubscriptionSync(VT_RUNS_ON_ITS_OWN_THREAD ServiceSource service,
                          std::shared_ptr<Dispatcher> dispatcher,
                          VT_RUNS_ON_ITS_OWN_THREAD Lister lister = {}, SignedIn signed_in = {});

  /// The cache to fill and whether its window is still there; until then a sync does nothing.
  /// GUI thread.
  void attach(ChannelSubscriptionCache* cache, std::function<bool()> alive);

  /// Starts a sync unless one runs, or (without `force`) the cache already holds the complete
  /// list, or nobody is signed in. `after` waits for the running or started sync's result;
  /// when the complete list is held and no sync is forced, the waiting callbacks are posted;
  /// while nobody is signed in they keep waiting (a reset drops them). GUI thread.
  void sync_channel_subscriptions_async(bool force, Callback after = {});

 private:
  void apply(std::uint64_t generation, const Record& result);

  ServiceSource service_;
  std::shared_ptr<Dispatcher> dispatcher_;
  Lister lister_;
  SignedIn signed_in_;
  ChannelSubscriptionCache* cache_ = nullptr;
  std::function<bool()> alive_;
};

}  // namespace vt::app
