// SPDX-License-Identifier: MIT
#include "base/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "base/errors.h"
#include "support/refused_threads.h"

using namespace std::chrono_literals;

// Checks thread names, spawned threads, the handler for escaping exceptions and KeptThread, which
// keeps one thread for a series of jobs. The thread names, the handler and the count of running
// work are shared by the whole process, so what one test leaves behind would reach the next. The
// jobs write to locals of the test by reference. Each test therefore waits for its threads before
// it reads those locals or returns, and removes the handler it has set.
TEST(ThreadNames, MainThreadAndFullNamesOfSpawnedThreads) {
  EXPECT_EQ(vt::current_thread_name(), "MainThread");
  EXPECT_TRUE(vt::is_main_thread());

  std::string seen;
  std::string kernel;
  bool main_there = false;
  auto t = vt::spawn("ChannelSubscriptionSnapshotSync", [&] {
    seen = vt::current_thread_name();
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    kernel = buf;
    main_there = vt::is_main_thread();
    // The list is read from inside the thread, while it is certain to be running and registered.
    const auto names = vt::registered_thread_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "ChannelSubscriptionSnapshotSync"), names.end());
  });
  ASSERT_TRUE(t->wait_for(5s));
  EXPECT_EQ(seen, "ChannelSubscriptionSnapshotSync") << "the registry keeps the full name";
  EXPECT_EQ(kernel, "ChannelSubscrip") << "the kernel keeps 15 characters";
  EXPECT_FALSE(main_there);
  EXPECT_EQ(t->name(), "ChannelSubscriptionSnapshotSync");
  EXPECT_FALSE(t->running());
}

TEST(ThreadNames, UnnamedThreadsGetAStableName) {
  std::string a, b;
  // This is a plain std::thread, which nobody has named: the first call makes up a name and the
  // second must return the same one. The thread clears its name itself, as the call acts on the
  // current thread.
  std::thread([&] {
    a = vt::current_thread_name();
    b = vt::current_thread_name();
    vt::clear_current_thread_name();
  }).join();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(a.rfind("Thread-", 0), 0u);
  EXPECT_EQ(a, b);
}

TEST(Spawn, AnEscapingExceptionReachesTheHandlerWithTheThreadName) {
  std::mutex m;
  std::string thread_name;
  std::string description;
  vt::set_uncaught_exception_handler([&](const std::string& name, std::exception_ptr e) {
    std::lock_guard lock(m);
    thread_name = name;
    description = vt::describe_exception(e);
  });
  auto t = vt::spawn("YouTubeSearch", [] { throw vt::Error(vt::ErrorKind::Network, "no route"); });
  // The strings are checked right after this wait, so the handler must have finished by the time
  // wait_for reports the thread as done.
  ASSERT_TRUE(t->wait_for(5s));
  // The handler refers to locals of this test, so it has to go before they do.
  vt::set_uncaught_exception_handler(nullptr);
  std::lock_guard lock(m);
  EXPECT_EQ(thread_name, "YouTubeSearch");
  EXPECT_EQ(description, "vt::Error: no route");
}

TEST(Spawn, NonStandardThrowsAreDescribedByType) {
  std::string description;
  vt::set_uncaught_exception_handler(
      [&](const std::string&, std::exception_ptr e) { description = vt::describe_exception(e); });
  // An int carries no message, so its type is all that can be described.
  auto t = vt::spawn("Thrower", [] { throw 7; });
  ASSERT_TRUE(t->wait_for(5s));
  vt::set_uncaught_exception_handler(nullptr);
  EXPECT_EQ(description, "int");
}

TEST(Spawn, BoundedWaitForAllThreads) {
  std::latch release(1);
  auto t = vt::spawn("Slow", [&] { release.wait(); });
  // The latch keeps the thread running, so this wait must time out. Nothing before the release may
  // return early, since the thread is waiting on a latch that lives in this frame.
  EXPECT_FALSE(vt::wait_for_spawned_threads(50ms));
  const auto running = vt::running_spawned_thread_names();
  EXPECT_NE(std::find(running.begin(), running.end(), "Slow"), running.end());
  release.count_down();
  EXPECT_TRUE(vt::wait_for_spawned_threads(5s));
  EXPECT_TRUE(vt::running_spawned_thread_names().empty());
}

