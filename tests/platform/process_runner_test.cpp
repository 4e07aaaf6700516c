// SPDX-License-Identifier: MIT
// Child processes run from an argument vector: output and status come back, arguments reach
// the child literally (no shell), a time limit ends a child that hangs.
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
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

namespace {

using namespace std::chrono_literals;
using vt::platform::ChildProcess;

std::vector<std::string> read_all(ChildProcess& child) {
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    const auto read = child.read_line(line, 10s);
    if (read == ChildProcess::Read::end) return lines;
    if (read == ChildProcess::Read::line) lines.push_back(line);
  }
}

bool reaped(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ChildProcess, LinesEndAtEveryKindOfBreakAndBothStreamsArriveInOrder) {
  const auto child = ChildProcess::start(
      {"sh", "-c",
       "printf 'one\\r\\ntwo\\rthree\\n'; printf 'err\\n' >&2; printf 'bad \\377 byte\\nlast'; exit 4"});
  EXPECT_EQ(read_all(*child),
            (std::vector<std::string>{"one", "two", "three", "err", "bad \xef\xbf\xbd byte", "last"}));
  EXPECT_EQ(child->wait(), 4);
  EXPECT_TRUE(reaped(child->pid()));
  EXPECT_EQ(child->poll(), 4) << "the status stays known once reaped";
}

TEST(ChildProcess, ALineSplitAcrossReadsAndAVeryLongLine) {
  // The CR of a CR LF comes in one write, the LF in the next.
  const auto child = ChildProcess::start(
      {"sh", "-c", "printf 'a\\r'; sleep 0.2; printf '\\nb\\n'; head -c 2100000 /dev/zero | tr '\\0' x"});
  const auto lines = read_all(*child);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2].size(), ChildProcess::MAX_LINE);
  EXPECT_EQ(lines[3].size(), ChildProcess::MAX_LINE);
  EXPECT_EQ(lines[4].size(), 2100000 - 2 * ChildProcess::MAX_LINE);
}

TEST(ChildProcess, StartsInItsFolderAndReportsAMissingProgram) {
  vt::test::TempDir dir;
  const auto child = ChildProcess::start({"pwd"}, {dir.path()});
  EXPECT_EQ(read_all(*child), (std::vector<std::string>{dir.path().string()}));
  EXPECT_EQ(child->wait(), 0);
  EXPECT_THROW((void)ChildProcess::start({"/nonexistent/tool"}), std::system_error);
  EXPECT_THROW((void)ChildProcess::start({}), std::system_error);
}

TEST(ChildProcess, SignalsReachWhatTheChildStartedAndItIsReapedOnce) {
  const auto child = ChildProcess::start({"sh", "-c", "sleep 30 & echo started; wait"});
  std::string line;
  ASSERT_EQ(child->read_line(line, 10s), ChildProcess::Read::line);
  EXPECT_EQ(child->read_line(line, 50ms), ChildProcess::Read::timeout);
  EXPECT_FALSE(child->wait_for(50ms));
  child->terminate();
  ASSERT_TRUE(child->wait_for(10s));
  EXPECT_EQ(*child->poll(), -SIGTERM);
  // Its sleeping helper went with it: nothing holds the output open any more.
  EXPECT_EQ(child->read_line(line, 10s), ChildProcess::Read::end);
  child->terminate();  // after the reaping, no signal goes anywhere
  child->kill();
}

TEST(ChildProcess, TheReadingEndsWithTheChildEvenWhenAnEscapedHelperHoldsTheOutput) {
  // setsid takes the helper out of the child's group, and it keeps the output pipe open.
  const auto child = ChildProcess::start({"sh", "-c", "setsid sleep 3 & echo done"});
  EXPECT_EQ(read_all(*child), (std::vector<std::string>{"done"}));
  EXPECT_EQ(child->wait(), 0);
}

TEST(ChildProcess, ADroppedHandleLeavesNoChildRunningAndNoZombie) {
  pid_t pid = 0;
  {
    const auto child = ChildProcess::start({"sleep", "30"});
    pid = child->pid();
  }
  EXPECT_TRUE(reaped(pid));
}

}  // namespace
