// SPDX-License-Identifier: MIT
// The values the lyrics service passes between its layers: how an attempt ended, the question
// asked and one provider's answer. The rest of the program reaches lyrics only through
// services/lyrics/service.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace vt::services::lyrics {

enum class LookupStatus {
  Found,             ///< the provider answered with usable data
  NotFound,          ///< the provider answered and has nothing for this query
  TemporaryFailure,  ///< unreachable or refusing for now; the one status health counts and the cache never
                     ///< keeps
  InvalidResponse,   ///< an answer, but not what was expected
};

[[nodiscard]] const char* to_string(LookupStatus status);

struct LyricsQuery {
  LyricsQuery() = default;
  LyricsQuery(std::string artist_name, std::string track_title, std::optional<double> duration = std::nullopt)
      : artist(std::move(artist_name)), title(std::move(track_title)), duration_seconds(duration) {}

  std::string artist;
  std::string title;
  std::optional<double> duration_seconds;

  bool operator==(const LyricsQuery&) const = default;
};

struct ProviderResult {
  ProviderResult() = default;
  ProviderResult(LookupStatus result_status, std::string provider_name, std::string lyrics_text = {},
                 double match_confidence = 0.0)
      : status(result_status),
        provider(std::move(provider_name)),
        lyrics(std::move(lyrics_text)),
        confidence(match_confidence) {}

  LookupStatus status = LookupStatus::NotFound;
  std::string provider;  ///< the display name of the provider, empty for the lookup's own answers
  std::string lyrics;
  double confidence = 0.0;

  /// Lyrics were found: status Found with at least one character of lyrics.
  [[nodiscard]] bool found() const { return status == LookupStatus::Found && !lyrics.empty(); }
  bool operator==(const ProviderResult&) const = default;
};

struct LyricsQueryHash {
  [[nodiscard]] std::size_t operator()(const LyricsQuery& query) const;
};

}  // namespace vt::services::lyrics
