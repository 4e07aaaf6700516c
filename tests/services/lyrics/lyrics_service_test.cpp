// SPDX-License-Identifier: MIT
// The coordinated lookup: its cache on a clock the test moves, priority and the grace period
// with providers the test answers, and fetch_lyrics end to end against both loopback fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/threads.h"
#include "core/config.h"
#include "lyrics_test_support.h"
#include "services/lyrics/service.h"
#include "support/fake_lyrics.h"
#include "support/temp_env.h"

namespace {

using vt::Record;
using vt::services::lyrics::LookupStatus;
using vt::services::lyrics::LyricsQuery;
using vt::services::lyrics::LyricsService;
using vt::services::lyrics::ProviderHealth;
using vt::services::lyrics::ProviderResult;
using vt::test::LatchProvider;
using vt::test::ManualClock;
using namespace std::chrono_literals;

TEST(LyricsCacheKey, FoldsCaseAndRoundsTheDurationHalfToEven) {
  const auto key = [](std::string artist, std::string title, std::optional<double> duration) {
    return LyricsService::cache_key({std::move(artist), std::move(title), duration});
  };
  EXPECT_EQ(key("ABBA", "Waterloo", 1.0), key("abba", "WATERLOO", 1.0));
  EXPECT_EQ(key("Die Ärzte", "Straße", std::nullopt), key("die ärzte", "STRASSE", std::nullopt));
  EXPECT_EQ(key("a", "b", 214.6), key("a", "b", 215.4));
  EXPECT_EQ(key("a", "b", 215.5), key("a", "b", 216.5));
  EXPECT_EQ(key("a", "b", 2.5), key("a", "b", 2.0));
  EXPECT_EQ(key("a", "b", std::nullopt), key("a", "b", std::nan("")));
  EXPECT_NE(key("a", "b", 0.0), key("a", "b", std::nullopt));
  EXPECT_NE(key("a", "b", 215.4), key("a", "b", 216.0));
  EXPECT_NE(key(" a", "b", 1.0), key("a", "b", 1.0));
  // Parts never run into each other.
  EXPECT_NE(key("ab", "c", std::nullopt), key("a", "bc", std::nullopt));
}

TEST(LyricsQueryValue, IsTrimmedWithOneBlankBetweenWords) {
  EXPECT_EQ(LyricsService::clean_query_value(" \t Hello\tWorld \n"), "Hello World");
  EXPECT_EQ(LyricsService::clean_query_value("a\u00a0\u2003b"), "a b");
  EXPECT_EQ(LyricsService::clean_query_value(""), "");
}

class LyricsCacheTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  LyricsService service_{LyricsService::Providers{}, nullptr, clock_};
  const ProviderResult found_{LookupStatus::Found, "LRCLIB", "words", 90.0};
  const ProviderResult not_found_{LookupStatus::NotFound, ""};
};

TEST_F(LyricsCacheTest, AFoundAnswerLivesAnHourANotFoundOneFiveMinutesAFailureNever) {
  service_.remember("found", found_);
  service_.remember("missing", not_found_);
  service_.remember("broken", ProviderResult{LookupStatus::InvalidResponse, "LRCLIB"});
  service_.remember("failed", ProviderResult{LookupStatus::TemporaryFailure, "LRCLIB"});
  service_.remember("none", std::nullopt);
  EXPECT_EQ(service_.cache_size(), 3u);

  clock_->advance(299.9);
  EXPECT_EQ(service_.get_cached("missing"), not_found_);
  clock_->advance(0.1);  // exactly at the end: a miss, and the entry goes
  EXPECT_FALSE(service_.get_cached("missing"));
  EXPECT_FALSE(service_.get_cached("broken"));
  EXPECT_EQ(service_.cache_size(), 1u);
  clock_->advance(3299.9);  // hits do not prolong an entry
  EXPECT_EQ(service_.get_cached("found"), found_);
  clock_->advance(0.1);
  EXPECT_FALSE(service_.get_cached("found"));

  // A failure never replaces a live entry.
  service_.remember("k", found_);
  service_.remember("k", ProviderResult{LookupStatus::TemporaryFailure, "LRCLIB"});
  EXPECT_EQ(service_.get_cached("k"), found_);
}

TEST_F(LyricsCacheTest, HoldsAHundredAndDropsTheLeastRecentlyUsed) {
  for (int i = 1; i <= 100; ++i) service_.remember("K" + std::to_string(i), found_);
  ASSERT_TRUE(service_.get_cached("K1"));  // K1 is now the most recent
  service_.remember("K101", found_);
  EXPECT_EQ(service_.cache_size(), 100u);
  EXPECT_TRUE(service_.get_cached("K1"));
  EXPECT_FALSE(service_.get_cached("K2"));
  // Storing a present key moves it to the back without growing the map.
  service_.remember("K3", not_found_);
  EXPECT_EQ(service_.cache_size(), 100u);
  service_.remember("K102", found_);
  EXPECT_TRUE(service_.get_cached("K3"));
  EXPECT_FALSE(service_.get_cached("K4"));
  EXPECT_EQ(service_.cache_size(), 100u);
}

