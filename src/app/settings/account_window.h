// SPDX-License-Identifier: MIT
// What the account controller asks of the main window: speech, the status bar's login field,
// the Settings page's login buttons, the searcher's service and cache, the subscription cache
// and sync, and the pages that show account data. The main window implements it; tests give a
// fake. A part the window does not have (yet) makes the call do nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "services/sign_in/youtube_auth.h"

namespace vt::app {

class AccountWindow {
 public:
  virtual ~AccountWindow() = default;

  /// False while the window closes or once it is gone.
  [[nodiscard]] virtual bool is_alive() const = 0;
  /// The window's auth manager; none before it exists.
  [[nodiscard]] virtual services::YouTubeAuthManager* auth_manager() = 0;
  /// Speaks `text`, interrupting what is being spoken.
  virtual void speak(const std::string& text) = 0;

  /// The text of the status bar's login field.
  virtual void set_auth_status_message(const std::string& text) = 0;
  /// Redraws the status bar from the current state; `first_field` takes the place of the first
  /// field's text.
  virtual void update_status_bar(const std::optional<std::string>& first_field = std::nullopt) = 0;
  /// The Settings page's buttons: login enabled exactly when signed out, logout when signed in.
  virtual void update_login_buttons(bool logged_in) = 0;
  /// Gives the searcher the service its searches use (none: no sign-in).
  virtual void set_searcher_service(services::ServicePtr service) = 0;
  virtual void clear_search_cache() = 0;
  /// The title of the list view the status bar names.
  virtual void set_current_display_title(const std::string& title) = 0;

  virtual void sync_channel_subscriptions_async(bool force) = 0;
  /// Empties the in-memory subscription caches; `clear_storage` also replaces the stored
  /// snapshot by an empty, incomplete one.
  virtual void reset_channel_subscription_cache(bool clear_storage) = 0;

  /// The items of the Favorites page's list in its order; none without the page or its list.
  [[nodiscard]] virtual std::optional<std::vector<Record>> favorites_media_items() = 0;
  [[nodiscard]] virtual bool has_favorite_controller() const = 0;
  /// Hands `items` to the favourite controller's channel-id repair.
  virtual void repair_missing_channel_ids(const std::vector<Record>& items) = 0;

  /// Empties the search page's shared media list.
  virtual void clear_search_list() = 0;
  /// Reloads the Favorites and the History page from the local database.
  virtual void reload_favorites_page() = 0;
  virtual void reload_history_page() = 0;
};

}  // namespace vt::app
