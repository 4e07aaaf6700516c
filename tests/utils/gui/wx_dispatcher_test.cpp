// SPDX-License-Identifier: MIT
#include "utils/gui/wx_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/threads.h"
#include "support/gui_support.h"

using namespace std::chrono_literals;

TEST(WxDispatcherTest, WorkerPostsRunOnTheGuiThread) {
  vt::WxDispatcher d;
  std::atomic<bool> ran{false};
  std::atomic<bool> on_main{false};
  auto t = vt::spawn("Poster", [&] {
    d.post([&] {
      // on_main is stored before ran, so once the loop on the main thread sees ran set, on_main
      // already holds its final value.
      on_main = vt::is_main_thread();
      ran = true;
    });
  });
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return ran.load(); }));
  EXPECT_TRUE(on_main);
}

TEST(WxDispatcherTest, DelayedPostsWaitTheirTurn) {
  vt::WxDispatcher d;
  std::string order;
  // Posted first on purpose: only the 150 ms delay can put it behind the immediate post, giving
  // "now,late".
  d.post_later(150ms, [&] { order += "late"; });
  d.post([&] { order += "now,"; });
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return order.find("late") != std::string::npos; }));
  EXPECT_EQ(order, "now,late");
}
