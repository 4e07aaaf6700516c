// SPDX-License-Identifier: MIT
#include "persistence/subscription_repository.h"

#include "base/stdout_lines.h"
#include "core/config.h"
#include "persistence/media_records.h"
#include "persistence/text_services.h"

namespace vt::persistence {

namespace {

// Keeps a local copy of the channel subscriptions, along with two app_metadata keys that mark the
// copy as complete. replace exchanges the whole list and sets or removes those keys, while upsert
// and remove change one channel and leave the keys alone. get_snapshot returns the rows in either
// case, but gives a sync time only if both keys are in order. Ids are trimmed before use, and an
// entry without a channel id or subscription id is not stored.
constexpr std::string_view INSERT_SUBSCRIPTION =
    "INSERT OR REPLACE INTO channel_subscriptions (channel_id, subscription_id, title, thumbnail_url, "
    "synced_at) "
    "VALUES (?, ?, ?, ?, ?)";

/// Empty for null or empty values, otherwise the text form without surrounding white space.
std::string trimmed_text(const Record& value) {
  // Numbers and booleans go on to to_text even if is_set turns them down, so a value such as 0 is
  // not dropped as missing.
  if (!is_set(value) && !value.is_number() && !value.is_boolean()) return {};
  return trim_white_space(to_text(value));
}

// A missing key and a key holding null both come back as null, so callers need one check for both.
Record field(const Record& record, const char* key) {
  const Record* value = find_value(record, key);
  return value ? *value : Record(nullptr);
}

}  // namespace

bool SubscriptionRepository::replace(const Record& subscriptions, bool complete) {
  // One time is taken for the whole call, so the rows and the sync key carry the same value.
  const std::string now = db_.timestamp();
  return db_.write(
      "replacing channel subscriptions",
      [&](Connection& conn) {
        conn.execute("DELETE FROM channel_subscriptions");
        // Null and an empty list count as no subscriptions and leave the table empty. A list with
        // items, a number or a string throws; an empty string does too, because the JSON library
        // does not call a string empty.
        if (!subscriptions.is_null() && !(subscriptions.is_object() || subscriptions.empty())) {
          throw Error(ErrorKind::Type, "subscriptions are not a map");
        }
        if (subscriptions.is_object()) {
          // The statement is compiled once and run again for each entry.
          Statement insert = conn.prepare(INSERT_SUBSCRIPTION);
          for (const auto& [key, value] : subscriptions.items()) {
            const std::string channel_id = trimmed_text(Record(key));
            std::string subscription_id, title, thumbnail;
            if (value.is_object()) {
              subscription_id = trimmed_text(field(value, "subscription_id"));
              title = clean_display_text(field(value, "title"), "");
              thumbnail = trimmed_text(field(value, "thumbnail_url"));
            } else {
              // In the short form the value is itself the subscription id: channel c1 mapped to s1
              // is stored with an empty title and thumbnail.
              subscription_id = trimmed_text(value);
            }
            // An incomplete entry is skipped without failing the call. Two keys that become equal
            // after trimming share one row, and the later one wins.
            if (channel_id.empty() || subscription_id.empty()) continue;
            insert.run({channel_id, subscription_id, title, thumbnail, now});
          }
        }
        // The time and the version are written together, because get_snapshot accepts the time
        // only next to the matching version. An incomplete list removes both, so no earlier sync
        // time stays behind to vouch for the new rows.
        if (complete) {
          conn.execute("INSERT OR REPLACE INTO app_metadata (key, value) VALUES (?, ?)",
                       {std::string(SYNC_KEY), now});
          conn.execute("INSERT OR REPLACE INTO app_metadata (key, value) VALUES (?, ?)",
                       {std::string(SNAPSHOT_VERSION_KEY), std::string(SNAPSHOT_VERSION)});
        } else {
          conn.execute("DELETE FROM app_metadata WHERE key IN (?, ?)",
                       {std::string(SYNC_KEY), std::string(SNAPSHOT_VERSION_KEY)});
        }
        return true;
      },
      FailureReport::DebugOnly);
}

bool SubscriptionRepository::upsert(const Record& channel_id, const Record& subscription_id,
                                    const Record& title, const Record& thumbnail_url) {
  const std::string channel = trimmed_text(channel_id);
  const std::string subscription = trimmed_text(subscription_id);
  // Checked before the write starts, so a refused call does not touch the database.
  if (channel.empty() || subscription.empty()) return false;
  const std::string now = db_.timestamp();
  return db_.write(
      "saving channel subscription",
      [&](Connection& conn) {
        // INSERT OR REPLACE exchanges the whole row, so an empty title or thumbnail given here
        // overwrites the stored one.
        conn.execute(INSERT_SUBSCRIPTION, {channel, subscription, clean_display_text(title, ""),
                                           trimmed_text(thumbnail_url), now});
        return true;
      },
      FailureReport::DebugOnly);
}

bool SubscriptionRepository::remove(const Record& channel_id) {
  const std::string channel = trimmed_text(channel_id);
  if (channel.empty()) return false;
  return db_.write(
      "removing channel subscription",
      [&](Connection& conn) {
        // The number of deleted rows is not looked at, so removing a channel that is not stored
        // also returns true.
        conn.execute("DELETE FROM channel_subscriptions WHERE channel_id = ?", {channel});
        return true;
      },
      FailureReport::DebugOnly);
}

bool SubscriptionRepository::mark_incomplete() {
  return db_.write(
      "marking channel subscriptions incomplete",
      [&](Connection& conn) {
        // The subscription rows stay; only the sync time and version go, after which get_snapshot
        // gives an empty sync time. Keys that are already absent are no error.
        conn.execute("DELETE FROM app_metadata WHERE key IN (?, ?)",
                     {std::string(SYNC_KEY), std::string(SNAPSHOT_VERSION_KEY)});
        return true;
      },
      FailureReport::DebugOnly);
}

Record SubscriptionRepository::get_snapshot() {
  return db_.read([&](Connection& conn) {
    Record entries = Record::object();
    for (const SqlRow& row :
         conn.execute("SELECT channel_id, subscription_id, title, thumbnail_url FROM channel_subscriptions")
             .rows) {
      const auto channel = sql_text(row.at(0));
      const auto subscription = sql_text(row.at(1));
      // SQLite allows NULL in a TEXT primary key, and NOT NULL still allows empty text, so neither
      // id can be taken for granted from the table definition.
      if (!channel || channel->empty() || !subscription || subscription->empty()) continue;
      entries[*channel] = channel_subscription_row_to_item(row);
    }
    auto read_key = [&](std::string_view key) {
      const SqlResult rows = conn.execute("SELECT value FROM app_metadata WHERE key = ?", {std::string(key)});
      // A missing key and a stored NULL both give nullopt.
      return rows.rows.empty() ? std::nullopt : sql_text(rows.rows.front().at(0));
    };
    const auto synced_at = read_key(SYNC_KEY);
    const auto version = read_key(SNAPSHOT_VERSION_KEY);
    Record snapshot = Record::object();
    snapshot["subscriptions"] = std::move(entries);
    // The time is passed on only when the stored version equals the one this code writes. With a
    // time but a missing or different version, synced_at is an empty string while the rows are
    // still returned.
    snapshot["synced_at"] =
        synced_at && version == std::string(SNAPSHOT_VERSION) ? *synced_at : std::string();
    return snapshot;
  });
}

}  // namespace vt::persistence
