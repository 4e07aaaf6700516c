// SPDX-License-Identifier: MIT
// The lyrics of the playing track, looked up only when the user asks (L or the Lyrics menu)
// and shown in a dialog; they are never read aloud and have no timed display. A lookup runs on
// a "LyricsFetch" thread and hands its result back to the GUI thread, where a request
// generation and the track signature drop results that are no longer wanted. Found lyrics stay
// in a small per-window cache keyed by the track signature.
//
// The query is a guess from the video's title and channel: bracketed decorations such as
// "(Official Video)" go, "Artist - Song" splits into artist and title, and a channel named
// "Artist - Topic" is read as the artist.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/thread_annotations.h"
#include "player_components/controller_interfaces.h"
#include "utils/cache_utils.h"

class wxWindow;

namespace vt::player {

/// How many tracks' lyrics one player window keeps.
inline constexpr int MAX_LYRICS_CACHE_ENTRIES = 20;
/// The name of the lookup threads.
inline constexpr const char* LYRICS_FETCH_THREAD_NAME = "LyricsFetch";

/// What the lyrics services are asked: a guessed artist and title, and the length in whole
/// seconds when the playback engine knows it.
struct TrackQuery {
  std::string artist;
  std::string title;
  std::optional<long long> duration_seconds;
};

/// Lyrics and the name of the provider that found them; both empty when none were found.
struct LyricsAnswer {
  std::string lyrics;
  std::string source;
};

/// Looks up the lyrics of a query; blocks (a worker thread calls it). May throw.
using LyricsLookup = std::function<LyricsAnswer(const TrackQuery& query)>;
/// Starts `work` on a thread named `name`; throws when no thread can be started.
using LyricsThreadStarter = std::function<void(const std::string& name, std::function<void()> work)>;
/// The lyrics service of the program (the process's shared one, both services by priority).
[[nodiscard]] LyricsAnswer lookup_lyrics_with_service(const TrackQuery& query);

/// Shows the lyrics dialog modally over `parent` and destroys it afterwards. The dialog belongs
/// to the dialog layer, which this layer cannot name: start-up puts it in place, tests a fake.
using LyricsDialogOpener =
    std::function<void(wxWindow* parent, const std::string& title_text, const std::string& lyrics_text,
                       const std::string& export_title_hint)>;
/// Puts `opener` in place and returns the one it replaces. GUI thread.
LyricsDialogOpener set_lyrics_dialog_opener(LyricsDialogOpener opener);
/// The opener in place; empty until one is set (nothing is shown then).
[[nodiscard]] const LyricsDialogOpener& lyrics_dialog_opener();

// The query's text rules (no player needed).

/// Trimmed, with every run of white space one blank.
[[nodiscard]] std::string normalize_lyrics_value(std::string_view value);
/// A title without bracketed parts that hold a noise word ("(Official Video)", "[HD]"), and
/// without blanks and dashes at either end. Text outside brackets always stays.
[[nodiscard]] std::string strip_title_noise(std::string_view title);
/// (artist, title) guessed from a video title and its channel name; an artist equal to
/// `unknown_channel` (the player's text for a channel not known yet) counts as none.
[[nodiscard]] std::pair<std::string, std::string> guess_artist_and_title(std::string_view title,
                                                                         std::string_view channel,
                                                                         std::string_view unknown_channel);
/// Whether a query can be sent: artist and title both non-blank.
[[nodiscard]] bool query_is_ready(const TrackQuery& query);
/// The track signature: the video id trimmed (its letter case kept: ids differing only in case
/// are different videos), "|", the source address trimmed and lower-cased.
[[nodiscard]] std::string lyrics_track_signature(const std::optional<std::string>& video_id,
                                                 std::string_view source_url);
/// A duration in whole seconds, halves to even; none for a value that is not a finite number.
[[nodiscard]] std::optional<long long> whole_duration_seconds(const MpvValue& value);

class LyricsManager final : public LyricsApi {
 public:
  /// `lookup` none: the program's lyrics service; `start_thread` none: a named spawned thread.
  /// `lookup` runs on the thread `start_thread` starts.
  explicit LyricsManager(PlayerCore& player, VT_RUNS_ON_ITS_OWN_THREAD LyricsLookup lookup = {},
                         LyricsThreadStarter start_thread = {});
  ~LyricsManager() override;

  // LyricsApi
  void shutdown() override;
  void reset() override;
  void on_metadata_updated() override;
  void show_lyrics_dialog() override;
  void on_playback_started() override;
  [[nodiscard]] std::string get_status_text() override;

  /// The same request as `show_lyrics_dialog`.
  void toggle_reading() { show_lyrics_dialog(); }
  /// Positions change nothing: the lyrics have no timed display.
  void on_playback_time(double /*seconds*/) {}

  [[nodiscard]] TrackQuery snapshot_query() const;
  [[nodiscard]] std::string build_signature() const;
  /// Stores found lyrics for a track, most recent last, within `cache_bound`.
  void remember_lyrics(const std::string& signature, const std::string& lyrics, const std::string& source);

  /// The lyrics known for the track named by `current_signature` (empty: none).
  std::string current_lyrics;
  std::string current_source;
  /// The cache's bound; 0 or below keeps nothing.
  int cache_bound = MAX_LYRICS_CACHE_ENTRIES;

  [[nodiscard]] const std::string& current_signature() const { return current_signature_; }
  [[nodiscard]] bool loading() const { return loading_; }
  [[nodiscard]] const std::string& active_fetch_signature() const { return active_fetch_signature_; }
  [[nodiscard]] const std::string& open_when_ready_signature() const { return open_when_ready_signature_; }
  [[nodiscard]] std::uint64_t request_generation() const { return request_generation_; }
  /// Signatures of the cache, least recently used first.
  [[nodiscard]] std::vector<std::string> cached_signatures() const;

 private:
  struct Liveness {
    LyricsManager* owner;
  };
  void start_fetch(const std::string& signature, bool open_dialog);
  void finish_fetch(std::uint64_t generation, const std::string& signature, const TrackQuery& query,
                    const LyricsAnswer& answer);
  void open_dialog(const std::string& lyrics_text);
  void say(const std::string& key) const;

  LyricsLookup lookup_;
  LyricsThreadStarter start_thread_;
  std::string current_signature_;
  bool loading_ = false;
  RecencyMap<std::string, std::pair<std::string, std::string>> cache_;
  std::string active_fetch_signature_;
  std::uint64_t request_generation_ = 0;
  std::string open_when_ready_signature_;
  std::shared_ptr<Liveness> liveness_;
};

}  // namespace vt::player
