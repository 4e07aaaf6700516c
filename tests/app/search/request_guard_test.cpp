// SPDX-License-Identifier: MIT
#include "app/search/request_guard.h"

#include <gtest/gtest.h>

namespace {

using vt::app::MEDIA_VIEW_REQUEST;
using vt::app::RequestGenerationGuard;

TEST(RequestGenerationGuard, OnlyTheNewestGenerationOfAKeyIsCurrent) {
  RequestGenerationGuard guard;
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 0));
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 1));
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 1);
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 2);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 1));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 2));
  EXPECT_EQ(guard.begin(MEDIA_VIEW_REQUEST), 3);
  EXPECT_EQ(guard.invalidate(MEDIA_VIEW_REQUEST), 4);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 3));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 4));
  // Keys are independent.
  (void)guard.begin("a");
  EXPECT_TRUE(guard.is_current("b", 0));
  EXPECT_TRUE(guard.is_current(MEDIA_VIEW_REQUEST, 4));
}

TEST(RequestGenerationGuard, AfterCloseNothingIsCurrentAndCountingStartsOver) {
  RequestGenerationGuard guard;
  for (int i = 0; i < 5; ++i) (void)guard.begin(MEDIA_VIEW_REQUEST);
  guard.close();
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 5));
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, 0));
  const long long after = guard.begin(MEDIA_VIEW_REQUEST);
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(guard.is_current(MEDIA_VIEW_REQUEST, after));
  guard.close();
  EXPECT_TRUE(guard.closed());
  EXPECT_FALSE(guard.is_current("other", 0));
}

}  // namespace
