// SPDX-License-Identifier: MIT
// The self-restart starts the running image again, from anywhere, handing on no descriptor.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process_runner.h"
#include "platform/self_restart.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;

TEST(SelfRestart, TheRestartedImageRunsAndInheritsNoDescriptor) {
  vt::test::TempDir dir("vt-restart");
  const auto marker = dir.path() / "restarted";
  vt::test::ScopedEnv marker_env("VT_RESTART_MARKER", marker.string());
  // Cleared so that the probe begins as the first run; an inherited "restarted" would make it list
  // its descriptors at once and never restart.
  vt::test::ScopedEnv stage_env("VT_RESTART_STAGE", std::nullopt);
  const auto result = vt::platform::run_process({VT_RESTART_PROBE}, 20s);
  ASSERT_TRUE(result.started) << result.start_error;
  // The first run's status tells how far it got: 2 without a marker name, 3 or 4 when its setup
  // failed, 1 when the restart was refused.
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  // The first run may end before the restarted one has written, so the marker is polled for. It
  // appears by a rename of the finished text, so once it exists it is complete.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(std::filesystem::exists(marker));
  // Standard input, output and error only.
  EXPECT_EQ(vt::test::read_file(marker), "0\n1\n2\n");
}

TEST(SelfRestart, ARelativeOrMissingImageStartsNothing) {
  EXPECT_FALSE(vt::platform::spawn_image("vellumtide").started);
  const auto outcome = vt::platform::spawn_image("/nonexistent/vellumtide");
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.error.find("/nonexistent/vellumtide"), std::string::npos);
}

TEST(SelfRestart, TheRunningImageIsThisProgram) {
  const auto image = vt::platform::running_image();
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->is_absolute());
  // Tied to the test executable's file name: renaming that program means changing this too.
  EXPECT_EQ(image->filename(), "vt_startup_tests");
}

}  // namespace
