// SPDX-License-Identifier: MIT
// Channel subscriptions from any video, playlist or channel row: the context menu's Subscribe or
// Unsubscribe entry (from what the main window's subscription cache knows of the row), the
// toggle behind it, the background lookup of a row's channel, and the snapshot sync. The GUI
// thread checks the row and the sign-in; workers wait for the service, find the channel (over
// the network when the row does not name it) and make the one request; the outcome is spoken,
// shown in the status bar and kept in the cache, the stored snapshot and the Library page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/library/channel_subscription_cache.h"
#include "app/library/channel_subscription_sync.h"
#include "app/library/subscription_port.h"
#include "base/json.h"

class wxMenu;
class wxMenuItem;

namespace vt {
class Dispatcher;
}
namespace vt::services {
class ApiService;
class YoutubeSearcher;
class YouTubeAuthManager;
}  // namespace vt::services

namespace vt::app {

/// A direct details lookup of one entry (reference, type hint); none when nothing was found.
/// Blocks on the network.
using ItemDetailsLookup =
    std::function<std::optional<Record>(const std::string& reference, const std::string& type)>;

/// The channel that published or is an item, found through the item's details:
/// {"id", "title", "type": "channel"}, or none (no reference, no details, no valid channel id).
[[nodiscard]] std::optional<Record> resolve_item_channel_from_details(const ItemDetailsLookup& lookup,
                                                                      const Record& item);
/// The channel behind an item: from its own fields when they name a valid channel id
/// ({"id", "title", "subscription_id"}), else from its details.
[[nodiscard]] std::optional<Record> resolve_channel(const ItemDetailsLookup& lookup, const Record& item);

/// The main window as the subscription controller sees it.
class SubscriptionWindow {
 public:
  virtual ~SubscriptionWindow() = default;
  [[nodiscard]] virtual bool is_alive() const = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_status(const std::string& text) = 0;
  /// The window's cache; none before the window exists.
  [[nodiscard]] virtual ChannelSubscriptionCache* subscription_cache() = 0;
  /// The Library page's Subscriptions section is out of date: reload it.
  virtual void reload_library_subscriptions() = 0;
};

/// The Data API side.
class SubscriptionRequests {
 public:
  using Service = std::shared_ptr<const services::ApiService>;
  virtual ~SubscriptionRequests() = default;
  /// A sign-in exists that a worker can wait for. GUI thread, never waits.
  [[nodiscard]] virtual bool signed_in() = 0;
  /// The signed-in service, waiting for a refresh under way; none when signed out. Worker.
  [[nodiscard]] virtual Service service() = 0;
  [[nodiscard]] virtual Record list(const Service& service) = 0;
  [[nodiscard]] virtual Record subscribe(const Service& service, const std::string& channel_id) = 0;
  [[nodiscard]] virtual Record unsubscribe(const Service& service, const std::string& subscription_id) = 0;
  [[nodiscard]] virtual std::optional<Record> item_details(const std::string& reference,
                                                           const std::string& type) = 0;
};

/// The account's requests: the auth manager's service and the library services, the details
/// through the searcher.
class ApiSubscriptionRequests final : public SubscriptionRequests {
 public:
  ApiSubscriptionRequests(std::shared_ptr<services::YouTubeAuthManager> auth,
                          std::shared_ptr<services::YoutubeSearcher> searcher);
  bool signed_in() override;
  Service service() override;
  Record list(const Service& service) override;
  Record subscribe(const Service& service, const std::string& channel_id) override;
  Record unsubscribe(const Service& service, const std::string& subscription_id) override;
  std::optional<Record> item_details(const std::string& reference, const std::string& type) override;

 private:
  std::shared_ptr<services::YouTubeAuthManager> auth_;
  std::shared_ptr<services::YoutubeSearcher> searcher_;
};

class SubscriptionController final : public SubscriptionPort,
                                     public std::enable_shared_from_this<SubscriptionController> {
 public:
  SubscriptionController(std::shared_ptr<SubscriptionRequests> requests,
                         std::shared_ptr<Dispatcher> dispatcher);

  /// The window whose cache this controller keeps; until then nothing is offered or synced.
  void attach(std::shared_ptr<SubscriptionWindow> window);

  void sync_channel_subscriptions_async(bool force) override;
  /// Appends "Unsubscribe"/"Subscribe" for a row whose state is known; for an unknown row a
  /// disabled "loading" entry, and the channel lookup and the sync start in the background.
  void append_channel_subscription_menu_item(wxMenu* menu, const Record& item) override;

  /// The entry's command: toggles, bringing the snapshot up to date first when the row's state
  /// is unknown and the list is not complete.
  void handle_menu(const Record& item);
  void run_after_snapshot(const Record& item);
  void toggle(const Record& item);
  /// Starts the background lookup of a row's channel; false when none started.
  bool resolve_item_channel_async(const Record& item);

 private:
  [[nodiscard]] ChannelSubscriptionCache* cache() const;
  [[nodiscard]] ItemDetailsLookup lookup() const;
  void say(const std::string& text, bool show);
  /// The cleaned copy of a video, playlist or channel row; otherwise says why not and gives none.
  [[nodiscard]] std::optional<Record> subscribable_copy(const Record& item_data);
  /// Says "working" when signed in; otherwise asks for a sign-in and gives false.
  [[nodiscard]] bool begin_working();
  void on_toggle_channel_found(const Record& item, std::optional<Record> channel,
                               const SubscriptionRequests::Service& service);
  void on_toggle_finished(const Record& result, const std::optional<Record>& channel,
                          const std::string& action);
  /// A toggle whose thread could not start ends as a failed one, which says so.
  void toggle_not_started(const std::string& reason, const std::optional<Record>& channel,
                          const std::string& action);
  void on_item_channel_resolved(const Record& source_item, const std::string& key,
                                const std::optional<Record>& channel);

  std::shared_ptr<SubscriptionRequests> requests_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::shared_ptr<ChannelSubscriptionSync> sync_;
  std::shared_ptr<SubscriptionWindow> window_;
};

}  // namespace vt::app
