// SPDX-License-Identifier: MIT
#include "utils/uncaught_exception_hooks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/errors.h"
#include "utils/error_log_test_env.h"

using namespace std::chrono_literals;
using vt::ErrorLogger;
using vt::test::read_file;

namespace {

// Checks the two ways an exception can escape a thread: from one started with vt::spawn, where the
// process lives on and a callback is told, and from a plain std::thread, where the process aborts.
// In both cases the log must hold the record under the name of the thread that threw.
class UncaughtExceptions : public vt::test::ErrorLogTest {};

TEST_F(UncaughtExceptions, AnExceptionEscapingASpawnedThreadIsLoggedThenNotified) {
  std::mutex mutex;
  std::condition_variable cv;
  std::string notified;
  std::string notified_on;
  // Runs on the failing thread and holds references to the locals above, so the test waits for it
  // before they go away.
  vt::install_uncaught_exception_hooks([&](const std::exception_ptr& error) {
    std::lock_guard lock(mutex);
    notified = vt::describe_exception(error);
    notified_on = vt::current_thread_name();
    // The record is on disk before the user is told.
    EXPECT_NE(read_file(primary()).find("no route to host"), std::string::npos);
    cv.notify_all();
  });
  auto thread =
      vt::spawn("CommentsPageLoader", [] { throw vt::Error(vt::ErrorKind::Network, "no route to host"); });
  ASSERT_TRUE(thread->wait_for(5s));
  {
    std::unique_lock lock(mutex);
    // The predicate covers a notification sent before this wait begins.
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return !notified.empty(); }));
  }
  EXPECT_EQ(read_file(primary()),
            "2026-03-14 09:26:53,058 [ERROR] CommentsPageLoader Vellumtide: Unhandled exception:\r\n"
            "vt::Error: no route to host\r\n"
            "\r\n");
  EXPECT_EQ(notified, "vt::Error: no route to host");
  EXPECT_EQ(notified_on, "CommentsPageLoader");
}

TEST_F(UncaughtExceptions, TerminateLogsTheExceptionInFlightBeforeTheProcessEnds) {
  // The fast style forks without starting the test anew, so the child works with the fixture's
  // log.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        vt::install_uncaught_exception_hooks();
        std::thread([] {
          vt::set_current_thread_name("PlainStdThread");
          throw std::runtime_error("escaped a plain thread");
        }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "escaped a plain thread");
  EXPECT_EQ(read_file(primary()),
            "2026-03-14 09:26:53,058 [ERROR] PlainStdThread Vellumtide: Unhandled exception:\r\n"
            "std::runtime_error: escaped a plain thread\r\n"
            "\r\n");
}

}  // namespace