/// A service over two latch providers, "First" (priority 0) and "Second".
class LyricsLookupTest : public ::testing::Test {
 protected:
  ~LyricsLookupTest() override {
    // Let every provider thread still waiting end.
    first_->answer(LookupStatus::NotFound);
    second_->answer(LookupStatus::NotFound);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<LatchProvider> first_ = std::make_shared<LatchProvider>("First");
  std::shared_ptr<LatchProvider> second_ = std::make_shared<LatchProvider>("Second");
  std::shared_ptr<ProviderHealth> health_ = std::make_shared<ProviderHealth>(3, 120.0, clock_);
  LyricsService service_{LyricsService::Providers{first_, second_}, health_, clock_};
  const LyricsQuery query_{"Band", "Song", 200.0};
};

TEST_F(LyricsLookupTest, TheFirstProviderWinsAtOnceAndTheOtherIsNeverRecorded) {
  first_->answer(LookupStatus::Found, "first words");
  const ProviderResult result = service_.lookup(query_);
  EXPECT_EQ(result.provider, "First");
  EXPECT_EQ(result.lyrics, "first words");
  // The second provider's failure that comes later is not counted.
  ASSERT_TRUE(second_->wait_for_calls(1));
  second_->answer(LookupStatus::TemporaryFailure);
  EXPECT_EQ(health_->failures("Second"), 0);
  // Cached: a second lookup asks nobody.
  EXPECT_EQ(service_.lookup(query_), result);
  EXPECT_EQ(first_->calls(), 1);
}

TEST_F(LyricsLookupTest, ALowerAnswerWaitsForTheHigherOneWithinTheGrace) {
  second_->answer(LookupStatus::Found, "second words");
  std::thread late([this] {
    second_->wait_for_calls(1);
    std::this_thread::sleep_for(50ms);
    first_->answer(LookupStatus::Found, "first words");
  });
  const ProviderResult result = service_.lookup(query_);
  late.join();
  EXPECT_EQ(result.provider, "First");
}

TEST_F(LyricsLookupTest, ALowerAnswerIsTakenWhenTheHigherFindsNothing) {
  second_->answer(LookupStatus::Found, "second words");
  std::thread late([this] {
    second_->wait_for_calls(1);
    std::this_thread::sleep_for(200ms);
    first_->answer(LookupStatus::NotFound);
  });
  const ProviderResult result = service_.lookup(query_);
  late.join();
  EXPECT_EQ(result.provider, "Second");
  EXPECT_EQ(health_->failures("First"), 0);
}

TEST_F(LyricsLookupTest, ALowerAnswerIsTakenAndCachedWhenTheGraceRunsOut) {
  second_->answer(LookupStatus::Found, "second words");
  // "First" never answers within the lookup.
  const ProviderResult result = service_.lookup(query_);
  EXPECT_EQ(result.provider, "Second");
  EXPECT_EQ(service_.get_cached(LyricsService::cache_key(query_)), result);
  first_->answer(LookupStatus::Found, "too late");
  EXPECT_EQ(service_.lookup(query_).provider, "Second");
  EXPECT_EQ(first_->calls(), 1);
}

TEST_F(LyricsLookupTest, NothingFoundAndFailuresDecideWhatIsCached) {
  // Not found and an unusable answer: not found, cached.
  first_->answer(LookupStatus::NotFound);
  second_->answer(LookupStatus::InvalidResponse);
  EXPECT_EQ(service_.lookup(query_), (ProviderResult{LookupStatus::NotFound, ""}));
  EXPECT_TRUE(service_.get_cached(LyricsService::cache_key(query_)));

  // A throw is a temporary failure of that provider: nothing is cached, the failure counted.
  const LyricsQuery other{"Band", "Other song", std::nullopt};
  first_->fail_by_throwing();
  EXPECT_EQ(service_.lookup(other), (ProviderResult{LookupStatus::TemporaryFailure, ""}));
  EXPECT_FALSE(service_.get_cached(LyricsService::cache_key(other)));
  EXPECT_EQ(health_->failures("First"), 1);
}

TEST_F(LyricsLookupTest, RestingProvidersAreSkippedAndAnEmptyTitleAsksNobody) {
  EXPECT_EQ(service_.lookup({"Band", "", std::nullopt}), (ProviderResult{LookupStatus::NotFound, ""}));
  EXPECT_EQ(first_->calls() + second_->calls(), 0);
  EXPECT_EQ(service_.cache_size(), 0u);

  for (int i = 0; i < 3; ++i) health_->record({LookupStatus::TemporaryFailure, "First"});
  second_->answer(LookupStatus::Found, "second words");
  EXPECT_EQ(service_.lookup(query_).provider, "Second");  // priority 0 now: no grace wait
  EXPECT_EQ(first_->calls(), 0);

  for (int i = 0; i < 3; ++i) health_->record({LookupStatus::TemporaryFailure, "Second"});
  const LyricsQuery other{"Band", "Other song", std::nullopt};
  EXPECT_EQ(service_.lookup(other), (ProviderResult{LookupStatus::TemporaryFailure, ""}));
  EXPECT_FALSE(service_.get_cached(LyricsService::cache_key(other)));
  // A cached answer still comes while everyone rests.
  EXPECT_EQ(service_.lookup(query_).provider, "Second");
}

TEST(LyricsLookupThreads, ProvidersRunOnThreadsNamedForThem) {
  auto clock = std::make_shared<ManualClock>();
  auto provider = std::make_shared<LatchProvider>("Only");
  LyricsService service(LyricsService::Providers{provider}, nullptr, clock);
  std::thread lookup([&] { (void)service.lookup({"a", "b", std::nullopt}); });
  ASSERT_TRUE(provider->wait_for_calls(1));
  const auto names = vt::running_spawned_thread_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "LyricsProvider_0"), names.end());
  provider->answer(LookupStatus::NotFound);
  lookup.join();
  EXPECT_EQ(LyricsService(LyricsService::Providers{}, nullptr, clock).lookup({"a", "b", std::nullopt}).status,
            LookupStatus::TemporaryFailure);
}

