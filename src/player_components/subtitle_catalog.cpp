// SPDX-License-Identifier: MIT
#include "player_components/subtitle_catalog.h"

#include <algorithm>
#include <cctype>

#include "base/strings.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "utils/language_names.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"

namespace vt::player {

namespace {

// Turns libmpv's track list into subtitle track records and answers which of them to use. The
// catalogue's from_mpv filters the list and passes each subtitle entry to the track's from_mpv,
// which reads it through helpers that tolerate missing keys and cleans the names for display and
// speech. The choosers search the records in list order and return copies, so a result outlives
// its catalogue. For a load error in the log, track_for_failure compares the query parameters of
// the address in the message with those in each track's own address, both read by query_value.
std::string text_of(const Record& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// Accepts loosely typed flags: a number is true unless it is 0, and a string is judged only by
// having characters, not by its word. A missing or null entry is false.
bool flag_of(const Record& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end() || found->is_null()) return false;
  if (found->is_boolean()) return found->get<bool>();
  if (found->is_number()) return found->get<double>() != 0;
  if (found->is_string()) return !found->get<std::string>().empty();
  return !found->empty();
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// %XX sequences become their bytes; a lone "%" and "+" stay; bytes that do not form UTF-8
/// become U+FFFD.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, the byte "A", while a
    // final "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return utf8::make_valid(bytes);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_to_lower(x) == ascii_to_lower(y);
         });
}

/// The length of the white-space character at `pos`, 0 when there is none there.
std::size_t space_at(std::string_view text, std::size_t pos) {
  // A malformed byte counts as no space, so a query value runs on across it and percent_decode
  // repairs it later.
  const utf8::Decoded decoded = utf8::decode_at(text, pos);
  return decoded.valid && utf8::is_space(decoded.code_point) ? decoded.length : 0;
}

}  // namespace

std::string_view subtitle_phase_text(SubtitlePhase phase) {
  switch (phase) {
    case SubtitlePhase::Disabled:
      return "disabled";
    case SubtitlePhase::Discovering:
      return "discovering";
    case SubtitlePhase::Loading:
      return "loading";
    case SubtitlePhase::Active:
      return "active";
    case SubtitlePhase::Failed:
      return "failed";
    case SubtitlePhase::Closed:
      return "closed";
  }
  // Reached only by a number cast to the enumeration that matches none of its names.
  return "disabled";
}

std::string track_display_text(std::string_view text) {
  // Decoded first, so a control written as a character reference goes too.
  return without_hidden_controls(clean_display_text(text));
}

SubtitleTrack SubtitleTrack::from_mpv(const Record& value) {
  SubtitleTrack track;
  if (!value.is_object()) return track;
  track.external_filename = text_of(value, "external-filename");
  // The key is tried with hyphens first, then with underscores.
  if (track.external_filename.empty()) track.external_filename = text_of(value, "external_filename");
  track.title = track_display_text(text_of(value, "title"));
  track.language = track_display_text(text_of(value, "lang"));
  const std::string address = unicode::casefold(track.external_filename);
  // The address alone decides this, and it is case-folded first, so "TLANG=" counts too.
  track.translated = contains(address, "tlang=");
  if (!track.translated) {
    // Any one of three signs is enough: the title, the end of the language code ("en-orig") or the
    // address. A translated track is never asked, so the two flags cannot both be set here.
    track.source = contains(unicode::casefold(track.title), "(original)") ||
                   unicode::casefold(track.language).ends_with("-orig") || contains(address, "kind=asr");
  }
  if (const auto id = value.find("id"); id != value.end()) track.track_id = *id;
  track.codec = text_of(value, "codec");
  track.is_default = flag_of(value, "default");
  track.external = flag_of(value, "external");
  return track;
}

std::string SubtitleTrack::label() const {
  if (!title.empty()) return title;
  // The code is turned into a language name in the interface's language; the id is used only when
  // both texts are empty.
  if (!language.empty()) return language_display_name(language, get_language());
  return "Track " + (track_id.is_string() ? track_id.get<std::string>() : track_id.dump());
}

Record SubtitleTrack::as_dict() const {
  Record entry = Record::object();
  entry["id"] = track_id;
  entry["title"] = title;
  entry["lang"] = language;
  entry["codec"] = codec;
  entry["default"] = is_default;
  entry["external"] = external;
  entry["external_filename"] = external_filename;
  entry["translated"] = translated;
  entry["source"] = source;
  return entry;
}

SubtitleTrackCatalog SubtitleTrackCatalog::from_mpv(const Record& track_list) {
  std::vector<SubtitleTrack> tracks;
  if (!track_list.is_array()) return SubtitleTrackCatalog();
  for (const Record& entry : track_list) {
    if (!entry.is_object()) continue;
    const auto type = entry.find("type");
    // The type is checked to be a string before it is read, so an odd entry is skipped rather than
    // ending the whole list.
    if (type == entry.end() || !type->is_string() || type->get<std::string>() != "sub") continue;
    SubtitleTrack track = SubtitleTrack::from_mpv(entry);
    if (!track.translated) tracks.push_back(std::move(track));
  }
  return SubtitleTrackCatalog(std::move(tracks));
}

// Compares the JSON values themselves, so the number 2 does not find the string "2". A null id can
// match a track that has none, so callers holding an optional selection check for null themselves.
std::optional<SubtitleTrack> SubtitleTrackCatalog::by_id(const Record& track_id) const {
  for (const SubtitleTrack& track : tracks_) {
    if (track.track_id == track_id) return track;
  }
  return std::nullopt;
}

