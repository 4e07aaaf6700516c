// SPDX-License-Identifier: MIT
// What a port holds while its subsystem is not built: a stand-in named for the subsystem, which
// says "not available yet" when the user asks it for something, does nothing else and never
// reports a success. Every subsystem is built, and start-up (app/wiring/application.cpp) wires
// a real object behind each port; the wiring test (tests/app/wiring/application_wiring_test.cpp)
// fails on any port of the program that holds a stand-in. One is left: the usage-statistics
// stand-in that a window built by a test gets without a statistics service.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/settings/settings_ports.h"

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
