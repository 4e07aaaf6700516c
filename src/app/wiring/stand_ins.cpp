// SPDX-License-Identifier: MIT
#include "app/wiring/stand_ins.h"

#include "core/translations.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"

namespace vt::app {

void StandIn::not_available() const {
  if (speak_) speak_(_("feature_not_available"));
}

bool UsageStatisticsStandIn::confirm_setting_change(bool enabled) {
  (void)settings::write_bool(settings_->app_config(), settings::Setting::ShareUsageStatistics, enabled);
  (void)settings_->app_config().Flush();
  // The caller gets its own choice back, whatever the write and flush returned.
  return enabled;
}

}  // namespace vt::app
