// SPDX-License-Identifier: MIT
#include "app/settings/account_controller.h"

#include "core/translations.h"
#include "ui/settings/sections.h"

namespace vt::app {

services::TextCallback AccountController::status_update_callback() {
  std::weak_ptr<AccountController> weak = weak_from_this();
  return [weak](const std::string& message) {
    const auto controller = weak.lock();
    if (controller && controller->frame_.is_alive()) controller->update_auth_status(message);
  };
}

void AccountController::update_auth_status(const std::string& message) {
  frame_.set_auth_status_message(message);
  frame_.update_status_bar();
}

void AccountController::prepare_after_startup() {
  services::YouTubeAuthManager* manager = frame_.auth_manager();
  if (!frame_.is_alive() || manager == nullptr) return;
  manager->prepare_authenticated_service_async(
      services::AuthCallback::weak(shared_from_this(), &AccountController::on_startup_prepared));
}

void AccountController::on_startup_prepared(bool success) {
  if (!frame_.is_alive()) return;
  // A preparation that failed with the sign-in still held (no network, the service down) says
  // so without calling anyone signed out; the sync and the repair start nothing without a
  // service, and the next request that needs the account tries again.
  services::YouTubeAuthManager* manager = frame_.auth_manager();
  update_login_ui();
  if (!success && manager != nullptr && manager->has_sign_in() && !manager->is_logged_in()) {
    const std::string text = vt::_("auth_start_unreachable");
    frame_.speak(text);
    frame_.update_status_bar(text);
  }
  frame_.sync_channel_subscriptions_async(true);
  repair_favorite_channels();
}

void AccountController::login() {
  frame_.speak(vt::_("login_starting"));
  if (services::YouTubeAuthManager* manager = frame_.auth_manager()) {
    manager->login(services::AuthCallback::weak(shared_from_this(), &AccountController::on_login_finished));
  }
}

void AccountController::on_login_finished(bool success) {
  if (!frame_.is_alive()) return;
  frame_.speak(success ? login_success_text() : login_failed_text());
  update_login_ui();
  if (!success) return;
  frame_.reset_channel_subscription_cache(false);
  frame_.sync_channel_subscriptions_async(true);
  repair_favorite_channels();
}

void AccountController::repair_favorite_channels() {
  if (!frame_.has_favorite_controller()) return;
  if (const auto items = frame_.favorites_media_items()) frame_.repair_missing_channel_ids(*items);
}

void AccountController::logout() {
  if (services::YouTubeAuthManager* manager = frame_.auth_manager()) manager->logout();
  frame_.reset_channel_subscription_cache(true);
  update_login_ui();
  frame_.clear_search_list();
  frame_.reload_favorites_page();
  frame_.reload_history_page();
  frame_.set_current_display_title(vt::_("search_results_label"));
  frame_.update_status_bar(vt::_("logout_complete"));
}

void AccountController::clear_search_cache() {
  frame_.clear_search_cache();
  const std::string text = vt::_("search_cache_cleared");
  frame_.speak(text);
  frame_.update_status_bar(text);
}

void AccountController::on_sign_in_withdrawn() {
  if (!frame_.is_alive()) return;
  // The auth manager has said why; the buttons, the status bar and the searcher follow.
  update_login_ui();
}

std::string AccountController::login_success_text() {
  services::YouTubeAuthManager* manager = frame_.auth_manager();
  const std::optional<std::string> name = manager != nullptr ? manager->account_name() : std::nullopt;
  return name ? vt::_("login_success_as", {{"channel", *name}}) : vt::_("login_success");
}

std::string AccountController::login_failed_text() {
  services::YouTubeAuthManager* manager = frame_.auth_manager();
  if (manager == nullptr) return vt::_("login_failed");
  // Without a usable OAuth client the sign-in stops before the browser: say what the Settings
  // page's Sign-in client line says, which tells what to do.
  const services::ClientConfigStatus client = manager->client_config_status();
  if (client.usable) return vt::_("login_failed");
  return vt::_("login_failed_with_reason", {{"reason", ui::sign_in_client_text(client)}});
}

void AccountController::update_login_ui() {
  services::YouTubeAuthManager* manager = frame_.auth_manager();
  // What is held decides, not the access token's clock: a kept sign-in whose token has run out
  // (an hour without a request) or could not be renewed yet (no network) is still signed in.
  const bool logged_in = manager != nullptr && manager->has_sign_in();
  frame_.update_login_buttons(logged_in);
  const std::optional<std::string> name = logged_in ? manager->account_name() : std::nullopt;
  frame_.set_auth_status_message(!logged_in ? vt::_("status_not_logged_in")
                                 : name     ? vt::_("status_logged_in_as", {{"channel", *name}})
                                            : vt::_("status_logged_in"));
  frame_.set_searcher_service(manager != nullptr ? manager->youtube_service() : nullptr);
  frame_.update_status_bar();
}

}  // namespace vt::app
