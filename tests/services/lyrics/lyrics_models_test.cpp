// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "services/lyrics/models.h"

namespace {

using vt::services::lyrics::LookupStatus;
using vt::services::lyrics::LyricsQuery;
using vt::services::lyrics::LyricsQueryHash;
using vt::services::lyrics::ProviderResult;

TEST(LyricsRecords, OnlyAFoundResultWithLyricsCountsAsFound) {
  const ProviderResult bare{LookupStatus::Found, "LRCLIB"};
  EXPECT_EQ(bare.lyrics, "");
  EXPECT_EQ(bare.confidence, 0.0);
  EXPECT_FALSE(bare.found());
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_TRUE((ProviderResult{LookupStatus::Found, "LRCLIB", "x"}.found()));
  // A single blank counts as lyrics: found() tests for empty text and does not trim.
  EXPECT_TRUE((ProviderResult{LookupStatus::Found, "LRCLIB", " "}.found()));
  for (const auto status :
       {LookupStatus::NotFound, LookupStatus::TemporaryFailure, LookupStatus::InvalidResponse}) {
    EXPECT_FALSE((ProviderResult{status, "LRCLIB", "words"}.found())) << to_string(status);
  }
}

TEST(LyricsRecords, QueriesWithTheSameValuesAreEqualAndHashAlike) {
  const LyricsQuery a{"Band", "Song"};
  EXPECT_FALSE(a.duration_seconds.has_value());
  const LyricsQuery b{"Band", "Song", 200.0};
  const LyricsQuery c{"Band", "Song", 200.0};
  EXPECT_EQ(b, c);
  // A missing duration differs from a given one. The hashes of a and b are not compared, since
  // unequal values may still share a hash; only equal ones must agree.
  EXPECT_NE(a, b);
  EXPECT_EQ(LyricsQueryHash{}(b), LyricsQueryHash{}(c));
}

}  // namespace
