// SPDX-License-Identifier: MIT
// The subscription controller as the main window holds it: its port alone, so that the window's
// record of services does not pull in the controller (subscription_controller.h).
#pragma once

#include "base/json.h"

class wxMenu;

namespace vt::app {

/// The subscription controller: the background refresh of the account's channel
/// subscriptions, and the subscribe or unsubscribe entry of a media item's menu.
class SubscriptionPort {
 public:
  virtual ~SubscriptionPort() = default;
  /// `force`: refresh even when a complete list is already held.
  virtual void sync_channel_subscriptions_async(bool force) = 0;
  /// Adds the entry for the item's channel to `menu` (nothing when there is none to offer).
  virtual void append_channel_subscription_menu_item(wxMenu* menu, const Record& item) = 0;
};

}  // namespace vt::app
