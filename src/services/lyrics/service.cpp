// SPDX-License-Identifier: MIT
#include "services/lyrics/service.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <set>

#include "base/threads.h"
#include "base/utf8.h"
#include "core/config.h"
#include "utils/unicode_text.h"

namespace vt::services::lyrics {

namespace {

// Runs one lyrics lookup across several providers in parallel and settles on one answer. lookup()
// tries the cache, leaves out resting providers, starts a thread for each of the others and
// collects their results from a shared Round, passing each one it takes to the health record. A
// found answer ends the wait at once unless a provider of higher priority is still running, which
// then gets a short grace period. fetch_lyrics() reaches all this through one shared instance,
// which this mutex guards.
std::mutex shared_mutex;
std::shared_ptr<LyricsService> shared_service;

/// What the provider threads of one lookup hand back. The lookup may return before every
/// thread has, so the threads own it together with the lookup.
struct Round {
  std::mutex mutex;
  std::condition_variable arrived_cv;
  // Grows in order of arrival and is never shortened; lookup() counts how many entries it has
  // handled. Those that arrive after it has returned stay unread and do not reach the health
  // record.
  std::vector<std::pair<std::size_t, ProviderResult>> arrived;  ///< provider index and result
};

std::optional<long long> whole_seconds(const std::optional<double>& duration) {
  if (!duration || !std::isfinite(*duration)) return std::nullopt;
  const double rounded = std::nearbyint(*duration);  // the default rounding: halves to even
  // Converting a double beyond the range of long long is undefined. Up to this limit each whole
  // number is also exact in a double.
  if (std::fabs(rounded) > 9.0e15) return std::nullopt;
  return static_cast<long long>(rounded);
}

}  // namespace

std::string LyricsService::user_agent() {
  return config::APP_USER_AGENT() + " (" + config::APP_PROGRAM_PAGE_URL() + ")";
}

LyricsService::Providers LyricsService::default_providers() {
  return {std::make_shared<LrclibProvider>(
              std::make_shared<LyricsHttpClient>(user_agent(), LRCLIB_TIMEOUT_SECONDS)),
          std::make_shared<FallbackLyricsProvider>(
              std::make_shared<LyricsHttpClient>(user_agent(), FALLBACK_LYRICS_TIMEOUT_SECONDS))};
}

// Members are initialised in the order the class declares them, so `clock` is still set when
// health_ copies it and is moved away only afterwards. Declaring clock_ before health_ would hand
// the new health record an empty pointer.
LyricsService::LyricsService(std::optional<Providers> providers, std::shared_ptr<ProviderHealth> health,
                             std::shared_ptr<const Clock> clock)
    : providers_(providers ? std::move(*providers) : default_providers()),
      health_(health ? std::move(health)
                     : std::make_shared<ProviderHealth>(ProviderHealth::DEFAULT_FAILURE_LIMIT,
                                                        ProviderHealth::DEFAULT_COOLDOWN_SECONDS, clock)),
      clock_(std::move(clock)) {}

std::optional<FoundLyrics> LyricsService::fetch_lyrics(std::string_view artist, std::string_view title,
                                                       std::optional<double> duration_seconds) {
  std::shared_ptr<LyricsService> service;
  {
    std::lock_guard lock(shared_mutex);
    if (!shared_service) shared_service = std::make_shared<LyricsService>();
    // The copied pointer lets the slow lookup run without the lock, and keeps the service alive if
    // reset_shared_for_tests() drops it meanwhile.
    service = shared_service;
  }
  const ProviderResult result =
      service->lookup({clean_query_value(artist), clean_query_value(title), duration_seconds});
  if (!result.found()) return std::nullopt;
  return FoundLyrics{result.lyrics, result.provider};
}

void LyricsService::reset_shared_for_tests() {
  std::lock_guard lock(shared_mutex);
  shared_service.reset();
}

std::string LyricsService::clean_query_value(std::string_view value) {
  return utf8::collapse_white_space(utf8::make_valid(value));
}

std::string LyricsService::cache_key(const LyricsQuery& query) {
  // Length-prefixed parts, so no artist or title can run into the next part.
  const std::string artist = unicode::casefold(query.artist);
  const std::string title = unicode::casefold(query.title);
  const auto seconds = whole_seconds(query.duration_seconds);
  // Artist "Ab", title "Cd" and 215.5 seconds give "2:ab2:cd|216"; without a usable duration the
  // key ends in "|-". The lengths are bytes of the case-folded text.
  return std::to_string(artist.size()) + ":" + artist + std::to_string(title.size()) + ":" + title + "|" +
         (seconds ? std::to_string(*seconds) : std::string("-"));
}

std::optional<ProviderResult> LyricsService::get_cached(const std::string& key) {
  const double now = clock_->monotonic_seconds();
  std::lock_guard lock(cache_mutex_);
  const CacheEntry* entry = cache_.find(key);
  if (entry == nullptr) return std::nullopt;
  // An entry is already stale at its very end time. Nothing sweeps the cache on a timer: a stale
  // entry leaves when it is asked for or when the size limit pushes it out.
  if (entry->expires_at <= now) {
    cache_.erase(key);
    return std::nullopt;
  }
  ProviderResult result = entry->result;
  cache_.move_to_back(key);
  return result;
}

void LyricsService::remember(const std::string& key, const std::optional<ProviderResult>& result) {
  if (!result || result->status == LookupStatus::TemporaryFailure) return;
  // Whatever is not found() gets the shorter life, including an invalid response or a Found
  // without text.
  const double lifetime = result->found() ? POSITIVE_CACHE_SECONDS : NOT_FOUND_CACHE_SECONDS;
  const double expires_at = clock_->monotonic_seconds() + lifetime;
  std::lock_guard lock(cache_mutex_);
  cache_.store(key, CacheEntry{expires_at, *result});
  cache_.move_to_back(key);
  while (cache_.size() > MAX_CACHE_ENTRIES) cache_.pop_front();
}

std::size_t LyricsService::cache_size() const {
  std::lock_guard lock(cache_mutex_);
  return cache_.size();
}

ProviderResult LyricsService::lookup(const LyricsQuery& query) {
  if (query.title.empty()) return {LookupStatus::NotFound, ""};
  const std::string key = cache_key(query);
  if (auto cached = get_cached(key)) return *cached;

  Providers active;
  for (const auto& provider : providers_) {
    if (health_->available(provider->name())) active.push_back(provider);
  }
  // Not cached, so the providers are asked again as soon as a rest ends.
  if (active.empty()) return {LookupStatus::TemporaryFailure, ""};

  // Every provider starts at once; its index in `active` is its priority (0 first).
  auto round = std::make_shared<Round>();
  for (std::size_t index = 0; index < active.size(); ++index) {
    // The thread holds copies of the query and the provider pointer, because lookup() may return
    // while it is still running and references would then dangle.
    spawn(std::string(PROVIDER_THREAD_PREFIX) + "_" + std::to_string(index),
          [round, index, provider = active[index], query] {
            ProviderResult result;
            try {
              result = provider->lookup(query);
            } catch (...) {
              // A provider that throws failed for now, like one that timed out.
              result = ProviderResult{LookupStatus::TemporaryFailure, provider->name()};
            }
            std::lock_guard lock(round->mutex);
            round->arrived.emplace_back(index, std::move(result));
            round->arrived_cv.notify_all();
          });
  }

  // Results are ranked by the name they carry. Should two providers share a name, the first index
  // counts, and an unknown name ranks last.
  std::map<std::string, std::size_t> priorities;
  for (std::size_t index = 0; index < active.size(); ++index)
    priorities.emplace(active[index]->name(), index);
  const auto priority_of = [&priorities](const ProviderResult& result) {
    const auto it = priorities.find(result.provider);
    return it == priorities.end() ? std::numeric_limits<std::size_t>::max() : it->second;
  };

  std::set<std::size_t> pending;
  for (std::size_t index = 0; index < active.size(); ++index) pending.insert(index);
  std::vector<ProviderResult> completed;
  std::optional<ProviderResult> candidate;
  std::optional<double> candidate_deadline;
  std::size_t taken = 0;  // results of `round->arrived` already handled

  while (!pending.empty()) {
    std::vector<std::pair<std::size_t, ProviderResult>> done;
    {
      std::unique_lock lock(round->mutex);
      // Comparing with `taken` catches results that arrived between two waits, when no one was
      // listening for the notification, and ignores spurious wake-ups.
      const auto something_new = [&] { return round->arrived.size() > taken; };
      if (!candidate_deadline) {
        round->arrived_cv.wait(lock, something_new);
      } else {
        const double timeout = std::max(0.0, *candidate_deadline - clock_->monotonic_seconds());
        round->arrived_cv.wait_for(lock, std::chrono::duration<double>(timeout), something_new);
      }
      done.assign(round->arrived.begin() + static_cast<std::ptrdiff_t>(taken), round->arrived.end());
      taken = round->arrived.size();
    }
    // Only the timed wait can end with nothing new, and a deadline is set only once there is a
    // candidate, so the candidate can be read here.
    if (done.empty()) {
      // The grace period ran out with a higher provider still running.
      remember(key, candidate);
      return *candidate;
    }
    for (auto& [index, result] : done) {
      pending.erase(index);
      health_->record(result);
      completed.push_back(result);
      if (result.found() && (!candidate || priority_of(result) < priority_of(*candidate))) candidate = result;
    }
    if (candidate) {
      const std::size_t candidate_priority = priority_of(*candidate);
      // The set is ordered, so its first element is the highest priority still running.
      const bool higher_pending = !pending.empty() && *pending.begin() < candidate_priority;
      if (!higher_pending) {
        remember(key, candidate);
        return *candidate;
      }
      // Set once, so a better candidate does not extend the wait. If provider 1 finds lyrics at
      // 0.4 s while provider 0 is running, the wait ends by about 1.15 s, or sooner if provider 0
      // answers.
      if (!candidate_deadline) candidate_deadline = clock_->monotonic_seconds() + PRIMARY_GRACE_SECONDS;
    }
  }

  // Reached when every provider has answered and none had lyrics. One temporary failure leaves the
  // question open, and storing "not found" would then hide lyrics for five minutes. An invalid
  // response does count as not found.
  for (const ProviderResult& result : completed) {
    if (result.status == LookupStatus::TemporaryFailure) return {LookupStatus::TemporaryFailure, ""};
  }
  ProviderResult not_found{LookupStatus::NotFound, ""};
  remember(key, not_found);
  return not_found;
}

}  // namespace vt::services::lyrics
