// SPDX-License-Identifier: MIT
// The stored snapshot of the signed-in account's channel subscriptions, with its sync marks.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

class SubscriptionRepository : public Repository {
 public:
  static constexpr std::string_view SYNC_KEY = "channel_subscriptions_synced_at";
  static constexpr std::string_view SNAPSHOT_VERSION_KEY = "channel_subscriptions_snapshot_version";
  static constexpr std::string_view SNAPSHOT_VERSION = "2";

  using Repository::Repository;

  /// Replaces the whole snapshot with `subscriptions` (channel id -> entry or subscription id);
  /// with `complete` the sync time and version are recorded, otherwise both are forgotten.
  [[nodiscard]] bool replace(const Record& subscriptions, bool complete = true);
  [[nodiscard]] bool upsert(const Record& channel_id, const Record& subscription_id, const Record& title = "",
                            const Record& thumbnail_url = "");
  [[nodiscard]] bool remove(const Record& channel_id);
  /// Forgets the sync time and version, keeping the rows: the snapshot no longer counts as a
  /// complete list (another account signed in and its own list has not arrived yet).
  [[nodiscard]] bool mark_incomplete();
  /// {"subscriptions": {channel id: entry}, "synced_at": time of the last complete sync or ""}.
  [[nodiscard]] Record get_snapshot();
};

}  // namespace vt::persistence
