// SPDX-License-Identifier: MIT
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

using vt::platform::run_process;

namespace {

TEST(ProcessRunner, PassesArgumentsAsTheyAreAndCapturesOutput) {
  const auto result = run_process({"/bin/echo", "a b; echo injected", "$HOME"}, std::chrono::seconds(10));
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "a b; echo injected $HOME\n");

  const auto failing = run_process({"/bin/sh", "-c", "echo oops >&2; exit 3"}, std::chrono::seconds(10));
  EXPECT_EQ(failing.exit_code, 3);
  EXPECT_EQ(failing.errors, "oops\n");
}

TEST(ProcessRunner, KillsAChildThatOverrunsItsLimit) {
  const auto result = run_process({"/bin/sleep", "30"}, std::chrono::milliseconds(200));
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.signal, SIGKILL);
}

TEST(ProcessRunner, ReportsAProgramThatCannotRun) {
  EXPECT_FALSE(run_process({"/nonexistent/tool"}, std::chrono::seconds(5)).started);
  EXPECT_FALSE(run_process({}, std::chrono::seconds(5)).started);
}

}  // namespace
