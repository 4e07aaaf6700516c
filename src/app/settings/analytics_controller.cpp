// SPDX-License-Identifier: MIT
#include "app/settings/analytics_controller.h"

#include <wx/defs.h>

#include "core/translations.h"
#include "ui/dialogs/message_dialogs.h"

namespace vt::app {

AnalyticsController::AnalyticsController(std::shared_ptr<services::AnalyticsService> service,
                                         std::function<wxWindow*()> parent,
                                         std::function<void(bool)> show_in_box)
    : service_(std::move(service)), parent_(std::move(parent)), show_in_box_(std::move(show_in_box)) {}

// Runs while the box already shows the clicked value, so a refusal has to write the opposite back.
// An empty parent_ gives the question no parent window.
bool AnalyticsController::confirm_setting_change(bool enabled) {
  const int answer = ui::ask_localized_yes_no(
      parent_ ? parent_() : nullptr,
      _(enabled ? tr_key("analytics_enable_title") : tr_key("analytics_disable_title")),
      _(enabled ? tr_key("analytics_enable_message") : tr_key("analytics_disable_message")));
  // Yes goes on to set_enabled; any other answer leaves the service uncalled. For example, a click
  // to true answered with No calls show_in_box_(false) and returns false.
  if (answer == wxID_YES) return set_enabled(enabled);
  if (show_in_box_) show_in_box_(!enabled);
  return !enabled;
}

bool AnalyticsController::set_enabled(bool enabled) {
  (void)service_->set_enabled(enabled);
  if (show_in_box_) show_in_box_(enabled);
  return enabled;
}

}  // namespace vt::app
