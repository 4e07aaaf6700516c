// SPDX-License-Identifier: MIT
// The two lyrics providers: the LRCLIB search, whose records are scored against the query, and
// the second service's direct lookup of one artist and title. Each makes at most one request
// through its own client and answers with a result that carries its name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/thread_annotations.h"
#include "services/lyrics/http_client.h"
#include "services/lyrics/models.h"

namespace vt::services::lyrics {

/// What the lookup asks of a provider: a constant display name and a blocking lookup that may
/// run on several threads at once, each the service's own.
class LyricsProvider {
 public:
  virtual ~LyricsProvider() = default;
  [[nodiscard]] virtual const std::string& name() const = 0;
  VT_RUNS_ON_ITS_OWN_THREAD [[nodiscard]] virtual ProviderResult lookup(const LyricsQuery& query) const = 0;
};

/// The comparison form of a title or artist: case-folded, every character that is neither a
/// word character nor white space a blank, white space runs one blank, trimmed. An empty value
/// (none, false, 0, empty text or list) gives "".
[[nodiscard]] std::string normalize_match_text(const Record& value);
/// Lyrics with unified line feeds, at most one empty line in a row, trimmed; "" for a value
/// that is not text.
[[nodiscard]] std::string clean_lyrics(const Record& value);
/// A record's plain lyrics, else its synced lyrics without their time tags and empty lines.
[[nodiscard]] std::string plain_from_lrclib_record(const Record& record);

class LrclibProvider final : public LyricsProvider {
 public:
  static constexpr std::string_view NAME = "LRCLIB";
  static constexpr double MINIMUM_SCORE_WITH_ARTIST = 55.0;
  static constexpr double MINIMUM_SCORE_WITHOUT_ARTIST = 40.0;

  /// `base_url` empty: the configured address, read at each lookup.
  explicit LrclibProvider(std::shared_ptr<const LyricsHttpClient> http_client, std::string base_url = {});

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] ProviderResult lookup(const LyricsQuery& query) const override;
  /// How well a search record matches the query, from -20 to 115.
  [[nodiscard]] static double score(const Record& record, const LyricsQuery& query);

 private:
  std::string name_{NAME};
  std::shared_ptr<const LyricsHttpClient> http_client_;
  std::string base_url_;
};

class FallbackLyricsProvider final : public LyricsProvider {
 public:
  static constexpr std::string_view NAME = "Lyrics.ovh";
  static constexpr double CONFIDENCE = 60.0;

  explicit FallbackLyricsProvider(std::shared_ptr<const LyricsHttpClient> http_client,
                                  std::string base_url = {});

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] ProviderResult lookup(const LyricsQuery& query) const override;

 private:
  std::string name_{NAME};
  std::shared_ptr<const LyricsHttpClient> http_client_;
  std::string base_url_;
};

}  // namespace vt::services::lyrics
