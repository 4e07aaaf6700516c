// SPDX-License-Identifier: MIT
// The Settings page's jobs that reach beyond the page: filling its controls again from the
// stored and current values, setting the sign-in buttons (and the sign-in client line) by the
// account state, and clearing all stored user data after asking. It keeps no copy of any
// setting: every call reads afresh. GUI thread only.
#pragma once

class wxCommandEvent;

namespace vt::ui {

class SettingsPageHost;
class SettingsPanel;

class SettingsPanelController {
 public:
  /// Keeps both; neither is owned.
  SettingsPanelController(SettingsPanel& panel, SettingsPageHost& frame) : panel_(panel), frame_(frame) {}

  /// Sets the page's controls again, without firing their change events, in a fixed order; a
  /// control the page does not have is passed over. Ends with `update_login_buttons`. Writes
  /// nothing and leaves the Downloads section alone.
  void refresh_values();
  /// Sign-in enabled exactly when no account is signed in, sign-out exactly when one is; each
  /// button on its own. Also says again which OAuth client sign-in uses.
  void update_login_buttons();
  /// Asks (Yes/No, Escape is No); on Yes clears the stored user data and reports the outcome
  /// by speech (and the status bar and the History and Favorites pages on success). The event,
  /// when given, is then passed on.
  void clear_all_app_data(wxCommandEvent* event = nullptr);
  /// Selects the stored language when it is listed, else the language in use when that is;
  /// otherwise the selection stays.
  void refresh_language_choice();

 private:
  void refresh_browser_choice();

  SettingsPanel& panel_;
  SettingsPageHost& frame_;
};

}  // namespace vt::ui