/// fetch_lyrics through the shared service, against both loopback fakes.
class FetchLyricsTest : public ::testing::Test {
 protected:
  FetchLyricsTest() { LyricsService::reset_shared_for_tests(); }
  ~FetchLyricsTest() override {
    lrclib_.release();
    ovh_.release();
    // A provider a lookup did not wait for is still running: it ends before its fake server,
    // and before the addresses it reads go back.
    EXPECT_TRUE(vt::wait_for_spawned_threads(10s));
    LyricsService::reset_shared_for_tests();
  }

  vt::test::ScopedEnv ca_{"VELLUMTIDE_TEST_CA_FILE", vt::test::TestCa::shared().ca_file().string()};
  vt::test::FakeLrclib lrclib_;
  vt::test::FakeLyricsOvh ovh_;
  vt::test::ScopedEnv lrclib_url_{"VELLUMTIDE_LRCLIB_URL", lrclib_.base_url()};
  vt::test::ScopedEnv ovh_url_{"VELLUMTIDE_LYRICS_OVH_URL", ovh_.base_url()};
};

TEST_F(FetchLyricsTest, TheFirstServiceWinsAndTheSecondStandsInForIt) {
  lrclib_.set_records(Record::array(
      {vt::test::FakeLrclib::record("Queen", "Bohemian Rhapsody", 354, "Is this the real life?")}));
  ovh_.add("Queen", "Bohemian Rhapsody", "from the second service");
  // The second service answers only afterwards: LRCLIB's answer is taken without waiting.
  ovh_.hold();
  auto found = LyricsService::fetch_lyrics("  Queen ", "Bohemian \t Rhapsody", 355.0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->lyrics, "Is this the real life?");
  EXPECT_EQ(found->provider, "LRCLIB");
  ASSERT_GE(lrclib_.requests().size(), 1u);
  EXPECT_EQ(lrclib_.requests()[0].param("track_name"), "Bohemian Rhapsody");
  // The program's own version, as every other request of it says.
  EXPECT_EQ(lrclib_.requests()[0].header("User-Agent"),
            "Vellumtide/2.3.0 (" + vt::config::APP_PROGRAM_PAGE_URL() + ")");
  ovh_.release();

  // LRCLIB has nothing good enough for this one: the second service's lyrics come.
  ovh_.add("Queen", "Innuendo", "While the sun hangs in the sky");
  found = LyricsService::fetch_lyrics("Queen", "Innuendo");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->provider, "Lyrics.ovh");
  EXPECT_EQ(found->lyrics, "While the sun hangs in the sky");
}

TEST_F(FetchLyricsTest, BothFailingGivesNothingAndAsksAgainNextTime) {
  lrclib_.force({503, "down"});
  ovh_.force({500, "down"});
  EXPECT_FALSE(LyricsService::fetch_lyrics("Queen", "Innuendo"));
  lrclib_.clear_forced();
  ovh_.clear_forced();
  ovh_.add("Queen", "Innuendo", "While the sun hangs in the sky");
  EXPECT_TRUE(LyricsService::fetch_lyrics("Queen", "Innuendo"));
  // Nothing at all: none, and not asked again within five minutes.
  EXPECT_FALSE(LyricsService::fetch_lyrics("Nobody", "Nothing"));
  const std::size_t asked = lrclib_.request_count() + ovh_.request_count();
  EXPECT_FALSE(LyricsService::fetch_lyrics("nobody", "NOTHING"));
  EXPECT_EQ(lrclib_.request_count() + ovh_.request_count(), asked);
  EXPECT_FALSE(LyricsService::fetch_lyrics("Nobody", "   "));
}

TEST_F(FetchLyricsTest, ASlowFirstServiceIsNotWaitedForPastTheGrace) {
  ovh_.add("Queen", "Innuendo", "While the sun hangs in the sky");
  lrclib_.hold();
  const auto found = LyricsService::fetch_lyrics("Queen", "Innuendo");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->provider, "Lyrics.ovh");
  // Answered while LRCLIB's request is still held unanswered.
  EXPECT_TRUE(lrclib_.wait_for_held(1, 0s));
}

}  // namespace
