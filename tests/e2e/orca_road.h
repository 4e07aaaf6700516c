// SPDX-License-Identifier: MIT
// The walks of the real program with Debian's Orca listening: the loopback road of main_road.h,
// a desktop of its own, a private speech-dispatcher and Orca started on them. A program a test
// starts on `desktop_` is heard through `orca_`.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/main_road.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/test_desktop.h"

namespace vt::test {

class OrcaRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(desktop_.ok()) << desktop_.error();
    orca_ = std::make_unique<OrcaSession>(desktop_, speech_, orca_language_);
    ASSERT_TRUE(orca_->ok()) << orca_->error();
  }

  /// The language Orca speaks its own words in, set before SetUp; empty: the inherited one.
  std::string orca_language_;
  MainRoad road_;
  TestDesktop desktop_;
  SpeechdSandbox speech_;
  std::unique_ptr<OrcaSession> orca_;
};

}  // namespace vt::test
