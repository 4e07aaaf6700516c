// SPDX-License-Identifier: MIT
#include "app/channel_subscription_cache.h"

#include <chrono>

#include "base/utf8.h"
#include "persistence/data_manager.h"
#include "utils/media_items.h"

namespace vt::app {

namespace {

std::string trimmed_text(const Record& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return std::string(utf8::strip(value.get_ref<const std::string&>()));
  if (value.is_boolean() && !value.get<bool>()) return {};
  if (value.is_number() && value == 0) return {};
  return std::string(utf8::strip(value.dump()));
}

double system_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Record DataManagerSubscriptionStore::get_channel_subscriptions() { return data_.get_channel_subscriptions(); }
bool DataManagerSubscriptionStore::replace_channel_subscriptions(const Record& subscriptions, bool complete) {
  return data_.replace_channel_subscriptions(subscriptions, complete);
}
bool DataManagerSubscriptionStore::mark_channel_subscriptions_incomplete() {
  return data_.mark_channel_subscriptions_incomplete();
}

std::optional<std::string> valid_youtube_channel_id(const Record& channel_id) {
  return youtube_channel_id(channel_id);
}

ChannelSubscriptionCache::ChannelSubscriptionCache(SubscriptionSnapshotStore* store, WallClock now)
    : store_(store), now_(now ? std::move(now) : WallClock(system_seconds)) {}

bool ChannelSubscriptionCache::remember_locked(const Record& channel_id, const Record& subscription_id) {
  const auto channel = valid_youtube_channel_id(channel_id);
  const std::string subscription = trimmed_text(subscription_id);
  if (!channel || subscription.empty()) return false;
  channel_subscription_cache_[*channel] = subscription;
  return true;
}

void ChannelSubscriptionCache::load_snapshot() {
  if (!store_) return;
  Record snapshot;
  try {
    snapshot = store_->get_channel_subscriptions();
  } catch (const std::exception&) {
    return;  // an unreadable snapshot leaves the map empty and not loaded
  }
  if (!snapshot.is_object()) return;
  const std::lock_guard lock(mutex_);
  channel_subscription_cache_.clear();
  if (const auto it = snapshot.find("subscriptions"); it != snapshot.end() && it->is_object()) {
    for (const auto& [channel, entry] : it->items()) {
      if (entry.is_object()) {
        remember_locked(Record(channel), entry.value("subscription_id", Record()));
      } else {
        remember_locked(Record(channel), entry);
      }
    }
  }
  const auto synced = snapshot.find("synced_at");
  loaded_ = synced != snapshot.end() && is_set(*synced);
  if (loaded_) loaded_at_ = now_();
}

void ChannelSubscriptionCache::reset(bool clear_storage) {
  {
    const std::lock_guard lock(mutex_);
    item_channel_cache_ = {};
    item_channel_loading_ = {};
    channel_subscription_cache_ = {};
    loaded_ = false;
    loading_ = false;
    loaded_at_ = 0;
    sync_failed_ = false;
    pending_sync_callbacks_ = {};
    ++generation_;
  }
  if (!store_) return;
  if (clear_storage) {
    (void)store_->replace_channel_subscriptions(Record::object(), false);
  } else {
    (void)store_->mark_channel_subscriptions_incomplete();
  }
}

bool ChannelSubscriptionCache::remember_channel_subscription(const Record& channel_id,
                                                             const Record& subscription_id,
                                                             const Record& title) {
  (void)title;
  const std::lock_guard lock(mutex_);
  return remember_locked(channel_id, subscription_id);
}

void ChannelSubscriptionCache::forget_channel_subscription(const Record& channel_id) {
  const auto channel = valid_youtube_channel_id(channel_id);
  if (!channel) return;
  const std::lock_guard lock(mutex_);
  channel_subscription_cache_.erase(*channel);
}

std::optional<std::string> ChannelSubscriptionCache::subscription_id_for(const Record& channel_id) const {
  const auto channel = valid_youtube_channel_id(channel_id);
  if (!channel) return std::nullopt;
  const std::lock_guard lock(mutex_);
  const auto it = channel_subscription_cache_.find(*channel);
  if (it == channel_subscription_cache_.end()) return std::nullopt;
  return it->second;
}

std::string ChannelSubscriptionCache::subscription_state(const Record& channel_id) const {
  const auto channel = valid_youtube_channel_id(channel_id);
  if (!channel) return "unknown";
  const std::lock_guard lock(mutex_);
  if (channel_subscription_cache_.count(*channel)) return "subscribed";
  return loaded_ ? "not_subscribed" : "unknown";
}

std::size_t ChannelSubscriptionCache::subscription_count() const {
  const std::lock_guard lock(mutex_);
  return channel_subscription_cache_.size();
}

bool ChannelSubscriptionCache::loaded() const {
  const std::lock_guard lock(mutex_);
  return loaded_;
}
bool ChannelSubscriptionCache::loading() const {
  const std::lock_guard lock(mutex_);
  return loading_;
}
double ChannelSubscriptionCache::loaded_at() const {
  const std::lock_guard lock(mutex_);
  return loaded_at_;
}
bool ChannelSubscriptionCache::sync_failed() const {
  const std::lock_guard lock(mutex_);
  return sync_failed_;
}

void ChannelSubscriptionCache::remember_item_channel(const std::string& key, const std::string& channel_id,
                                                     const Record& max_entries) {
  const std::lock_guard lock(mutex_);
  remember_limited(item_channel_cache_, key, channel_id, max_entries);
}

std::optional<std::string> ChannelSubscriptionCache::item_channel(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  const std::string* found = item_channel_cache_.find(key);
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

std::size_t ChannelSubscriptionCache::item_channel_count() const {
  const std::lock_guard lock(mutex_);
  return item_channel_cache_.size();
}

void ChannelSubscriptionCache::remember_video_rating(const std::string& video_id, const std::string& rating,
                                                     const Record& max_entries) {
  const std::lock_guard lock(mutex_);
  remember_limited(video_rating_cache_, video_id, rating, max_entries);
}

std::optional<std::string> ChannelSubscriptionCache::video_rating(const std::string& video_id) const {
  const std::lock_guard lock(mutex_);
  const std::string* found = video_rating_cache_.find(video_id);
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

std::size_t ChannelSubscriptionCache::video_rating_count() const {
  const std::lock_guard lock(mutex_);
  return video_rating_cache_.size();
}

bool ChannelSubscriptionCache::begin_item_channel_lookup(const std::string& key) {
  const std::lock_guard lock(mutex_);
  return item_channel_loading_.insert(key).second;
}

void ChannelSubscriptionCache::end_item_channel_lookup(const std::string& key) {
  const std::lock_guard lock(mutex_);
  item_channel_loading_.erase(key);
}

bool ChannelSubscriptionCache::item_channel_lookup_running(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  return item_channel_loading_.count(key) != 0;
}

std::uint64_t ChannelSubscriptionCache::generation() const {
  const std::lock_guard lock(mutex_);
  return generation_;
}

std::uint64_t ChannelSubscriptionCache::begin_sync() {
  const std::lock_guard lock(mutex_);
  loading_ = true;
  sync_failed_ = false;
  return generation_;
}

void ChannelSubscriptionCache::queue_sync_callback(Callback after) {
  if (!after) return;
  const std::lock_guard lock(mutex_);
  pending_sync_callbacks_.push_back(std::move(after));
}

bool ChannelSubscriptionCache::apply_sync_result(std::uint64_t generation, bool ok,
                                                 const Record& subscriptions, bool complete) {
  std::vector<Callback> callbacks;
  {
    const std::lock_guard lock(mutex_);
    if (generation != generation_) return false;
    loading_ = false;
    if (ok) {
      channel_subscription_cache_ = {};
      if (subscriptions.is_object()) {
        for (const auto& [channel, entry] : subscriptions.items()) {
          remember_locked(Record(channel),
                          entry.is_object() ? entry.value("subscription_id", Record()) : entry);
        }
      }
      loaded_ = complete;
      loaded_at_ = now_();
    } else {
      sync_failed_ = true;
    }
    callbacks.swap(pending_sync_callbacks_);
  }
  if (ok && store_) (void)store_->replace_channel_subscriptions(subscriptions, complete);
  for (auto& callback : callbacks) callback();
  return true;
}

}  // namespace vt::app
