// SPDX-License-Identifier: MIT
// The user-interface side of the signed-in account: turns the auth manager's sign-in,
// sign-out and start-up preparation into what the user hears and sees, and resets the views
// that showed account data. Every method runs on the GUI thread.
#pragma once

#include <memory>
#include <string>

#include "app/settings/account_window.h"
#include "services/sign_in/youtube_auth.h"

namespace vt::app {

class AccountController : public std::enable_shared_from_this<AccountController> {
 public:
  /// `frame` owns the controller and outlives it.
  explicit AccountController(AccountWindow& frame) : frame_(frame) {}

  /// The auth manager's status callback: shows a message in the login field, unless the
  /// controller or its window is gone by the time the message arrives.
  [[nodiscard]] services::TextCallback status_update_callback();

  void update_auth_status(const std::string& message);
  /// Starts the auth manager's start-up preparation (the main window's timer calls it).
  void prepare_after_startup();
  void on_startup_prepared(bool success);
  void login();
  /// Says how the sign-in ended: with the account's channel name, or with why it stopped when
  /// no usable OAuth client was to be had.
  void on_login_finished(bool success);
  /// The auth manager ended a sign-in the account refused for good (and said so).
  void on_sign_in_withdrawn();
  void logout();
  void clear_search_cache();
  void update_login_ui();

 private:
  void repair_favorite_channels();
  [[nodiscard]] std::string login_success_text();
  [[nodiscard]] std::string login_failed_text();

  AccountWindow& frame_;
};

}  // namespace vt::app
