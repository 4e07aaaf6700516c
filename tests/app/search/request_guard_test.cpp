// SPDX-License-Identifier: MIT
#include "app/search/request_guard.h"

#include <gtest/gtest.h>

namespace {

using vt::app::MEDIA_VIEW_REQUEST;
using vt::app::RequestGenerationGuard;

// A key that was never used stands at generation 0, so 0 is current and 1 is not until begin() has
// been called.
TEST(RequestGenerationGuard, OnlyTheNewestGenerationOfAKeyIsCurrent) {
  RequestGenerationGuard guard;
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 0));
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 1));
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 1);
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 2);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 1));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 2));
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 3);
  // Leaving a view also raises the counter, from 3 to 4, so results of generation 3 are refused
  // although no new request was started.
  EXPECT_EQ(guard.invalidate(MEDIA_VIEW_REQUEST), 4);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 3));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 4));
  // Keys are independent.
  (void)guard.begin("a");
  EXPECT_TRUE(guard.is_current("b", 0));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 4));
}

// Five generations are begun, then close() forgets the count, so the next begin() returns 1 again.
// Even that fresh number is not current: once closed, the guard refuses every result.
TEST(RequestGenerationGuard, AfterCloseNothingIsCurrentAndCountingStartsOver) {
  RequestGenerationGuard guard;
  for (int i = 0; i < 5; ++i) (void)guard.begin(MEDIA_VIEW_REQUEST);
  guard.close();
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 5));
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 0));
  const long long after = guard.begin(MEDIA_VIEW_REQUEST);
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, after));
  // Closing a second time is allowed and changes nothing.
  guard.close();
  EXPECT_TRUE(guard.closed());
  EXPECT_FALSE(guard.is_current("other", 0));
}

// Work holds on to the flag of the generation it started in. The guard sets that flag as soon as
// the generation is over, so running work can stop early and not just have its result refused.
TEST(RequestGenerationGuard, AStaleGenerationsWorkIsCalledOff) {
  RequestGenerationGuard guard;
  (void)guard.begin(MEDIA_VIEW_REQUEST);
  const auto first = guard.cancellation(MEDIA_VIEW_REQUEST);
  EXPECT_EQ(guard.cancellation(MEDIA_VIEW_REQUEST), first) << "one flag for one generation";
  const auto other = guard.cancellation("other");
  EXPECT_FALSE(first->cancelled());

  (void)guard.begin(MEDIA_VIEW_REQUEST);
  EXPECT_TRUE(first->cancelled()) << "a newer load began";
  const auto second = guard.cancellation(MEDIA_VIEW_REQUEST);
  EXPECT_FALSE(second->cancelled());
  (void)guard.invalidate(MEDIA_VIEW_REQUEST);
  EXPECT_TRUE(second->cancelled()) << "the view was left";
  EXPECT_FALSE(other->cancelled()) << "another key's work goes on";

  guard.close();
  EXPECT_TRUE(other->cancelled());
  // A flag asked for after close() is already set, so code that starts late needs no check of its
  // own.
  EXPECT_TRUE(guard.cancellation(MEDIA_VIEW_REQUEST)->cancelled()) << "after close, work starts called off";
}

}  // namespace
