// SPDX-License-Identifier: MIT
// Resting a provider that keeps failing, on a clock the test moves.
#include "services/lyrics/provider_health.h"

#include <gtest/gtest.h>

#include "lyrics_test_support.h"

namespace {

using vt::services::lyrics::LookupStatus;
using vt::services::lyrics::ProviderHealth;
using vt::services::lyrics::ProviderResult;

// Checks when repeated temporary failures put a provider to rest and when it may be asked again.
// Outcomes go in through record() under the provider's name, and available() and failures() are
// then read for that name. The tracker holds the same ManualClock as the test, so time passes only
// when a test advances it and nothing has to sleep. The fixture is built anew for each test, so
// counts and rests never carry over.
class ProviderHealthTest : public ::testing::Test {
 protected:
  void outcome(LookupStatus status, const std::string& name = "LRCLIB") { health_.record({status, name}); }

  std::shared_ptr<vt::test::ManualClock> clock_ = std::make_shared<vt::test::ManualClock>();
  // Has to stay below clock_: members are initialised in the order they are declared, and this one
  // is built from that pointer.
  ProviderHealth health_{3, 120.0, clock_};
};

TEST_F(ProviderHealthTest, ThreeTemporaryFailuresInARowRestAProviderFor120Seconds) {
  EXPECT_TRUE(health_.available("never seen"));
  outcome(LookupStatus::TemporaryFailure);
  outcome(LookupStatus::TemporaryFailure);
  EXPECT_TRUE(health_.available("LRCLIB"));
  EXPECT_EQ(health_.failures("LRCLIB"), 2);
  outcome(LookupStatus::TemporaryFailure);
  EXPECT_FALSE(health_.available("LRCLIB"));
  // The failure that starts the rest also uses up the count, so failures that arrive during the
  // rest are counted from zero.
  EXPECT_EQ(health_.failures("LRCLIB"), 0);
  // Others are untouched, names differing in case included.
  EXPECT_TRUE(health_.available("lrclib"));
  EXPECT_TRUE(health_.available("Lyrics.ovh"));

  // The rest began at 1000 and runs to 1120. At 1119.999 the provider is still out and at 1120 it
  // is back, so the end itself is no longer part of the rest.
  clock_->advance(119.999);
  EXPECT_FALSE(health_.available("LRCLIB"));
  clock_->advance(0.001);  // the very end of the rest
  EXPECT_TRUE(health_.available("LRCLIB"));

  // After a rest has run out it takes three new failures again.
  outcome(LookupStatus::TemporaryFailure);
  outcome(LookupStatus::TemporaryFailure);
  EXPECT_TRUE(health_.available("LRCLIB"));
  outcome(LookupStatus::TemporaryFailure);
  EXPECT_FALSE(health_.available("LRCLIB"));
}

TEST_F(ProviderHealthTest, AnyOtherOutcomeClearsTheCountAndEndsARest) {
  for (const LookupStatus other :
       {LookupStatus::Found, LookupStatus::NotFound, LookupStatus::InvalidResponse}) {
    outcome(LookupStatus::TemporaryFailure);
    outcome(LookupStatus::TemporaryFailure);
    outcome(other);
    outcome(LookupStatus::TemporaryFailure);
    EXPECT_EQ(health_.failures("LRCLIB"), 1) << to_string(other);
    EXPECT_TRUE(health_.available("LRCLIB")) << to_string(other);
    // Clears the single failure recorded just above, so the three below start from zero.
    outcome(other);

    for (int i = 0; i < 3; ++i) outcome(LookupStatus::TemporaryFailure);
    ASSERT_FALSE(health_.available("LRCLIB"));
    clock_->advance(30);
    outcome(other);  // a lookup started before the rest answers well
    EXPECT_TRUE(health_.available("LRCLIB")) << to_string(other);
  }
}

TEST_F(ProviderHealthTest, FailuresDuringARestCountOnAndStartAFreshOne) {
  for (int i = 0; i < 3; ++i) outcome(LookupStatus::TemporaryFailure);
  clock_->advance(100);
  outcome(LookupStatus::TemporaryFailure);
  outcome(LookupStatus::TemporaryFailure);
  EXPECT_EQ(health_.failures("LRCLIB"), 2);
  outcome(LookupStatus::TemporaryFailure);  // a new rest from now: until 100 + 120
  // The clock now stands at 1200, past the first rest (1000 to 1120) but inside the second (1100
  // to 1220).
  clock_->advance(100);
  EXPECT_FALSE(health_.available("LRCLIB"));
  clock_->advance(20);
  EXPECT_TRUE(health_.available("LRCLIB"));
}

TEST(ProviderHealthLimits, ALimitOfOneOrLessRestsOnEveryFailureAndNoCooldownNeverRests) {
  auto clock = std::make_shared<vt::test::ManualClock>();
  for (const int limit : {1, 0, -2}) {
    ProviderHealth health(limit, 10.0, clock);
    health.record({LookupStatus::TemporaryFailure, "A"});
    EXPECT_FALSE(health.available("A")) << limit;
  }
  // With no cooldown the rest ends at the moment it starts, so even a limit of one never takes the
  // provider out.
  ProviderHealth no_cooldown(1, 0.0, clock);
  no_cooldown.record({LookupStatus::TemporaryFailure, "A"});
  EXPECT_TRUE(no_cooldown.available("A"));
}

}  // namespace
