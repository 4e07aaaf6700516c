// SPDX-License-Identifier: MIT
// What the main window knows of the signed-in account's channel subscriptions, of which
// channel owns a video or playlist, and of the user's last rating of a video. Filled from the
// stored snapshot at start-up, by syncs, subscribes and Library pages; emptied at sign-out and
// sign-in. One mutex guards every member, so a worker that resolves a channel may read and
// write it too; callbacks run outside the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "utils/cache_utils.h"

namespace vt::persistence {
class DataManager;
}

namespace vt::app {

/// The durable copy of the subscription list.
class SubscriptionSnapshotStore {
 public:
  virtual ~SubscriptionSnapshotStore() = default;
  /// {"subscriptions": {channel id: entry}, "synced_at": text, empty unless complete}.
  [[nodiscard]] virtual Record get_channel_subscriptions() = 0;
  virtual bool replace_channel_subscriptions(const Record& subscriptions, bool complete) = 0;
  virtual bool mark_channel_subscriptions_incomplete() = 0;
  // One row at a time, after a Library listing, a subscribe or an unsubscribe; and the channel
  // id of a stored video once it is found. A store that keeps none of these refuses them.
  virtual bool upsert_channel_subscription(const Record& /*channel_id*/, const Record& /*subscription_id*/,
                                           const Record& /*title*/, const Record& /*thumbnail_url*/) {
    return false;
  }
  virtual bool remove_channel_subscription(const Record& /*channel_id*/) { return false; }
  virtual bool update_video_channel_id(const Record& /*video_id*/, const Record& /*channel_id*/) {
    return false;
  }
};

/// The database's snapshot.
class DataManagerSubscriptionStore final : public SubscriptionSnapshotStore {
 public:
  explicit DataManagerSubscriptionStore(persistence::DataManager& data) : data_(data) {}
  Record get_channel_subscriptions() override;
  bool replace_channel_subscriptions(const Record& subscriptions, bool complete) override;
  bool mark_channel_subscriptions_incomplete() override;
  bool upsert_channel_subscription(const Record& channel_id, const Record& subscription_id,
                                   const Record& title, const Record& thumbnail_url) override;
  bool remove_channel_subscription(const Record& channel_id) override;
  bool update_video_channel_id(const Record& video_id, const Record& channel_id) override;

 private:
  persistence::DataManager& data_;
};

inline constexpr int MAX_ITEM_CHANNEL_CACHE_ENTRIES = 300;
inline constexpr int MAX_VIDEO_RATING_CACHE_ENTRIES = 300;

/// The trimmed channel id when it begins with "UC" and has at least 10 characters.
[[nodiscard]] std::optional<std::string> valid_youtube_channel_id(const Record& channel_id);

/// "video:" or "playlist:" and the trimmed id; none for channels, for an empty id and for an
/// item whose "type" is present but neither (only a missing type counts as a video).
[[nodiscard]] std::optional<std::string> item_channel_cache_key(const Record& item);
/// The valid channel id that the item's YouTube address names (its "url", else the address
/// built from its type and id); none for a watch address or a handle.
[[nodiscard]] std::optional<std::string> channel_id_from_item_url(const Record& item);
/// The state of a row from what is known of it: its own subscription id, its channel id (none
/// when unknown), whether the cache holds that channel and whether the cache is complete.
/// "subscribed", "not_subscribed" or "unknown".
[[nodiscard]] std::string subscription_status_state(const Record& item,
                                                    const std::optional<std::string>& channel_id,
                                                    bool channel_in_cache, bool cache_loaded);
/// The context-menu label key of a state.
[[nodiscard]] std::string_view subscription_menu_label_key(std::string_view state);
/// The translation key of a failed subscribe or unsubscribe, from its reason and status.
[[nodiscard]] std::string_view subscription_error_key(const Record& result);
/// Channel id -> {"subscription_id", "title", "thumbnail_url"} of the listed items that carry
/// a subscription id and whose channel `channel_of` knows; a later item of a channel wins.
[[nodiscard]] Record collect_subscription_updates(
    const std::vector<Record>& items,
    const std::function<std::optional<std::string>(const Record&)>& channel_of);

/// What a subscription toggle does for a channel: unsubscribe with the id, or subscribe.
struct SubscriptionAction {
  std::string action;  ///< "subscribe" or "unsubscribe"
  std::optional<std::string> subscription_id;
};

class ChannelSubscriptionCache {
 public:
  using WallClock = std::function<double()>;
  using Callback = std::function<void()>;

  /// `store` may be null (no database): nothing is read or written then.
  explicit ChannelSubscriptionCache(SubscriptionSnapshotStore* store, WallClock now = {});

  /// Fills the subscription map from the stored snapshot (once, at start-up). A failing read
  /// leaves the map empty and not loaded.
  void load_snapshot();

