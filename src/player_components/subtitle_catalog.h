// SPDX-License-Identifier: MIT
// The subtitle tracks libmpv offers for the playing item, as immutable records, and the rules
// that pick one: the automatic choice by the preferred language, the lookup by id, the
// original-language caption track, and which track a caption load error in libmpv's log belongs
// to. Records and catalogues never change once built, so any thread may read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vt::player {

/// Where a subtitle session stands (the manager keeps one per item).
enum class SubtitlePhase { Disabled, Discovering, Loading, Active, Failed, Closed };
/// Who chose the active track.
enum class SubtitleSelectionOrigin { Automatic, Manual };

[[nodiscard]] std::string_view subtitle_phase_text(SubtitlePhase phase);

/// A track's name as it comes from outside (yt-dlp's caption names, a media file's own track
/// titles and languages), fit for its label and speech: character references decoded, then
/// every control, terminal sequence and direction mark gone, as from any text from outside.
[[nodiscard]] std::string track_display_text(std::string_view text);

struct SubtitleTrack {
  /// libmpv's "id" exactly as given; null when the entry has none.
  Record track_id;
  std::string title;
  std::string language;
  std::string codec;
  bool is_default = false;
  bool external = false;
  std::string external_filename;
  /// A caption track translated into another language (its address names a "tlang").
  bool translated = false;
  /// Untranslated, and the media's original-language caption track.
  bool source = false;

  /// One entry of libmpv's "track-list"; every key may be missing.
  [[nodiscard]] static SubtitleTrack from_mpv(const Record& value);
  /// The title, else the language, else "Track " and the id.
  [[nodiscard]] std::string label() const;
  /// {"id", "title", "lang", "codec", "default", "external", "external_filename",
  /// "translated", "source"}, in that order.
  [[nodiscard]] Record as_dict() const;

  friend bool operator==(const SubtitleTrack&, const SubtitleTrack&) = default;
};

class SubtitleTrackCatalog {
 public:
  SubtitleTrackCatalog() = default;
  explicit SubtitleTrackCatalog(std::vector<SubtitleTrack> tracks) : tracks_(std::move(tracks)) {}

  /// The subtitle entries of libmpv's "track-list" in its order, translated tracks left out;
  /// entries that are not maps of type "sub" are skipped.
  [[nodiscard]] static SubtitleTrackCatalog from_mpv(const Record& track_list);

  [[nodiscard]] const std::vector<SubtitleTrack>& tracks() const { return tracks_; }
  [[nodiscard]] bool empty() const { return tracks_.empty(); }

  [[nodiscard]] std::optional<SubtitleTrack> by_id(const Record& track_id) const;
  /// With a language: the first track whose case-folded language begins with it, untranslated
  /// before translated, never another language. Without one: the default track, else the
  /// original-language track, else the first.
  [[nodiscard]] std::optional<SubtitleTrack> preferred(std::string_view preferred_language) const;
  /// Among untranslated tracks not excluded: the first original-language one, else the first.
  [[nodiscard]] std::optional<SubtitleTrack> source_track(
      const std::vector<Record>& excluded_track_ids = {}) const;
  /// The track a caption load failure in `message` belongs to, narrowed by the "tlang" or
  /// "lang" of the address in it; `preferred_track_ids` decide among several; none when it
  /// stays ambiguous.
  [[nodiscard]] std::optional<SubtitleTrack> track_for_failure(
      std::string_view message, const std::vector<Record>& preferred_track_ids = {}) const;
  [[nodiscard]] std::vector<Record> as_dicts() const;

  /// The case-folded, percent-decoded value of the query parameter `name` found in `text`
  /// after "?", "&" or "&amp;", with trailing ".,;)'\"" removed; none when there is none.
  [[nodiscard]] static std::optional<std::string> query_value(std::string_view text, std::string_view name);

 private:
  std::vector<SubtitleTrack> tracks_;
};

}  // namespace vt::player
