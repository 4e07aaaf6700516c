// SPDX-License-Identifier: MIT
// The library's test switches (prism_testing.h), reached through the loaded library.
#pragma once

#include <string>
#include <vector>

#include "prism/native/prism_testing.h"

namespace vt::test {

struct PrismTesting {
  decltype(&::prism_testing_enable) enable;
  decltype(&::prism_testing_force_orca) force_orca;
  decltype(&::prism_testing_reset) reset;
  decltype(&::prism_testing_fail) fail;
  decltype(&::prism_testing_set_supported) set_supported;
  decltype(&::prism_testing_set_features) set_features;
  decltype(&::prism_testing_set_audio) set_audio;
  decltype(&::prism_testing_call_count) call_count;
  decltype(&::prism_testing_call_at) call_at;
  decltype(&::prism_testing_log) log;

  /// The record of calls on the test backend so far.
  [[nodiscard]] std::vector<std::string> calls() const;
};

/// The switches of the loaded library (resolved once; a missing one fails the test program).
const PrismTesting& prism_testing();

/// Switches the test backend on and resets it for the life of the object; Orca goes back to
/// detection afterwards.
class ScopedPrismTesting {
 public:
  ScopedPrismTesting();
  ~ScopedPrismTesting();
  ScopedPrismTesting(const ScopedPrismTesting&) = delete;
  ScopedPrismTesting& operator=(const ScopedPrismTesting&) = delete;
  const PrismTesting* operator->() const { return &prism_testing(); }
};

}  // namespace vt::test