  /// Forgets the account: the item channels, lookups under way, subscriptions, flags and
  /// queued sync callbacks (dropped uncalled); the ratings stay. Every sync or lookup begun
  /// before becomes stale. The stored snapshot is emptied with `clear_storage` (sign-out) and
  /// otherwise marked incomplete (sign-in), so another account's list is never loaded as
  /// complete at the next start.
  void reset(bool clear_storage = false);

  /// Stores channel id -> subscription id; false when either is empty or the id fails the
  /// channel-id check. The title is not kept.
  bool remember_channel_subscription(const Record& channel_id, const Record& subscription_id,
                                     const Record& title = "");
  void forget_channel_subscription(const Record& channel_id);
  [[nodiscard]] std::optional<std::string> subscription_id_for(const Record& channel_id) const;
  /// "subscribed", "not_subscribed" (only once the list is complete) or "unknown".
  [[nodiscard]] std::string subscription_state(const Record& channel_id) const;
  [[nodiscard]] std::size_t subscription_count() const;

  /// The channel id known locally for an item: for a channel its id, its "channel_id" or its
  /// address; for a video or playlist its "channel_id", else the item-channel entry.
  [[nodiscard]] std::optional<std::string> channel_id_for_item(const Record& item) const;
  /// The row's subscription state ("subscribed", "not_subscribed", "unknown").
  [[nodiscard]] std::string status_state(const Record& item) const;
  /// The record's own "subscription_id" first, else the cache's entry for its "id" (written
  /// into the record): unsubscribe; otherwise subscribe.
  [[nodiscard]] SubscriptionAction resolve_action(Record& channel) const;
  /// Records the subscriptions a Library listing shows, in memory and in the stored snapshot;
  /// never marks the list complete. True when any was recorded.
  bool record_listed_subscriptions(const std::vector<Record>& items);
  /// A subscribe that succeeded: kept in memory and stored.
  void record_subscription(const std::string& channel_id, const std::string& subscription_id,
                           const std::string& title);
  /// An unsubscribe that succeeded: dropped from memory and from the stored snapshot.
  void drop_subscription(const std::string& channel_id);
  /// The channel found for a video or playlist: the item-channel entry, and for a video the
  /// stored rows' empty channel ids. Any thread.
  void remember_resolved_channel(const Record& source_item, const Record& channel);

  [[nodiscard]] bool loaded() const;
  [[nodiscard]] bool loading() const;
  [[nodiscard]] double loaded_at() const;
  [[nodiscard]] bool sync_failed() const;

  // The two bounded maps: a key of the latest writes, oldest leaving first beyond the limit.
  void remember_item_channel(const std::string& key, const std::string& channel_id,
                             const Record& max_entries = MAX_ITEM_CHANNEL_CACHE_ENTRIES);
  [[nodiscard]] std::optional<std::string> item_channel(const std::string& key) const;
  [[nodiscard]] std::size_t item_channel_count() const;
  void remember_video_rating(const std::string& video_id, const std::string& rating,
                             const Record& max_entries = MAX_VIDEO_RATING_CACHE_ENTRIES);
  [[nodiscard]] std::optional<std::string> video_rating(const std::string& video_id) const;
  [[nodiscard]] std::size_t video_rating_count() const;

  /// At most one channel lookup per item key: false when one is already under way.
  bool begin_item_channel_lookup(const std::string& key);
  void end_item_channel_lookup(const std::string& key);
  [[nodiscard]] bool item_channel_lookup_running(const std::string& key) const;

  /// The account generation: every reset starts a new one.
  [[nodiscard]] std::uint64_t generation() const;
  /// A sync starts: loading, not failed. Returns the generation its result must carry.
  std::uint64_t begin_sync();
  void queue_sync_callback(Callback after);
  /// Takes the waiting callbacks out, in order (a sync that need not run serves them).
  [[nodiscard]] std::vector<Callback> take_sync_callbacks();
  /// Applies a sync result and runs the queued callbacks in order. A result of an earlier
  /// generation (the account was reset meanwhile) changes nothing, in memory or in storage:
  /// false. A failed result keeps the map and marks the failure.
  bool apply_sync_result(std::uint64_t generation, bool ok, const Record& subscriptions, bool complete);

 private:
  bool remember_locked(const Record& channel_id, const Record& subscription_id);
  [[nodiscard]] std::optional<std::string> channel_id_for_item_locked(const Record& item) const;

  SubscriptionSnapshotStore* store_;
  WallClock now_;
  mutable std::mutex mutex_;
  RecencyMap<std::string, std::string> video_rating_cache_;
  RecencyMap<std::string, std::string> item_channel_cache_;
  std::set<std::string> item_channel_loading_;
  std::unordered_map<std::string, std::string> channel_subscription_cache_;
  bool loaded_ = false;
  bool loading_ = false;
  double loaded_at_ = 0;
  bool sync_failed_ = false;
  std::vector<Callback> pending_sync_callbacks_;
  std::uint64_t generation_ = 1;
};

}  // namespace vt::app