std::optional<SubtitleTrack> SubtitleTrackCatalog::preferred(std::string_view preferred_language) const {
  if (tracks_.empty()) return std::nullopt;
  const std::string key = unicode::casefold(preferred_language);
  if (!key.empty()) {
    std::optional<SubtitleTrack> first;
    for (const SubtitleTrack& track : tracks_) {
      // A prefix test, so "en" finds "en-US" as well as "en"; the reverse does not hold, and
      // "en-US" does not find a plain "en".
      if (!unicode::casefold(track.language).starts_with(key)) continue;
      if (!track.translated) return track;
      // Kept only as a fallback: the loop goes on, since a later untranslated match still wins.
      if (!first) first = track;
    }
    return first;
  }
  for (const SubtitleTrack& track : tracks_) {
    if (track.is_default) return track;
  }
  if (auto source = source_track()) return source;
  return tracks_.front();
}

std::optional<SubtitleTrack> SubtitleTrackCatalog::source_track(
    const std::vector<Record>& excluded_track_ids) const {
  std::optional<SubtitleTrack> first;
  for (const SubtitleTrack& track : tracks_) {
    if (track.translated) continue;
    if (std::find(excluded_track_ids.begin(), excluded_track_ids.end(), track.track_id) !=
        excluded_track_ids.end())
      continue;
    if (track.source) return track;
    if (!first) first = track;
  }
  return first;
}

// Works by elimination: keep the tracks of the same kind as the failed address (translated or
// not), narrow them by language, let the preferred ids decide in their given order, and otherwise
// accept only a sole survivor. A catalogue built by from_mpv holds no translated tracks, so there
// a message with "tlang" finds none.
std::optional<SubtitleTrack> SubtitleTrackCatalog::track_for_failure(
    std::string_view message, const std::vector<Record>& preferred_track_ids) const {
  const std::optional<std::string> target = query_value(message, "tlang");
  const std::optional<std::string> language = query_value(message, "lang");
  const bool translated_failure = target.has_value();
  std::vector<const SubtitleTrack*> candidates;
  for (const SubtitleTrack& track : tracks_) {
    if (track.translated == translated_failure) candidates.push_back(&track);
  }
  const auto narrow = [&](std::string_view name, const std::string& wanted) {
    std::vector<const SubtitleTrack*> matches;
    for (const SubtitleTrack* track : candidates) {
      if (query_value(track->external_filename, name) == wanted) matches.push_back(track);
    }
    // A filter that matches nothing is ignored, so an address without the parameter does not empty
    // the list.
    if (!matches.empty()) candidates = std::move(matches);
  };
  // A value made only of trailing punctuation comes back empty from query_value and must not be
  // used to narrow.
  if (target && !target->empty()) {
    narrow("tlang", *target);
  } else if (language && !language->empty()) {
    narrow("lang", *language);
  }
  for (const Record& wanted : preferred_track_ids) {
    for (const SubtitleTrack* track : candidates) {
      if (track->track_id == wanted) return *track;
    }
  }
  if (candidates.size() == 1) return *candidates.front();
  return std::nullopt;
}

std::vector<Record> SubtitleTrackCatalog::as_dicts() const {
  std::vector<Record> entries;
  entries.reserve(tracks_.size());
  for (const SubtitleTrack& track : tracks_) entries.push_back(track.as_dict());
  return entries;
}

std::optional<std::string> SubtitleTrackCatalog::query_value(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t after_opener = 0;
    if (text[at] == '?' || text[at] == '&') {
      after_opener = at + 1;
      if (text.size() - after_opener < name.size() ||
          !ascii_iequals(text.substr(after_opener, name.size()), name)) {
        // In "&amp;lang=en" the text after "&" is "amp;", not the name, so the name is looked for
        // again five characters on.
        if (text[at] != '&' || !ascii_iequals(text.substr(at, 5), "&amp;")) continue;
        after_opener = at + 5;
      }
    } else {
      continue;
    }
    // Room for the name and its "=" is required, which keeps the index below inside the text.
    if (text.size() - after_opener < name.size() + 1) continue;
    if (!ascii_iequals(text.substr(after_opener, name.size()), name)) continue;
    const std::size_t value_start = after_opener + name.size();
    // Rejects longer names that merely begin alike, such as "language=" when "lang" is wanted.
    if (text[value_start] != '=') continue;
    std::size_t end = value_start + 1;
    // Moves by whole characters, so the value is never cut inside a UTF-8 sequence; it ends at
    // "&", at white space or with the text.
    while (end < text.size() && text[end] != '&' && space_at(text, end) == 0)
      end += utf8::decode_at(text, end).length;
    // An empty value does not end the search; a later parameter of the same name may still have
    // one.
    if (end == value_start + 1) continue;
    std::string value = percent_decode(text.substr(value_start + 1, end - value_start - 1));
    // Log lines often wrap an address in quotes or end it with a full stop: "lang=en'." becomes
    // "en". This runs after decoding, so an encoded mark at the end goes as well.
    while (!value.empty() && std::string_view(".,;)'\"").find(value.back()) != std::string_view::npos)
      value.pop_back();
    return unicode::casefold(value);
  }
  return std::nullopt;
}

}  // namespace vt::player
