// SPDX-License-Identifier: MIT
// Child processes run from an argument vector: output and status come back, arguments reach
// the child literally (no shell), a time limit ends a child that hangs.
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

using vt::platform::run_process;

TEST(ProcessRunner, OutputStatusAndLiteralArguments) {
  const auto echo = run_process({"printf", "%s|%s", "$(id)", "a b;c"}, std::chrono::seconds(10));
  ASSERT_TRUE(echo.started) << echo.start_error;
  EXPECT_EQ(echo.exit_code, 0);
  EXPECT_EQ(echo.output, "$(id)|a b;c") << "no shell expands or splits the arguments";

  const auto failing = run_process({"sh", "-c", "echo oops >&2; exit 3"}, std::chrono::seconds(10));
  EXPECT_EQ(failing.exit_code, 3);
  EXPECT_EQ(failing.errors, "oops\n");
  EXPECT_FALSE(failing.timed_out);
}

TEST(ProcessRunner, AMissingProgramIsNotStarted) {
  const auto missing = run_process({"/nonexistent/tool"}, std::chrono::seconds(10));
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.start_error.empty());
  EXPECT_FALSE(run_process({}, std::chrono::seconds(1)).started);
}

TEST(ProcessRunner, TheChildRunsInTheWorkingFolderItIsGiven) {
  char made[] = "/tmp/vt-process-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  vt::platform::ProcessOptions options;
  options.working_directory = made;
  const auto inside = run_process({"pwd"}, std::chrono::seconds(10), options);
  EXPECT_EQ(inside.output, std::string(made) + "\n");
  ::rmdir(made);
  const auto gone = run_process({"pwd"}, std::chrono::seconds(10), options);
  EXPECT_FALSE(gone.started) << "a folder that cannot be entered never becomes the program's own";
}

TEST(ProcessRunner, TheTimeLimitEndsAHangingChild) {
  const auto hung = run_process({"sleep", "30"}, std::chrono::milliseconds(200));
  EXPECT_TRUE(hung.started);
  EXPECT_TRUE(hung.timed_out);
  EXPECT_EQ(hung.exit_code, -1);
  EXPECT_EQ(hung.signal, SIGTERM) << "a child that ends on the polite signal is not killed";
}

}  // namespace
