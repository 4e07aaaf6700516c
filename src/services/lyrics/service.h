// SPDX-License-Identifier: MIT
// The program's way to lyrics: `LyricsService::fetch_lyrics` asks every provider that is not
// resting at once, each on a thread of its own, and answers with the lyrics of the
// highest-priority provider that found some. A lower-priority answer waits at most
// PRIMARY_GRACE_SECONDS for a higher provider still running. Answers are cached in memory
// (found for an hour, not found for five minutes, failures never), and one shared service
// serves the whole process. Callers block, so they call from a worker thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "services/lyrics/models.h"
#include "services/lyrics/provider_health.h"
#include "services/lyrics/providers.h"
#include "utils/cache_utils.h"

namespace vt::services::lyrics {

/// Lyrics and the display name of the provider that found them.
struct FoundLyrics {
  std::string lyrics;
  std::string provider;
};

class LyricsService {
 public:
  static constexpr double LRCLIB_TIMEOUT_SECONDS = 12.0;
  static constexpr double FALLBACK_LYRICS_TIMEOUT_SECONDS = 8.0;
  static constexpr double PRIMARY_GRACE_SECONDS = 0.75;
  static constexpr int POSITIVE_CACHE_SECONDS = 3600;
  static constexpr int NOT_FOUND_CACHE_SECONDS = 300;
  static constexpr std::size_t MAX_CACHE_ENTRIES = 100;
  /// Prefix of the names of the threads that run providers.
  static constexpr std::string_view PROVIDER_THREAD_PREFIX = "LyricsProvider";

  using Providers = std::vector<std::shared_ptr<const LyricsProvider>>;

  /// The User-Agent both services see: the program and its project page.
  [[nodiscard]] static std::string user_agent();
  /// LRCLIB first, then the second service, each with a client of its own.
  [[nodiscard]] static Providers default_providers();

  /// `providers` in priority order (none: the default ones); `health` none: a new one with the
  /// default limit and cooldown on `clock`.
  explicit LyricsService(std::optional<Providers> providers = std::nullopt,
                         std::shared_ptr<ProviderHealth> health = nullptr,
                         std::shared_ptr<const Clock> clock = system_clock());

  /// Lyrics for an artist and a title (each trimmed, white space runs one blank) through the
  /// process's shared service, made by the first call; nullopt when there are none for any
  /// reason (empty title, every provider resting, nothing found, a failure). Blocks.
  [[nodiscard]] static std::optional<FoundLyrics> fetch_lyrics(
      std::string_view artist, std::string_view title, std::optional<double> duration_seconds = std::nullopt);
  /// Forgets the shared service (its cache and health), so each test starts afresh.
  static void reset_shared_for_tests();

  /// One coordinated lookup; never throws for a provider's failure.
  [[nodiscard]] ProviderResult lookup(const LyricsQuery& query);

  /// A query value trimmed, with every run of white space one blank.
  [[nodiscard]] static std::string clean_query_value(std::string_view value);
  /// The cache key of a query: case-folded artist and title, and the duration rounded to whole
  /// seconds (halves to even; absent, not a number or infinite: none).
  [[nodiscard]] static std::string cache_key(const LyricsQuery& query);
  /// The live entry of `key` (a hit makes it the most recent), or nullopt.
  [[nodiscard]] std::optional<ProviderResult> get_cached(const std::string& key);
  /// Stores `result` under `key`, unless it is none or a temporary failure.
  void remember(const std::string& key, const std::optional<ProviderResult>& result);

  [[nodiscard]] const Providers& providers() const { return providers_; }
  [[nodiscard]] ProviderHealth& health() { return *health_; }
  [[nodiscard]] std::size_t cache_size() const;

 private:
  struct CacheEntry {
    double expires_at = 0.0;
    ProviderResult result;
  };

  Providers providers_;
  std::shared_ptr<ProviderHealth> health_;
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex cache_mutex_;
  RecencyMap<std::string, CacheEntry> cache_;
};

}  // namespace vt::services::lyrics
