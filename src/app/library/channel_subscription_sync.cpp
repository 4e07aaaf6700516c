// SPDX-License-Identifier: MIT
#include "app/library/channel_subscription_sync.h"

#include <utility>

#include "base/thread_starts.h"
#include "services/youtube/subscriptions.h"
#include "utils/error_logger.h"

namespace vt::app {

// Refreshes the channel-subscription cache on a worker and brings the answer back through the
// dispatcher. A sync call queues its callback, asks the cache whether work is needed and takes a
// generation number, which travels with the result to apply and from there back to the cache.
// attach has to come first, since without a cache both ends return at once. The object must be
// held by a shared_ptr, or the weak pointers are empty and results are dropped.
ChannelSubscriptionSync::ChannelSubscriptionSync(ServiceSource service,
                                                 std::shared_ptr<Dispatcher> dispatcher, Lister lister,
                                                 SignedIn signed_in)
    : service_(std::move(service)),
      dispatcher_(std::move(dispatcher)),
      lister_(std::move(lister)),
      signed_in_(std::move(signed_in)) {
  if (!lister_) {
    lister_ = [](const std::shared_ptr<const services::ApiService>& api) {
      return services::list_channel_subscriptions(api);
    };
  }
}

void ChannelSubscriptionSync::attach(ChannelSubscriptionCache* cache, std::function<bool()> alive) {
  cache_ = cache;
  alive_ = std::move(alive);
}

void ChannelSubscriptionSync::sync_channel_subscriptions_async(bool force, Callback after) {
  if (cache_ == nullptr || !dispatcher_) return;
  // Queued before the loading test, so a call made during a running sync still leaves its callback
  // for that sync's result.
  if (after) cache_->queue_sync_callback(std::move(after));
  if (cache_->loading()) return;
  if (cache_->loaded() && !force) {
    // Each waiting callback runs after the current event, never inside this call.
    for (Callback& callback : cache_->take_sync_callbacks()) dispatcher_->post(std::move(callback));
    return;
  }
  if (signed_in_ && !signed_in_()) return;
  const std::uint64_t generation = cache_->begin_sync();
  std::weak_ptr<ChannelSubscriptionSync> weak = weak_from_this();
  spawn_or_else(
      "ChannelSubscriptionSnapshotSync",
      [weak, generation, source = service_, lister = lister_, dispatcher = dispatcher_] {
        // An empty source and a source that returns nothing end alike: the lister is not called
        // and a failed record is posted, so apply still runs.
        const std::shared_ptr<const services::ApiService> service = source ? source() : nullptr;
        Record result = service ? lister(service) : Record{{"ok", false}, {"reason", "notSignedIn"}};
        dispatcher->post([weak, generation, result = std::move(result)] {
          if (const auto self = weak.lock()) self->apply(generation, result);
        });
      },
      [weak, generation, dispatcher = dispatcher_](const std::string& reason) {
        // No thread: the sync ends as a failed one, after this event as its answer would, so the
        // cache stops loading and the callbacks that wait for it run.
        ErrorLogger::warning("Channel subscription sync could not start: " + reason);
        dispatcher->post([weak, generation] {
          if (const auto self = weak.lock())
            self->apply(generation, Record{{"ok", false}, {"reason", "unknown"}});
        });
      });
}

void ChannelSubscriptionSync::apply(std::uint64_t generation, const Record& result) {
  // Asked before cache_ is used, because the cache is a plain pointer that this object does not
  // own; an empty alive_ counts as alive.
  if (cache_ == nullptr || (alive_ && !alive_())) return;
  const bool ok = get_bool(result, "ok");
  // A failed result, or one without a listing, hands the cache an empty object; a result without
  // "complete" counts as complete.
  const Record* subscriptions = find_value(result, "subscriptions");
  (void)cache_->apply_sync_result(generation, ok,
                                  ok && subscriptions != nullptr ? *subscriptions : Record(Record::object()),
                                  get_bool(result, "complete", true));
}

}  // namespace vt::app
