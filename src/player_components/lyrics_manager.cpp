// SPDX-License-Identifier: MIT
#include "player_components/lyrics_manager.h"

#include <wx/frame.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "base/threads.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "services/lyrics/service.h"
#include "utils/error_logger.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"

namespace vt::player {

namespace {

// Matched as substrings of bracket text that was lower-cased first, so entries must be lower-case
// themselves; "remaster" also catches "(Remastered 2011)".
constexpr std::array<std::string_view, 10> NOISE_WORDS = {"official", "video", "audio",    "lyrics",  "lyric",
                                                          "hd",       "4k",    "remaster", "version", "live"};
// Tried in this order: the order decides, not where they stand in the title.
constexpr std::array<std::string_view, 5> TITLE_SEPARATORS = {" - ", " \u2013 ", " \u2014 ", " | ", ": "};

// A function-local static is built on first use, so the slot is valid however early an opener is
// set.
LyricsDialogOpener& opener_slot() {
  static LyricsDialogOpener opener;
  return opener;
}

// The detour through UTF-32 folds whole code points, so letters outside ASCII change case too.
std::string lower(std::string_view text) {
  return unicode::to_utf8(unicode::to_lower(unicode::to_u32(text)));
}

bool holds_noise_word(std::string_view inner) {
  const std::string folded = lower(inner);
  for (std::string_view word : NOISE_WORDS) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

/// Removes every bracketed part (`open` ... first `close`, scanned left to right without
/// overlap) whose inner text holds a noise word; other parts stay as they were.
std::string drop_noisy_brackets(const std::string& text, char open, char close) {
  // "Song (Official Video) (Remix)" copies "Song ", skips the first part, then copies " " and
  // "(Remix)". Two blanks now stand side by side, which the caller collapses.
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find(open, pos);
    if (start == std::string::npos) break;
    // The first close ends the part even when brackets nest: in "(a (live) b)" the inner text is
    // "a (live", so that much goes and " b)" stays.
    const std::size_t end = text.find(close, start + 1);
    // An opening bracket that is never closed ends the scan, and the append after the loop keeps
    // it with all the text behind it.
    if (end == std::string::npos) break;
    out.append(text, pos, start - pos);
    const std::string_view inner(text.data() + start + 1, end - start - 1);
    if (!holds_noise_word(inner)) out.append(text, start, end - start + 1);
    pos = end + 1;
  }
  // When the last close is the final byte, pos equals the size and nothing is appended; a larger
  // pos would make append throw.
  out.append(text, std::min(pos, text.size()), std::string::npos);
  return out;
}

bool is_edge_dash_or_blank(char32_t c) { return c == U' ' || c == U'-' || c == U'\u2013' || c == U'\u2014'; }
bool is_dash(char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; }

std::u32string_view trim_end(std::u32string_view text) {
  while (!text.empty() && unicode::is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

/// "Artist - Topic" (any dash, blanks optional, "topic" in any letter case) gives "Artist".
std::string without_topic_suffix(std::string_view channel) {
  // One element per code point lets a single back() test recognise the long dashes, which take
  // three bytes each in UTF-8.
  const std::u32string text = unicode::to_u32(channel);
  std::u32string_view rest = trim_end(text);
  constexpr std::u32string_view TOPIC = U"topic";
  if (rest.size() < TOPIC.size()) return std::string(channel);
  // Compares the last five code points and folds only ASCII capitals. A mismatch returns the
  // channel exactly as it came, trailing blanks included.
  for (std::size_t i = 0; i < TOPIC.size(); ++i) {
    char32_t c = rest[rest.size() - TOPIC.size() + i];
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    if (c != TOPIC[i]) return std::string(channel);
  }
  rest.remove_suffix(TOPIC.size());
  rest = trim_end(rest);
  // The dash is what marks the suffix: "Hot Topic" leaves "Hot", which ends in no dash, and a
  // channel named just "Topic" leaves nothing, so both are returned whole.
  if (rest.empty() || !is_dash(rest.back())) return std::string(channel);
  rest.remove_suffix(1);
  return unicode::to_utf8(rest);
}

std::string clean_trimmed(std::string_view text) { return unicode::trim_utf8(clean_display_text(text)); }

std::optional<double> number_of(const MpvValue& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const std::string text(utf8::strip(value.get<std::string>()));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // The text must be a number to its last character: "12.5" is taken and "12.5s" is not. strtod
  // also accepts "inf" and "nan", which whole_duration_seconds refuses afterwards.
  const double parsed = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return parsed;
}

}  // namespace

LyricsAnswer lookup_lyrics_with_service(const TrackQuery& query) {
  std::optional<double> duration;
  if (query.duration_seconds) duration = static_cast<double>(*query.duration_seconds);
  auto found = services::lyrics::LyricsService::fetch_lyrics(query.artist, query.title, duration);
  if (!found) return {};
  return {found->lyrics, found->provider};
}

LyricsDialogOpener set_lyrics_dialog_opener(LyricsDialogOpener opener) {
  // The moved-from slot holds an unspecified value until the next line overwrites it.
  LyricsDialogOpener previous = std::move(opener_slot());
  opener_slot() = std::move(opener);
  return previous;
}

const LyricsDialogOpener& lyrics_dialog_opener() { return opener_slot(); }

std::string normalize_lyrics_value(std::string_view value) { return utf8::collapse_white_space(value); }

std::string strip_title_noise(std::string_view title) {
  const std::string normalized = normalize_lyrics_value(title);
  if (normalized.empty()) return {};
  // Round brackets go first and the square pass works on what is left: "Song [Live (HD)]" becomes
  // "Song [Live ]" and then "Song ".
  const std::string kept = drop_noisy_brackets(drop_noisy_brackets(normalized, '(', ')'), '[', ']');
  const std::u32string text = unicode::to_u32(utf8::collapse_white_space(kept));
  std::u32string_view view = text;
  while (!view.empty() && is_edge_dash_or_blank(view.front())) view.remove_prefix(1);
  while (!view.empty() && is_edge_dash_or_blank(view.back())) view.remove_suffix(1);
  // A title made up only of decorations, such as "(Official Video)", comes out empty, which leaves
  // the query not ready.
  return unicode::to_utf8(view);
}

std::pair<std::string, std::string> guess_artist_and_title(std::string_view raw_title,
                                                           std::string_view channel,
                                                           std::string_view unknown_channel) {
  std::string title = strip_title_noise(clean_trimmed(raw_title));
  std::string artist = unicode::trim_utf8(without_topic_suffix(clean_trimmed(channel)));
  // A split title overrides the artist taken from the channel. "Ann - Blue Sky" gives "Ann" and
  // "Blue Sky"; "A: B - C" gives "A: B" and "C", because " - " is tried before ": ".
  for (std::string_view separator : TITLE_SEPARATORS) {
    const std::size_t at = title.find(separator);
    if (at == std::string::npos) continue;
    std::string left = unicode::trim_utf8(std::string_view(title).substr(0, at));
    std::string right = unicode::trim_utf8(std::string_view(title).substr(at + separator.size()));
    // A separator with nothing on one side is no split; the next separator is tried, and if none
    // fits the channel remains the artist.
    if (left.empty() || right.empty()) continue;
    artist = std::move(left);
    title = std::move(right);
    break;
  }
  // The placeholder is emptied so that query_is_ready fails and the lookup waits for a real
  // channel name, rather than searching for the placeholder text.
  if (artist == unknown_channel) artist.clear();
  return {normalize_lyrics_value(artist), normalize_lyrics_value(title)};
}

bool query_is_ready(const TrackQuery& query) {
  return !utf8::strip(query.artist).empty() && !utf8::strip(query.title).empty();
}

std::string lyrics_track_signature(const std::optional<std::string>& video_id, std::string_view source_url) {
  // The "|" is there even without an id and an address, so a built signature is never empty and
  // cannot match a signature member that was cleared.
  return unicode::trim_utf8(video_id.value_or(std::string())) + "|" + lower(unicode::trim_utf8(source_url));
}

std::optional<long long> whole_duration_seconds(const MpvValue& value) {
  const std::optional<double> seconds = number_of(value);
  // Beyond this no length is real, and the whole number would not fit.
  if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e15) return std::nullopt;
  // With the default rounding mode 212.5 gives 212 and 213.5 gives 214.
  return static_cast<long long>(std::nearbyint(*seconds));  // halves to even
}

// The default starter drops what spawn returns, so nothing here waits for a lookup thread. Lookups
// reach the manager only through liveness_, which points back to it.
LyricsManager::LyricsManager(PlayerCore& player, LyricsLookup lookup, LyricsThreadStarter start_thread)
    : LyricsApi(player),
      lookup_(lookup ? std::move(lookup) : LyricsLookup(lookup_lyrics_with_service)),
      start_thread_(start_thread
                        ? std::move(start_thread)
                        : LyricsThreadStarter([](const std::string& name, std::function<void()> work) {
                            (void)spawn(name, std::move(work));
                          })),
      liveness_(std::make_shared<Liveness>(Liveness{this})) {}

// A result still queued finds a null owner and is dropped. The pointer has no lock, so the manager
// must be destroyed on the thread that runs the posted results.
LyricsManager::~LyricsManager() { liveness_->owner = nullptr; }

void LyricsManager::say(const std::string& key) const {
  if (player.speak) player.speak(_(key), false);
}

// State and cache

void LyricsManager::reset() {
  // A running lookup is not stopped; raising the generation makes finish_fetch ignore its answer.
  // The cache survives a reset, so a track played again needs no new lookup.
  ++request_generation_;
  current_lyrics.clear();
  current_source.clear();
  current_signature_.clear();
  loading_ = false;
  active_fetch_signature_.clear();
  open_when_ready_signature_.clear();
}

void LyricsManager::shutdown() {
  // Resetting first disowns the running lookup, so its late answer cannot refill the cache emptied
  // next.
  reset();
  cache_.clear();
}

void LyricsManager::remember_lyrics(const std::string& signature, const std::string& lyrics,
                                    const std::string& source) {
  cache_.store(signature, {lyrics, source});
  // Makes this entry the most recent one, so the trimming below, which takes from the front,
  // reaches it last.
  cache_.move_to_back(signature);
  // Checked before the cast below: a negative bound turned into std::size_t would be huge and
  // nothing would ever be evicted.
  if (cache_bound <= 0) {
    cache_.clear();
    return;
  }
  while (cache_.size() > static_cast<std::size_t>(cache_bound)) cache_.pop_front();
}

std::vector<std::string> LyricsManager::cached_signatures() const {
  std::vector<std::string> keys;
  for (const auto& entry : cache_) keys.push_back(entry.first);
  return keys;
}

// The track

std::string LyricsManager::build_signature() const {
  return lyrics_track_signature(player.state.current_video_id.get(), player.state.current_source_url.get());
}

TrackQuery LyricsManager::snapshot_query() const {
  // The placeholder is fetched through the same translation lookup as the interface texts, so it
  // is compared in the language in use.
  auto [artist, title] = guess_artist_and_title(player.state.current_title.get(),
                                                player.state.current_channel.get(), _("unknown_channel"));
  TrackQuery query{std::move(artist), std::move(title), std::nullopt};
  if (const auto core = player.state.core()) {
    try {
      const MpvValue duration = core->get_property("duration");
      const auto seconds = whole_duration_seconds(duration);
      // A length of zero is no length: the engine has not measured the file yet.
      if (seconds && !(duration.is_number() && duration.get<double>() == 0.0))
        query.duration_seconds = seconds;
    } catch (const std::exception&) {
      // No length known: the query goes without one.
    }
  }
  return query;
}

// Requests and lookups

void LyricsManager::show_lyrics_dialog() {
  if (player.state.is_loading.load()) {
    say("player_loading");
    return;
  }
  const std::optional<std::string> video_id = player.state.current_video_id.get();
  // A title alone is enough to go on; only a track with neither id nor title counts as nothing
  // loaded.
  if ((!video_id || video_id->empty()) && player.state.current_title.get().empty()) {
    say("player_no_video_loaded");
    return;
  }
  const std::string signature = build_signature();
  if (const auto* cached = cache_.find(signature)) {
    // Copied so the text does not depend on the cache entry while that is moved and while the
    // dialog is open.
    const auto entry = *cached;
    cache_.move_to_back(signature);
    current_lyrics = entry.first;
    current_source = entry.second;
    current_signature_ = signature;
    open_dialog(entry.first);
    return;
  }
  // Reached when the cache no longer holds the track, for instance with a cache_bound of 0, while
  // its lyrics are still the current ones.
  if (!current_lyrics.empty() && current_signature_ == signature) {
    open_dialog(current_lyrics);
    return;
  }
  // A repeated request joins the running lookup instead of starting a second one, and finish_fetch
  // opens the dialog when the answer arrives.
  if (loading_ && active_fetch_signature_ == signature) {
    open_when_ready_signature_ = signature;
    say("lyrics_loading");
    return;
  }
  say("lyrics_loading");
  if (!query_is_ready(snapshot_query())) {
    // Waits for better metadata (on_metadata_updated starts the lookup then).
    open_when_ready_signature_ = signature;
    return;
  }
  start_fetch(signature, true);
}

void LyricsManager::start_fetch(const std::string& signature, bool open_dialog) {
  // A new number for each lookup makes the answer of any earlier one stale, even for the same
  // track.
  const std::uint64_t generation = ++request_generation_;
  const TrackQuery query = snapshot_query();
  // Set before the thread starts, because a failed start may call finish_fetch directly, and that
  // drops answers whose signature is not the active one.
  loading_ = true;
  active_fetch_signature_ = signature;
  if (open_dialog) open_when_ready_signature_ = signature;

  // The worker gets copies and a weak reference, never `this`, so the manager may be destroyed
  // while a lookup is blocked.
  std::weak_ptr<Liveness> weak = liveness_;
  std::shared_ptr<Dispatcher> dispatcher = player.dispatcher;
  auto hand_back = [weak, dispatcher, generation, signature, query](LyricsAnswer answer) {
    if (!dispatcher) return;
    // The owner is tested inside the posted task, on the thread that then uses it, so the manager
    // cannot vanish between the test and the call.
    dispatcher->post([weak, generation, signature, query, answer = std::move(answer)] {
      const auto live = weak.lock();
      if (live && live->owner != nullptr) live->owner->finish_fetch(generation, signature, query, answer);
    });
  };
  try {
    start_thread_(LYRICS_FETCH_THREAD_NAME, [lookup = lookup_, query, hand_back] {
      LyricsAnswer answer;
      try {
        answer = lookup(query);
      } catch (const std::exception& error) {
        // Handed back as nothing found, so the manager never stays loading for this track.
        ErrorLogger::warning(std::string("Lyrics lookup failed: ") + error.what());
        answer = {};
      } catch (...) {
        ErrorLogger::warning("Lyrics lookup failed: unknown error");
        answer = {};
      }
      hand_back(std::move(answer));
    });
  } catch (const std::exception& error) {
    ErrorLogger::warning(std::string("Could not start the lyrics lookup: ") + error.what());
    // A failed start ends like an empty answer, which clears the loading state. Without a
    // dispatcher it is finished directly, since this is still the caller's own thread.
    if (dispatcher) {
      hand_back({});
    } else {
      finish_fetch(generation, signature, query, {});
    }
  }
}

void LyricsManager::finish_fetch(std::uint64_t generation, const std::string& signature,
                                 const TrackQuery& query, const LyricsAnswer& answer) {
  // Returns before touching any state, because loading_ may already belong to a newer request. If
  // lookup 4 was running and a reset made the generation 5, its answer stops here.
  if (generation != request_generation_ || signature != active_fetch_signature_) return;
  // Read before the wish is cleared further down; it decides whether the user hears about the
  // result or it is only stored.
  const bool should_open = open_when_ready_signature_ == signature;
  loading_ = false;
  active_fetch_signature_.clear();
  // The track changed or the window is going away, so the answer is dropped and no dialog opens
  // over something else.
  if (!player.is_window_available() || signature != build_signature()) {
    open_when_ready_signature_.clear();
    return;
  }
  const TrackQuery current = snapshot_query();
  // Even found lyrics are discarded here, as they answer an outdated guess. The repeats end once
  // artist and title stay the same during a lookup; a changed duration alone causes none.
  if ((current.artist != query.artist || current.title != query.title) && query_is_ready(current)) {
    // Better metadata arrived while the lookup ran: ask again with it.
    start_fetch(signature, should_open);
    return;
  }
  // Cleared before the dialog opens, so a metadata update arriving meanwhile finds no waiting
  // request to serve.
  open_when_ready_signature_.clear();
  if (answer.lyrics.empty()) {
    if (should_open) say("lyrics_not_found");
    debug_line("Lyrics not found for artist='" + query.artist + "' title='" + query.title + "'");
    return;
  }
  current_lyrics = answer.lyrics;
  current_source = answer.source;
  current_signature_ = signature;
  remember_lyrics(signature, current_lyrics, current_source);
  if (should_open) {
    say("lyrics_found");
    open_dialog(current_lyrics);
  }
}

void LyricsManager::open_dialog(const std::string& lyrics_text) {
  const std::string display_title = player.get_display_title();
  const LyricsDialogOpener& opener = lyrics_dialog_opener();
  if (!opener) return;
  wxWindow* parent = nullptr;
  if (player.window_port != nullptr) parent = player.window_port->frame();
  opener(parent, _("lyrics_dialog_title_with_track", {{"title", display_title}}), lyrics_text, display_title);
}

// Playback events

void LyricsManager::on_playback_started() {
  const std::string signature = build_signature();
  // Restarting the same track keeps its lyrics.
  if (signature == current_signature_) return;
  current_lyrics.clear();
  current_source.clear();
  // The signature is set although no lyrics are known yet, so it alone does not mean lyrics exist;
  // show_lyrics_dialog also tests that the text is not empty. A lookup already running for this
  // track stays valid.
  current_signature_ = signature;
}

void LyricsManager::on_metadata_updated() {
  const std::string signature = build_signature();
  // Goes on only when the user's request for this very track is still waiting; metadata alone
  // never starts a lookup.
  if (open_when_ready_signature_ != signature || !current_lyrics.empty() || cache_.contains(signature))
    return;
  // The running lookup needs no help: finish_fetch compares the metadata itself and asks again if
  // it changed.
  if (loading_ && active_fetch_signature_ == signature) return;
  if (!query_is_ready(snapshot_query())) return;
  start_fetch(signature, true);
}

std::string LyricsManager::get_status_text() {
  if (loading_) return _("lyrics_status_loading");
  // Looks at the current lyrics only, so a track whose lyrics are merely cached reads as
  // unavailable until the user asks for them.
  return _(current_lyrics.empty() ? "lyrics_status_unavailable" : "lyrics_status_available");
}

}  // namespace vt::player
