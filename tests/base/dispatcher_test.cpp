// SPDX-License-Identifier: MIT
#include "base/dispatcher.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Checks that SyncDispatcher runs work inside the posting call, delayed or not, while
// QueueDispatcher keeps it until the test drains the queue or advances its time.
TEST(SyncDispatcherTest, RunsAtOnce) {
  vt::SyncDispatcher d;
  int ran = 0;
  d.post([&] { ++ran; });
  d.post_later(1000ms, [&] { ++ran; });
  EXPECT_EQ(ran, 2);
}

TEST(QueueDispatcherTest, RunsInOrderAndHonoursDelays) {
  vt::QueueDispatcher d;
  std::string order;
  d.post_later(100ms, [&] { order += "late "; });
  d.post([&] { order += "a "; });
  d.post([&] {
    order += "b ";
    d.post([&] { order += "nested "; });
  });
  // Three, because the task that "b" posts runs in the same drain.
  EXPECT_EQ(d.run_pending(), 3u);
  EXPECT_EQ(order, "a b nested ");
  EXPECT_EQ(d.pending(), 1u);
  EXPECT_EQ(d.advance(99ms), 0u);
  EXPECT_EQ(d.advance(1ms), 1u);
  EXPECT_EQ(order, "a b nested late ");
}
