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
};

/// The database's snapshot.
class DataManagerSubscriptionStore final : public SubscriptionSnapshotStore {
 public:
  explicit DataManagerSubscriptionStore(persistence::DataManager& data) : data_(data) {}
  Record get_channel_subscriptions() override;
  bool replace_channel_subscriptions(const Record& subscriptions, bool complete) override;
  bool mark_channel_subscriptions_incomplete() override;

 private:
  persistence::DataManager& data_;
};

inline constexpr int MAX_ITEM_CHANNEL_CACHE_ENTRIES = 300;
inline constexpr int MAX_VIDEO_RATING_CACHE_ENTRIES = 300;

/// The trimmed channel id when it begins with "UC" and has at least 10 characters.
[[nodiscard]] std::optional<std::string> valid_youtube_channel_id(const Record& channel_id);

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
  /// Applies a sync result and runs the queued callbacks in order. A result of an earlier
  /// generation (the account was reset meanwhile) changes nothing, in memory or in storage:
  /// false. A failed result keeps the map and marks the failure.
  bool apply_sync_result(std::uint64_t generation, bool ok, const Record& subscriptions, bool complete);

 private:
  bool remember_locked(const Record& channel_id, const Record& subscription_id);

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
