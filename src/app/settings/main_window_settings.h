// SPDX-License-Identifier: MIT
// The main window as the settings controller and the Settings page see it: two thin adapters
// over MainFrame's public operations, and the one call that builds the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_ports.h"

class wxWindow;

namespace vt::app {

class MainFrame;

/// The settings controller's view of the main window (its speech, status bar, the Settings
/// page's controls and the recovery snapshot).
class MainWindowSettings final : public SettingsHost {
 public:
  explicit MainWindowSettings(MainFrame& frame) : frame_(frame) {}
  void speak(const std::string& text) override;
  void update_status_bar(const std::string& text) override;
  [[nodiscard]] std::optional<int> results_spin_value() const override;
  [[nodiscard]] std::optional<std::vector<std::string>> browser_specs() const override;
  void clear_playback_recovery_state() override;

 private:
  MainFrame& frame_;
};

/// Builds the Settings page for `frame` in `notebook`.
[[nodiscard]] wxWindow* make_settings_page(wxWindow* notebook, MainFrame& frame);

}  // namespace vt::app
