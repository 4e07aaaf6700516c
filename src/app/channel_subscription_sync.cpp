// SPDX-License-Identifier: MIT
#include "app/channel_subscription_sync.h"

#include <utility>

#include "base/threads.h"
#include "services/youtube_subscriptions.h"

namespace vt::app {

ChannelSubscriptionSync::ChannelSubscriptionSync(ServiceSource service,
                                                 std::shared_ptr<Dispatcher> dispatcher, Lister lister)
    : service_(std::move(service)), dispatcher_(std::move(dispatcher)), lister_(std::move(lister)) {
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

void ChannelSubscriptionSync::sync_channel_subscriptions_async(bool force) {
  if (cache_ == nullptr || !dispatcher_) return;
  if (cache_->loading()) return;
  if (cache_->loaded() && !force) return;
  std::shared_ptr<const services::ApiService> service = service_ ? service_() : nullptr;
  if (!service) return;
  const std::uint64_t generation = cache_->begin_sync();
  std::weak_ptr<ChannelSubscriptionSync> weak = weak_from_this();
  spawn("ChannelSubscriptionSnapshotSync",
        [weak, generation, service = std::move(service), lister = lister_, dispatcher = dispatcher_] {
          Record result = lister(service);
          dispatcher->post([weak, generation, result = std::move(result)] {
            if (const auto self = weak.lock()) self->apply(generation, result);
          });
        });
}

void ChannelSubscriptionSync::apply(std::uint64_t generation, const Record& result) {
  if (cache_ == nullptr || (alive_ && !alive_())) return;
  const bool ok = get_bool(result, "ok");
  const Record* subscriptions = find_value(result, "subscriptions");
  (void)cache_->apply_sync_result(generation, ok,
                                  ok && subscriptions != nullptr ? *subscriptions : Record(Record::object()),
                                  get_bool(result, "complete", true));
}

}  // namespace vt::app
