// SPDX-License-Identifier: MIT
// Child processes run from an argument vector: output and status come back, arguments reach
// the child literally (no shell), a time limit ends a child that hangs.
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "support/temp_env.h"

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

TEST(ProcessRunner, TheTimeLimitEndsAHangingChild) {
  const auto hung = run_process({"sleep", "30"}, std::chrono::milliseconds(200));
  EXPECT_TRUE(hung.started);
  EXPECT_TRUE(hung.timed_out);
  EXPECT_EQ(hung.exit_code, -1);
  EXPECT_EQ(hung.signal, SIGTERM) << "a child that ends on the polite signal is not killed";
}

TEST(ProcessRunner, RunsInTheGivenFolderAndRefusesOneItCannotEnter) {
  vt::test::TempDir dir;
  const auto here = run_process({"pwd"}, std::chrono::seconds(10), 1024, dir.path());
  ASSERT_TRUE(here.started) << here.start_error;
  EXPECT_EQ(here.output, std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_FALSE(run_process({"pwd"}, std::chrono::seconds(10), 1024, dir.path() / "missing").started);
}

TEST(ProcessRunner, TheTimeLimitAlsoEndsWhatTheChildStarted) {
  vt::test::TempDir dir;
  const auto pid_file = dir.path() / "grandchild.pid";
  // The shell starts a sleeper that inherits its output and would hold the pipe open.
  const auto hung = run_process({"sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", pid_file.string()},
                                std::chrono::milliseconds(300));
  EXPECT_TRUE(hung.timed_out);
  const int grandchild = std::stoi(vt::test::read_file(pid_file));
  // The grandchild was this test's process's grandchild: once ended, nothing reaps it but init,
  // so "gone" is either no such process or a zombie.
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    const std::string stat = vt::test::read_file("/proc/" + std::to_string(grandchild) + "/stat");
    ended = stat.empty() || stat.find(") Z") != std::string::npos;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended) << "the sleeper outlived the time limit";
}

}  // namespace
