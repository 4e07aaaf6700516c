// SPDX-License-Identifier: MIT
#include "app/library/channel_subscription_cache.h"

#include <chrono>

#include "base/utf8.h"
#include "persistence/data_manager.h"
#include "utils/media_items.h"
#include "utils/media_navigation.h"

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

bool DataManagerSubscriptionStore::upsert_channel_subscription(const Record& channel_id,
                                                               const Record& subscription_id,
                                                               const Record& title,
                                                               const Record& thumbnail_url) {
  return data_.upsert_channel_subscription(channel_id, subscription_id, title, thumbnail_url);
}
bool DataManagerSubscriptionStore::remove_channel_subscription(const Record& channel_id) {
  return data_.remove_channel_subscription(channel_id);
}
bool DataManagerSubscriptionStore::update_video_channel_id(const Record& video_id, const Record& channel_id) {
  return data_.update_video_channel_id(video_id, channel_id);
}

std::optional<std::string> valid_youtube_channel_id(const Record& channel_id) {
  return youtube_channel_id(channel_id);
}

namespace {

Record field(const Record& item, const char* key) {
  if (!item.is_object()) return Record();
  const auto it = item.find(key);
  return it == item.end() ? Record() : *it;
}

std::string item_type(const Record& item) {
  if (!item.is_object() || !item.contains("type")) return "video";
  const Record& type = item["type"];
  return type.is_string() ? type.get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string> item_channel_cache_key(const Record& item) {
  const std::string type = item_type(item);
  if (type != "video" && type != "playlist") return std::nullopt;
  const std::string id = trimmed_text(field(item, "id"));
  if (id.empty()) return std::nullopt;
  return type + ":" + id;
}

std::optional<std::string> channel_id_from_item_url(const Record& item) {
  const std::string address = build_youtube_item_url(item);
  if (address.empty() || !is_youtube_url(address)) return std::nullopt;
  const YoutubeLinkIds ids = extract_youtube_ids(address);
  if (!ids.channel_id) return std::nullopt;
  return valid_youtube_channel_id(Record(*ids.channel_id));
}

std::string subscription_status_state(const Record& item, const std::optional<std::string>& channel_id,
                                      bool channel_in_cache, bool cache_loaded) {
  if (!trimmed_text(field(item, "subscription_id")).empty()) return "subscribed";
  if (channel_id && !channel_id->empty()) {
    if (channel_in_cache) return "subscribed";
    if (cache_loaded) return "not_subscribed";
  }
  return "unknown";
}

std::string_view subscription_menu_label_key(std::string_view state) {
  if (state == "subscribed") return "menu_unsubscribe_from_channel";
  if (state == "not_subscribed") return "menu_subscribe_to_channel";
  return "subscription_options_loading";
}

std::string_view subscription_error_key(const Record& result) {
  const std::string reason = trimmed_text(field(result, "reason"));
  static constexpr std::pair<std::string_view, std::string_view> REASONS[] = {
      {"subscriptionDuplicate", "subscription_already_exists"},
      {"subscriptionNotFound", "subscription_not_found"},
      {"publisherNotFound", "subscription_not_allowed"},
      {"subscriberNotFound", "subscription_not_allowed"},
      {"publisherRequired", "subscription_not_allowed"},
      {"subscriptionForbidden", "subscription_not_allowed"},
      {"forbidden", "subscription_not_allowed"},
      {"insufficientPermissions", "subscription_not_allowed"},
  };
  for (const auto& [known, key] : REASONS)
    if (reason == known) return key;
  // A status given as text is not a status.
  const Record status = field(result, "status");
  if (status.is_number() && (status == 401 || status == 403)) return "subscription_not_allowed";
  if (status.is_number() && status == 404) return "subscription_not_found";
  return "subscription_failed";
}

Record collect_subscription_updates(
    const std::vector<Record>& items,
    const std::function<std::optional<std::string>(const Record&)>& channel_of) {
  Record updates = Record::object();
  for (const Record& item : items) {
    const std::optional<std::string> channel = channel_of(item);
    const std::string subscription = trimmed_text(field(item, "subscription_id"));
    if (!channel || channel->empty() || subscription.empty()) continue;
    Record title = field(item, "title");
    if (trimmed_text(title).empty()) title = field(item, "channel");
    if (trimmed_text(title).empty()) title = "";
    Record thumbnail = field(item, "thumbnail");
    if (thumbnail.is_null()) thumbnail = "";
    updates[*channel] = Record{{"subscription_id", field(item, "subscription_id")},
                               {"title", std::move(title)},
                               {"thumbnail_url", std::move(thumbnail)}};
  }
  return updates;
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

std::optional<std::string> ChannelSubscriptionCache::channel_id_for_item_locked(const Record& item) const {
  if (item_type(item) == "channel") {
    if (auto id = valid_youtube_channel_id(field(item, "id"))) return id;
    if (auto id = valid_youtube_channel_id(field(item, "channel_id"))) return id;
    if (auto id = channel_id_from_item_url(item)) return id;
    // A channel known by a handle alone: what a lookup found under "channel:" and its reference.
    std::string reference = trimmed_text(field(item, "id"));
    if (reference.empty()) reference = trimmed_text(field(item, "url"));
    if (reference.empty()) return std::nullopt;
    const std::string* found = item_channel_cache_.find("channel:" + reference);
    return found ? std::optional<std::string>(*found) : std::nullopt;
  }
  if (auto id = valid_youtube_channel_id(field(item, "channel_id"))) return id;
  const auto key = item_channel_cache_key(item);
  if (!key) return std::nullopt;
  const std::string* found = item_channel_cache_.find(*key);
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

std::optional<std::string> ChannelSubscriptionCache::channel_id_for_item(const Record& item) const {
  const std::lock_guard lock(mutex_);
  return channel_id_for_item_locked(item);
}

std::string ChannelSubscriptionCache::status_state(const Record& item) const {
  const std::lock_guard lock(mutex_);
  const std::optional<std::string> channel = channel_id_for_item_locked(item);
  const bool in_cache = channel && channel_subscription_cache_.count(*channel) != 0;
  return subscription_status_state(item, channel, in_cache, loaded_);
}

SubscriptionAction ChannelSubscriptionCache::resolve_action(Record& channel) const {
  std::string subscription = trimmed_text(field(channel, "subscription_id"));
  const std::string channel_id = trimmed_text(field(channel, "id"));
  if (subscription.empty() && !channel_id.empty()) {
    const std::lock_guard lock(mutex_);
    if (const auto it = channel_subscription_cache_.find(channel_id);
        it != channel_subscription_cache_.end()) {
      subscription = it->second;
      if (channel.is_object()) channel["subscription_id"] = subscription;
    }
  }
  if (subscription.empty()) return {"subscribe", std::nullopt};
  return {"unsubscribe", subscription};
}

bool ChannelSubscriptionCache::record_listed_subscriptions(const std::vector<Record>& items) {
  const Record updates =
      collect_subscription_updates(items, [this](const Record& item) { return channel_id_for_item(item); });
  for (const auto& [channel, entry] : updates.items()) {
    (void)remember_channel_subscription(Record(channel), entry["subscription_id"], entry["title"]);
    if (store_)
      (void)store_->upsert_channel_subscription(Record(channel), entry["subscription_id"], entry["title"],
                                                entry["thumbnail_url"]);
  }
  return !updates.empty();
}

void ChannelSubscriptionCache::record_subscription(const std::string& channel_id,
                                                   const std::string& subscription_id,
                                                   const std::string& title) {
  if (!remember_channel_subscription(Record(channel_id), Record(subscription_id), Record(title))) return;
  if (store_)
    (void)store_->upsert_channel_subscription(Record(channel_id), Record(subscription_id), Record(title), "");
}

void ChannelSubscriptionCache::drop_subscription(const std::string& channel_id) {
  forget_channel_subscription(Record(channel_id));
  if (store_) (void)store_->remove_channel_subscription(Record(channel_id));
}

void ChannelSubscriptionCache::remember_resolved_channel(const Record& source_item, const Record& channel) {
  const std::string channel_id = trimmed_text(field(channel, "id"));
  if (channel_id.empty()) return;
  // Only an item that says it is a video has stored rows to fill.
  const Record type = field(source_item, "type");
  if (store_ && type.is_string() && type.get<std::string>() == "video")
    (void)store_->update_video_channel_id(field(source_item, "id"), Record(channel_id));
  if (const auto key = item_channel_cache_key(source_item)) remember_item_channel(*key, channel_id);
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

std::vector<ChannelSubscriptionCache::Callback> ChannelSubscriptionCache::take_sync_callbacks() {
  const std::lock_guard lock(mutex_);
  std::vector<Callback> callbacks;
  callbacks.swap(pending_sync_callbacks_);
  return callbacks;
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
