// SPDX-License-Identifier: MIT
// The stand-ins of the subsystems the main window reaches but that are not built yet, one class
// each, named for what it waits for. A stand-in says "not available yet" when the user asks it
// for something, does nothing else and never reports a success. Building a subsystem means
// wiring its real object at start-up (app/wiring/application.cpp) and deleting its stand-in here;
// the wiring test (tests/app/wiring/application_wiring_test.cpp) lists which ports are still
// stand-ins.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/settings_ports.h"
#include "app/wiring/lifecycle_services.h"
#include "app/wiring/main_ports.h"
#include "app/wiring/main_services.h"

namespace vt::app {

/// What every stand-in is besides its port: the subsystem it waits for, so that a check of the
/// program's wiring tells it from the real object.
class StandIn {
 public:
  using Speak = std::function<void(const std::string&)>;
  StandIn(std::string_view subsystem, Speak speak) : subsystem_(subsystem), speak_(std::move(speak)) {}
  virtual ~StandIn() = default;
  [[nodiscard]] std::string_view subsystem() const { return subsystem_; }

 protected:
  /// Says "feature_not_available": the user asked for work this subsystem will do.
  void not_available() const;

 private:
  std::string_view subsystem_;
  Speak speak_;
};

/// Usage statistics: nothing is sent, so there is nothing to confirm. The choice is stored as
/// made, and the service takes it from the store when it starts.
class UsageStatisticsStandIn final : public UsageStatisticsPort, public StandIn {
 public:
  explicit UsageStatisticsStandIn(std::shared_ptr<SettingsPort> settings)
      : StandIn("usage statistics", Speak()), settings_(std::move(settings)) {}
  bool confirm_setting_change(bool enabled) override;

 private:
  std::shared_ptr<SettingsPort> settings_;
};

}  // namespace vt::app