// A search's worker: one thread serves job after job; a job given while it is busy runs on a
// thread of its own; each job counts as spawned work while it runs, the idle thread does not.
TEST(KeptThread, ServesJobAfterJobAndNeverHoldsOneBackBehindAnother) {
  vt::KeptThread kept("YouTubeSearch");
  std::thread::id first;
  std::string name;
  ASSERT_TRUE(kept.run([&] {
                    first = std::this_thread::get_id();
                    name = vt::current_thread_name();
                  })
                  ->wait_for(5s));
  EXPECT_EQ(name, "YouTubeSearch");
  EXPECT_TRUE(vt::wait_for_spawned_threads(5s)) << "the idle kept thread is no running work";

  std::thread::id second;
  ASSERT_TRUE(kept.run([&] { second = std::this_thread::get_id(); })->wait_for(5s));
  EXPECT_EQ(second, first) << "the kept thread served the next job";

  std::latch release(1);
  std::thread::id stalled;
  std::thread::id beside;
  // This job occupies the kept thread until the latch opens, which forces the next job onto
  // another thread.
  auto slow = kept.run([&] {
    stalled = std::this_thread::get_id();
    release.wait();
  });
  EXPECT_FALSE(vt::wait_for_spawned_threads(50ms)) << "a running job is spawned work";
  ASSERT_TRUE(kept.run([&] { beside = std::this_thread::get_id(); })->wait_for(5s))
      << "the next job did not wait for the stalled one";
  EXPECT_NE(beside, first);
  release.count_down();
  ASSERT_TRUE(slow->wait_for(5s));
  // Shows that the stalled job did hold the kept thread; otherwise a different id for the job
  // beside it would prove nothing.
  EXPECT_EQ(stalled, first);
}

TEST(KeptThread, AnEscapingExceptionIsReportedAndTheThreadServesOn) {
  std::mutex m;
  std::string description;
  vt::set_uncaught_exception_handler([&](const std::string&, std::exception_ptr e) {
    std::lock_guard lock(m);
    description = vt::describe_exception(e);
  });
  vt::KeptThread kept("YouTubeSearch");
  ASSERT_TRUE(kept.run([] { throw vt::Error(vt::ErrorKind::Network, "no route"); })->wait_for(5s));
  // The second job goes to the same KeptThread: the exception may end its own job but not the
  // serving of later ones.
  bool served = false;
  ASSERT_TRUE(kept.run([&] { served = true; })->wait_for(5s));
  vt::set_uncaught_exception_handler(nullptr);
  EXPECT_TRUE(served);
  std::lock_guard lock(m);
  EXPECT_EQ(description, "vt::Error: no route");
}

// A start that cannot get a thread: spawn throws as std::thread does and leaves nothing for
// shutdown to wait on; spawn_or_else says why on the calling thread instead and never runs the
// work; a kept thread that could not start drops its job and starts at the next one.
TEST(Spawn, AStartWithNoThreadLeftSaysWhyAndLeavesNothingRunning) {
  std::atomic<bool> ran{false};
  std::string reason;
  {
    // Thread starts are refused from here until the refusal is lifted further down in this block.
    vt::test::RefusedThreadStarts refused;
    EXPECT_THROW((void)vt::spawn("Refused", [&] { ran = true; }), std::system_error);
    EXPECT_EQ(vt::spawn_or_else(
                  "Refused", [&] { ran = true; }, [&](const std::string& why) { reason = why; }),
              nullptr);
    // With no time to wait, this is true only if nothing is counted at this moment, so a failed
    // start must already have withdrawn its entry.
    EXPECT_TRUE(vt::wait_for_spawned_threads(0ms))
        << testing::PrintToString(vt::running_spawned_thread_names());
    vt::KeptThread kept("YouTubeSearch");
    EXPECT_THROW((void)kept.run([&] { ran = true; }), std::system_error);
    EXPECT_TRUE(vt::wait_for_spawned_threads(0ms));
    // Lifted while the same KeptThread is still alive, to show that a failed start does not spoil
    // it for later jobs.
    vt::refuse_thread_starts_for_testing(false);
    bool served = false;
    ASSERT_TRUE(kept.run([&] { served = true; })->wait_for(5s));
    EXPECT_TRUE(served) << "the next job starts the kept thread";
  }
  // Covers all three refused attempts, and also shows that the job the kept thread dropped was not
  // run late, together with the next one.
  EXPECT_FALSE(ran);
  EXPECT_FALSE(reason.empty());
  bool started = false;
  // With starts allowed again the same call returns a handle, and its failure callback must stay
  // unused.
  auto handle = vt::spawn_or_else(
      "Allowed", [&] { started = true; }, [&](const std::string&) { ADD_FAILURE(); });
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(handle->wait_for(5s));
  EXPECT_TRUE(started);
}
