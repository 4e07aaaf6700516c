// SPDX-License-Identifier: MIT
#include "base/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "base/errors.h"

using namespace std::chrono_literals;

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
  std::thread([&] {
    a = vt::current_thread_name();
    b = vt::current_thread_name();
    vt::clear_current_thread_name();
  }).join();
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
  ASSERT_TRUE(t->wait_for(5s));
  vt::set_uncaught_exception_handler(nullptr);
  std::lock_guard lock(m);
  EXPECT_EQ(thread_name, "YouTubeSearch");
  EXPECT_EQ(description, "vt::Error: no route");
}

TEST(Spawn, NonStandardThrowsAreDescribedByType) {
  std::string description;
  vt::set_uncaught_exception_handler(
      [&](const std::string&, std::exception_ptr e) { description = vt::describe_exception(e); });
  auto t = vt::spawn("Thrower", [] { throw 7; });
  ASSERT_TRUE(t->wait_for(5s));
  vt::set_uncaught_exception_handler(nullptr);
  EXPECT_EQ(description, "int");
}

TEST(Spawn, BoundedWaitForAllThreads) {
  std::latch release(1);
  auto t = vt::spawn("Slow", [&] { release.wait(); });
  EXPECT_FALSE(vt::wait_for_spawned_threads(50ms));
  const auto running = vt::running_spawned_thread_names();
  EXPECT_NE(std::find(running.begin(), running.end(), "Slow"), running.end());
  release.count_down();
  EXPECT_TRUE(vt::wait_for_spawned_threads(5s));
  EXPECT_TRUE(vt::running_spawned_thread_names().empty());
}
