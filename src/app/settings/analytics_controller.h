// SPDX-License-Identifier: MIT
// The usage-statistics consent behind the Settings page's privacy box: the user's click has
// already changed the box; the question in the program's language confirms it, Yes hands the
// value to the service, anything else puts the box back.
#pragma once

#include <functional>
#include <memory>

#include "app/settings/settings_ports.h"
#include "services/program/analytics.h"

class wxWindow;

namespace vt::app {

class AnalyticsController final : public UsageStatisticsPort {
 public:
  /// `parent` gives the question's parent; `show_in_box`, when given, sets a box that shows the
  /// consent (from code: no change event). The Settings page sets its own from the return value.
  AnalyticsController(std::shared_ptr<services::AnalyticsService> service, std::function<wxWindow*()> parent,
                      std::function<void(bool)> show_in_box);

  /// Asks about `enabled`; on Yes applies it and returns it, otherwise puts the box back and
  /// returns the opposite: the consent in force afterwards. GUI thread.
  bool confirm_setting_change(bool enabled) override;
  /// Hands `enabled` to the service and shows it in the box.
  bool set_enabled(bool enabled);

 private:
  std::shared_ptr<services::AnalyticsService> service_;
  std::function<wxWindow*()> parent_;
  std::function<void(bool)> show_in_box_;
};

}  // namespace vt::app
