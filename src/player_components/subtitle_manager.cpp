// SPDX-License-Identifier: MIT
#include "player_components/subtitle_manager.h"

#include <wx/frame.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "base/strings.h"
#include "base/utf8.h"
#include "core/config.h"
#include "core/translations.h"
#include "player_components/mpv/event_thread_hold.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "player_components/player_port.h"
#include "utils/settings_catalogue.h"
#include "utils/unicode_text.h"

namespace vt::player {

namespace {

// Keeps the subtitle session of the playing item, sets the chosen track in libmpv and speaks its
// lines. Playback start, a retry or a user command leads through refresh_catalog to select_track,
// which sets "sid"; each change of "sub-text" is then cleaned, put in a one-line slot and spoken
// by a posted flush. mutex_ guards session, catalogue and retry state, delivery_mutex_ only the
// slot; the two are never held together, and the core and speech are called with neither held.
// Retries, failure reports and lines carry the session's generation, which new_session raises, so
// late ones are dropped.
SubtitleTrackChooser& subtitle_chooser_slot() {
  static SubtitleTrackChooser chooser;
  return chooser;
}

std::string setting_name(settings::Setting setting) { return std::string(settings::spec(setting).name); }

/// A stored yes/no as the settings store writes it (a number, or a word); none when unreadable.
std::optional<bool> stored_flag(const std::string& text) {
  // Trimmed and lowered first, so " Yes" reads as "yes". Other words give none, and the caller
  // then falls back to its default.
  const std::string word = ascii_lower(trim_ascii_view(text));
  if (word == "1" || word == "true" || word == "yes" || word == "on") return true;
  if (word == "0" || word == "false" || word == "no" || word == "off") return false;
  return std::nullopt;
}

/// A track id as libmpv takes it for "sid".
MpvOptionValue sid_value(const Record& track_id) {
  // Integers go as numbers and strings without the quotes that dump() would put around them.
  if (track_id.is_number_integer()) return track_id.get<std::int64_t>();
  if (track_id.is_string()) return track_id.get<std::string>();
  return track_id.dump();
}

// The two phases in which a track is selected; text changes and load errors are ignored in the
// others.
bool is_reading_phase(SubtitlePhase phase) {
  return phase == SubtitlePhase::Loading || phase == SubtitlePhase::Active;
}

}  // namespace

// Hands back the earlier chooser so that a caller can put it back later. With an empty chooser
// set, show_track_selector opens nothing.
SubtitleTrackChooser set_subtitle_track_chooser(SubtitleTrackChooser chooser) {
  SubtitleTrackChooser previous = std::move(subtitle_chooser_slot());
  subtitle_chooser_slot() = std::move(chooser);
  return previous;
}

SubtitleManager::SubtitleManager(PlayerCore& player) : SubtitleApi(player) {
  // The preference is read before the phase is set, because the phase follows from it.
  reading_enabled_ = load_preference();
  session_.phase = reading_enabled_ ? SubtitlePhase::Discovering : SubtitlePhase::Disabled;
}

// State

bool SubtitleManager::subtitle_reading_enabled() const {
  std::lock_guard lock(mutex_);
  return reading_enabled_;
}

// Returns a copy taken under the lock, so the caller sees one consistent state even if the session
// changes right after.
SubtitleSession SubtitleManager::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

bool SubtitleManager::retry_pending() const {
  std::lock_guard lock(mutex_);
  return retry_pending_;
}

void SubtitleManager::say(const std::string& text) const {
  // Subtitle messages follow the speech in progress rather than cut it off.
  if (player.speak) player.speak(text, false);
}

void SubtitleManager::new_session(SubtitlePhase phase) {
  // Both calls take their own locks, so they come before mutex_ is taken here.
  stop_retry();
  clear_pending_delivery();
  std::lock_guard lock(mutex_);
  SubtitleSession next;
  // Raising the generation is what makes retries, failure reports and lines of the old session
  // stale. The fresh record also empties the set of failed track ids.
  next.generation = session_.generation + 1;
  next.phase = phase;
  session_ = std::move(next);
  // The new session starts again with the first retry delay.
  retry_index_ = 0;
  // Callers that want to carry a selection over must store it after this call, as
  // restart_for_new_core does.
  rebuilt_selection_.reset();
}

// The gate for delayed work: true only for the same generation, with reading on, a phase other
// than Disabled or Closed, and a window. Failed still passes, so callers that need a narrower
// phase check it themselves.
bool SubtitleManager::session_is_current(std::uint64_t generation) const {
  {
    std::lock_guard lock(mutex_);
    if (generation != session_.generation || !reading_enabled_) return false;
    if (session_.phase == SubtitlePhase::Disabled || session_.phase == SubtitlePhase::Closed) return false;
  }
  // Asked after the block above has released the lock.
  return window_available();
}

bool SubtitleManager::window_available() const { return player.is_window_available(); }

std::string SubtitleManager::preferred_language() const {
  if (player.main_app_frame == nullptr) return std::string(config::DEFAULT_SUBTITLE_LANGUAGE);
  try {
    const auto stored =
        player.main_app_frame->read_setting(setting_name(settings::Setting::SubtitleLanguage));
    // The default stands in when there is no main window, nothing is stored or the read throws, so
    // choosing a track never fails over a setting.
    return stored ? *stored : std::string(config::DEFAULT_SUBTITLE_LANGUAGE);
  } catch (...) {
    return std::string(config::DEFAULT_SUBTITLE_LANGUAGE);
  }
}

bool SubtitleManager::load_preference() const {
  if (player.main_app_frame == nullptr) return config::DEFAULT_SUBTITLE_READING;
  try {
    const auto stored = player.main_app_frame->read_setting(setting_name(settings::Setting::SubtitleReading));
    if (!stored) return config::DEFAULT_SUBTITLE_READING;
    // A stored word that stored_flag cannot read counts like no stored value.
    return stored_flag(*stored).value_or(config::DEFAULT_SUBTITLE_READING);
  } catch (...) {
    return config::DEFAULT_SUBTITLE_READING;
  }
}

void SubtitleManager::save_preference() {
  const bool enabled = subtitle_reading_enabled();
  try {
    // Thrown so that a missing main window ends in the same debug line as a failed write. Either
    // way the choice still holds in memory.
    if (player.main_app_frame == nullptr) throw std::runtime_error("no main window");
    (void)player.main_app_frame->write_setting(setting_name(settings::Setting::SubtitleReading),
                                               enabled ? "1" : "0");
  } catch (const std::exception& error) {
    if (debug_player_enabled())
      debug_line(std::string("Could not save subtitle preference: ") + error.what());
  }
}

// The player's fixed points

void SubtitleManager::configure_mpv(MpvCore& core) {
  // Sets the starting state of a new core: no automatic loading of subtitle files, no track
  // selected until select_track names one, and subtitles visible.
  const std::pair<const char*, MpvOptionValue> options[] = {
      {"sub_auto", std::string("no")}, {"sid", std::int64_t{0}}, {"sub_visibility", true}};
  for (const auto& [name, value] : options) {
    // Each option has its own try, so one refused option does not keep the others from being set.
    try {
      core.set_option(mpv_option_name(name), value);
    } catch (const std::exception& error) {
      if (debug_player_enabled()) {
        // The only bool in the list is true, so the fixed word is enough for the log.
        const std::string shown = std::holds_alternative<bool>(value) ? "True" : mpv_option_text(value);
        debug_line(std::string("Subtitle MPV option failed: ") + name + "=" + shown + ": " + error.what());
      }
    }
  }
  restart_for_new_core();
}

void SubtitleManager::restart_for_new_core() {
  // The caption track added to the old core is not on the new one: the new core's start adds
  // it again.
  cancel_source_caption();
  source_caption_queued_ = false;
  std::optional<std::pair<SubtitleTrack, SubtitleSelectionOrigin>> selection;
  {
    std::lock_guard lock(mutex_);
    // Without a selected track there is nothing to carry over, and the session stays as it is.
    if (!reading_enabled_ || !is_reading_phase(session_.phase)) return;
    // Looked up in the stored catalogue, which still describes the old core; a refresh here would
    // replace it with the new core's tracks.
    if (const auto track = catalog_.by_id(session_.selected_track_id))
      selection.emplace(*track, session_.selection_origin);
  }
  // The order matters: new_session wipes the session and rebuilt_selection_, so the selection is
  // copied before it and stored after it.
  new_session(SubtitlePhase::Discovering);
  std::lock_guard lock(mutex_);
  catalog_ = SubtitleTrackCatalog();
  rebuilt_selection_ = std::move(selection);
}

bool SubtitleManager::reselect_after_rebuild() {
  std::optional<std::pair<SubtitleTrack, SubtitleSelectionOrigin>> previous;
  {
    std::lock_guard lock(mutex_);
    // Taken out, not just read, so the old selection is tried once and cannot come back at a later
    // start.
    previous = std::exchange(rebuilt_selection_, std::nullopt);
  }
  if (!previous) return false;
  const auto track = refresh_catalog().by_id(previous->first.track_id);
  // An id alone is not enough, since a new core may give the same number to another track.
  // Language and title must match too; otherwise the caller goes on to the automatic choice.
  if (!track || track->language != previous->first.language || track->title != previous->first.title)
    return false;
  // Keeps the earlier origin, so a track the user picked by hand still counts as a manual choice.
  return select_track(track, previous->second, false);
}

void SubtitleManager::setup_observers(MpvCore& core) {
  try {
    core.observe_property("sub-text", MpvFormat::Node,
                          [self = player.self_ref, this](const std::string&, const MpvValue& value) {
                            // Held for the whole call, and let go on the GUI thread.
                            if (const EventThreadHold alive(self); alive) handle_sub_text_change(value);
                          });
  } catch (const std::exception& error) {
    if (debug_player_enabled())
      debug_line(std::string("Could not observe subtitle property: ") + error.what());
  }
}

// Runs at playback start and tries, in order, the selection saved from a replaced core, the
// preferred track, and a delayed retry. The caption request comes before the check for reading, so
// it is made with reading off as well.
void SubtitleManager::on_playback_started() {
  (void)queue_original_auto_caption();
  if (!subtitle_reading_enabled() || !player.state.core()) return;
  {
    std::lock_guard lock(mutex_);
    const SubtitlePhase phase = session_.phase;
    // A failed or closed session is not revived, and a running selection is not replaced, if
    // playback start is reported again.
    if (phase == SubtitlePhase::Failed || phase == SubtitlePhase::Closed || is_reading_phase(phase)) return;
  }
  if (reselect_after_rebuild() || activate_preferred_if_available()) return;
  {
    std::lock_guard lock(mutex_);
    // schedule_retry does nothing in another phase, so this has to be set first.
    session_.phase = SubtitlePhase::Discovering;
  }
  schedule_retry();
}

// Prepares for another item: selection, catalogue and pending speech go, while the user's choice
// to have subtitles read stays.
void SubtitleManager::reset() {
  cancel_source_caption();
  source_caption_queued_ = false;
  bool reading = false;
  {
    std::lock_guard lock(mutex_);
    enable_when_source_ready_ = false;
    reading = reading_enabled_;
  }
  // new_session takes mutex_ itself, which is why the flag was copied out in a block of its own.
  new_session(reading ? SubtitlePhase::Discovering : SubtitlePhase::Disabled);
  std::lock_guard lock(mutex_);
  catalog_ = SubtitleTrackCatalog();
}

void SubtitleManager::shutdown() {
  cancel_source_caption();
  source_caption_queued_ = false;
  stop_retry();
  clear_pending_delivery();
  std::lock_guard lock(mutex_);
  enable_when_source_ready_ = false;
  SubtitleSession closed;
  // The raised generation and the Closed phase each make session_is_current refuse work that is
  // still on its way.
  closed.generation = session_.generation + 1;
  closed.phase = SubtitlePhase::Closed;
  session_ = std::move(closed);
  catalog_ = SubtitleTrackCatalog();
}

std::string SubtitleManager::get_status_text() {
  Record selected;
  {
    std::lock_guard lock(mutex_);
    if (!reading_enabled_) return _("subtitle_status_off");
    // Answered before the track lookup, because a failure has already cleared the selected id.
    if (session_.phase == SubtitlePhase::Failed) return _("subtitle_track_load_failed");
    selected = session_.selected_track_id;
  }
  // Outside the lock, since refresh_catalog takes it again and asks the core.
  const auto track = refresh_catalog().by_id(selected);
  if (!selected.is_null() && track) return _("subtitle_status_on", {{"track", track->label()}});
  return _("subtitle_status_on_no_track");
}

// Tracks

SubtitleTrackCatalog SubtitleManager::refresh_catalog() {
  SubtitleTrackCatalog catalog;
  if (const auto core = player.state.core()) {
    try {
      catalog = SubtitleTrackCatalog::from_mpv(core->get_property("track-list"));
    } catch (const std::exception& error) {
      if (debug_player_enabled()) debug_line(std::string("Error reading subtitle tracks: ") + error.what());
    }
  }
  std::lock_guard lock(mutex_);
  catalog_ = catalog;
  return catalog;
}

// Null stands for "not known": no core, or a read that failed.
Record SubtitleManager::current_sid() const {
  const auto core = player.state.core();
  if (!core) return Record();
  try {
    return core->get_property("sid");
  } catch (...) {
    return Record();
  }
}

// False means that no track fits yet, for instance because none in the preferred language is
// listed; callers then usually schedule a retry.
bool SubtitleManager::activate_preferred_if_available() {
  const auto track = refresh_catalog().preferred(preferred_language());
  if (!track) return false;
  return select_track(track, SubtitleSelectionOrigin::Automatic, false);
}

bool SubtitleManager::select_track(const std::optional<SubtitleTrack>& track, SubtitleSelectionOrigin origin,
                                   bool new_generation) {
  const auto core = player.state.core();
  if (!track || !core) return false;
  // Done before the core is told, so waiting lines of the previous track are dropped. Automatic
  // choices pass false and keep the generation they were started under.
  if (new_generation) new_session(SubtitlePhase::Discovering);
  // A refusal is not caught: the caller's command ends here, unannounced and unsaved.
  core->set_option("sid", sid_value(track->track_id));
  std::lock_guard lock(mutex_);
  // Loading lasts until the first line of text arrives; handle_sub_text_change then moves to
  // Active.
  session_.phase = SubtitlePhase::Loading;
  session_.selected_track_id = track->track_id;
  session_.selection_origin = origin;
  session_.current_text.clear();
  // Forgotten so that the new track's first line is spoken even if it equals the last one of the
  // old track.
  session_.last_spoken_text.clear();
  return true;
}

std::vector<Record> SubtitleManager::get_tracks_for_dialog() {
  if (!player.state.core()) return {};
  return refresh_catalog().as_dicts();
}

// The user's commands

void SubtitleManager::set_sid_off() {
  if (const auto core = player.state.core()) {
    try {
      // A refusal is ignored: with reading off or the track failed, the session state already
      // stops the speech.
      core->set_option("sid", std::int64_t{0});
    } catch (...) {
    }
  }
}

void SubtitleManager::disable_reading() {
  {
    std::lock_guard lock(mutex_);
    // Cleared first, so text arriving from now on is ignored while the session is replaced and the
    // track switched off.
    reading_enabled_ = false;
  }
  new_session(SubtitlePhase::Disabled);
  set_sid_off();
}

void SubtitleManager::toggle_reading() {
  // With reading on, T switches it off whatever the item holds: the user must always be able to
  // silence subtitles, also on an item without tracks or without a core.
  if (subtitle_reading_enabled()) {
    disable_reading();
    say(_("subtitle_reading_off"));
    save_preference();
    return;
  }
  if (!player.state.core()) {
    say(_("player_not_available"));
    return;
  }
  if (refresh_catalog().empty()) {
    // Without tracks, reading stays off for now. If a caption track could be queued, the flag
    // below remembers the wish; otherwise the user hears that there are none.
    if (queue_original_auto_caption()) {
      {
        std::lock_guard lock(mutex_);
        enable_when_source_ready_ = true;
      }
      say(_("player_loading"));
    } else {
      say(_("subtitle_no_tracks"));
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    reading_enabled_ = true;
  }
  // Puts the phase at Discovering with a full set of retries, which the next line relies on if no
  // track fits yet.
  new_session(SubtitlePhase::Discovering);
  if (!activate_preferred_if_available()) schedule_retry();
  say(_("subtitle_reading_on"));
  save_preference();
}

void SubtitleManager::cycle_track() {
  if (!player.state.core()) {
    say(_("player_not_available"));
    return;
  }
  const SubtitleTrackCatalog catalog = refresh_catalog();
  if (catalog.empty()) {
    say(_("subtitle_no_tracks"));
    return;
  }
  Record current = session().selected_track_id;
  // The session knows no track when reading is off or nothing was selected, so the core's own
  // "sid" tells where to go on from.
  if (current.is_null()) current = current_sid();
  const auto& tracks = catalog.tracks();
  std::size_t next = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].track_id == current) {
      // Wraps round: with three tracks and the last one current, i is 2 and (2 + 1) % 3 is 0, the
      // first. If the current id is not in the list, next stays 0 as well.
      next = (i + 1) % tracks.size();
      break;
    }
  }
  const SubtitleTrack& track = tracks[next];
  {
    std::lock_guard lock(mutex_);
    // Choosing a track by hand also turns reading on, and save_preference below stores that.
    reading_enabled_ = true;
  }
  (void)select_track(track, SubtitleSelectionOrigin::Manual, true);
  save_preference();
  say(_("subtitle_track_selected", {{"track", track.label()}}));
}

void SubtitleManager::select_track_by_id(const Record& track_id) {
  if (!player.state.core()) return;
  // The id is looked up in a fresh catalogue, because the tracks may have changed while the dialog
  // was open. An id that is gone changes nothing and says nothing.
  const auto track = refresh_catalog().by_id(track_id);
  if (!track) return;
  {
    std::lock_guard lock(mutex_);
    reading_enabled_ = true;
  }
  (void)select_track(track, SubtitleSelectionOrigin::Manual, true);
  save_preference();
  say(_("subtitle_track_selected", {{"track", track->label()}}));
}

void SubtitleManager::show_track_selector() {
  // Checked before the core, so during loading the user hears that the item is loading, not that
  // the player is missing.
  if (player.state.is_loading.load()) {
    say(_("player_loading"));
    return;
  }
  if (!player.state.core()) {
    say(_("player_not_available"));
    return;
  }
  const std::vector<Record> tracks = get_tracks_for_dialog();
  if (tracks.empty()) {
    say(_("subtitle_no_tracks"));
    return;
  }
  const SubtitleTrackChooser& chooser = subtitle_chooser_slot();
  if (!chooser) return;
  wxWindow* parent = player.window_port ? player.window_port->frame() : nullptr;
  // No choice leaves track and reading as they were.
  if (const std::optional<Record> chosen = chooser(parent, tracks)) select_track_by_id(*chosen);
}

// Retries

void SubtitleManager::stop_retry() {
  std::lock_guard lock(mutex_);
  // A task already posted is not withdrawn; it still runs, finds another token and returns.
  ++retry_token_;
  retry_pending_ = false;
}

// Plans one more search for a track. Cancelling first keeps at most one retry valid, and each call
// uses the next delay of the list; once they are used up, nothing more is planned until
// new_session starts the list again.
void SubtitleManager::schedule_retry() {
  stop_retry();
  std::uint64_t generation = 0;
  std::uint64_t token = 0;
  int delay_ms = 0;
  {
    std::lock_guard lock(mutex_);
    if (session_.phase != SubtitlePhase::Discovering || retry_index_ >= std::size(RETRY_DELAYS_MS)) return;
    delay_ms = RETRY_DELAYS_MS[retry_index_++];
    generation = session_.generation;
    token = retry_token_;
    retry_pending_ = true;
  }
  if (!player.dispatcher) return;
  // The task keeps only a weak hold on the player and touches this manager only after locking it,
  // so it does nothing if the player is gone.
  player.dispatcher->post_later(std::chrono::milliseconds(delay_ms),
                                [self = player.self_ref, this, generation, token] {
                                  const auto alive = self.lock();
                                  if (alive && alive->is_window_available())
                                    retry_activation(generation, token);
                                });
}

void SubtitleManager::retry_activation(std::uint64_t generation, std::uint64_t retry_token) {
  {
    std::lock_guard lock(mutex_);
    if (retry_token != retry_token_) return;  // stopped, or replaced by a later retry
    retry_pending_ = false;
  }
  // The token shows that this retry was not cancelled; these checks show that the session is the
  // same and still without a track.
  if (!session_is_current(generation) || session().phase != SubtitlePhase::Discovering) return;
  if (!activate_preferred_if_available()) schedule_retry();
}

// Load failures

bool SubtitleManager::is_explicit_load_failure(const std::string& folded_message) {
  static constexpr std::string_view MARKERS[] = {"failed to open", "http error", "error 403",
                                                 "error 404",      "error 429",  "server returned 4"};
  for (std::string_view marker : MARKERS) {
    if (folded_message.find(marker) != std::string::npos) return true;
  }
  return false;
}

void SubtitleManager::handle_mpv_log(const std::string&, const std::string&, const std::string& message) {
  Record selected;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // The cheap test comes first: log lines are many, and most need neither folding nor a new
    // catalogue.
    if (!reading_enabled_ || !is_reading_phase(session_.phase)) return;
  }
  const std::string folded = unicode::casefold(message);
  // Both are required: the caption address part and a failure marker. Other network errors of the
  // player are not blamed on the subtitles.
  if (folded.find("timedtext") == std::string::npos || !is_explicit_load_failure(folded)) return;
  const SubtitleTrackCatalog catalog = refresh_catalog();
  {
    std::lock_guard lock(mutex_);
    selected = session_.selected_track_id;
    generation = session_.generation;
  }
  // The selected track and the core's own "sid" break a tie between tracks that fit the message
  // equally well.
  const auto track = catalog.track_for_failure(message, {selected, current_sid()});
  // A failure of a track other than the selected one is ignored, as it does not affect what is
  // being read.
  if (!track || selected.is_null() || track->track_id != selected) return;
  {
    // The id joins the failed set before the post, so a burst of lines about one failure
    // gives one report.
    std::lock_guard lock(mutex_);
    // The catalogue was read without the lock, so the session may have been replaced meanwhile.
    if (generation != session_.generation) return;
    if (!session_.failed_track_ids.insert(selected.dump()).second) return;
  }
  PlayerCore::post_if_available(player.self_ref, [this, generation, selected](PlayerCore&) {
    fail_selected_track(generation, selected);
  });
}

void SubtitleManager::fail_selected_track(std::uint64_t generation, const Record& failed_track_id) {
  // Checked again because the user may have changed the track between the post and this call.
  if (!session_is_current(generation) || session().selected_track_id != failed_track_id) return;
  set_sid_off();
  {
    std::lock_guard lock(mutex_);
    // Reading stays enabled, but this phase keeps on_playback_started from choosing again, and the
    // status text reports the failure.
    session_.phase = SubtitlePhase::Failed;
    session_.selected_track_id = Record();
    session_.current_text.clear();
    session_.last_spoken_text.clear();
  }
  say(_("subtitle_track_load_failed"));
}

// Reading lines aloud

std::string SubtitleManager::sanitize_subtitle_text(std::string_view text) {
  std::string untagged;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i + 1);
      // "<i>Hi</i>" becomes "Hi". An empty "<>" or a "<" that is never closed is kept as text.
      if (close != std::string_view::npos && close > i + 1) {
        i = close;
        continue;
      }
    }
    untagged.push_back(text[i]);
  }
  std::string unstyled;
  for (std::size_t i = 0; i < untagged.size(); ++i) {
    // Only braces that open with a backslash are style codes: "{\an8}Hello" becomes "Hello", while
    // "{note}" is kept.
    if (untagged[i] == '{' && i + 1 < untagged.size() && untagged[i + 1] == '\\') {
      const std::size_t close = untagged.find('}', i + 2);
      if (close != std::string::npos && close > i + 2) {
        i = close;
        continue;
      }
    }
    unstyled.push_back(untagged[i]);
  }
  // A TAB separates words like a blank, so it is folded below rather than removed here.
  std::string printable;
  for (const char c : unstyled) {
    const auto byte = static_cast<unsigned char>(c);
    // Tests single bytes below 0x20 and 0x7f, so the bytes of multi-byte UTF-8 characters pass
    // untouched. Line breaks stay for the folding below, which keeps the words on both sides
    // apart.
    const bool control = (byte <= 0x1f && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f;
    if (!control) printable.push_back(c);
  }
  const std::string folded = utf8::collapse_white_space(printable);
  constexpr std::size_t MAX_CHARACTERS = 500;
  // Counts characters, not bytes, so the cut never splits one.
  const std::string_view head = utf8::first_characters(folded, MAX_CHARACTERS);
  if (head.size() == folded.size()) return folded;
  std::string_view cut = head;
  // Goes back to the last blank so that no word is cut: with plain ASCII text and that blank at
  // index 495, the result is 495 characters and "...". Without a blank the full 500 are kept.
  if (const std::size_t blank = head.rfind(' '); blank != std::string_view::npos && blank >= 1)
    cut = head.substr(0, blank);
  return std::string(cut) + "...";
}

std::string SubtitleManager::current_sub_text() const {
  std::lock_guard lock(mutex_);
  return session_.current_text;
}

void SubtitleManager::set_current_sub_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  session_.current_text = text;
}

void SubtitleManager::handle_sub_text_change(const MpvValue& value) {
  std::string cleaned;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (!reading_enabled_ || !is_reading_phase(session_.phase)) return;
    if (!value.is_string() || value.get<std::string>().empty()) {
      // The last spoken text is left alone, so a line that returns after a gap is not spoken a
      // second time.
      session_.current_text.clear();
      return;
    }
  }
  cleaned = sanitize_subtitle_text(value.get<std::string>());
  {
    std::lock_guard lock(mutex_);
    // The text was cleaned without the lock, so the state is tested again before it is changed.
    if (!reading_enabled_ || !is_reading_phase(session_.phase)) return;
    if (cleaned.empty() || cleaned == session_.last_spoken_text) return;
    session_.phase = SubtitlePhase::Active;
    session_.current_text = cleaned;
    session_.last_spoken_text = cleaned;
    // Taken under the same lock as the text, so the line is tied to the session it belongs to.
    generation = session_.generation;
  }
  queue_subtitle_delivery(cleaned, generation);
}

void SubtitleManager::queue_subtitle_delivery(const std::string& text, std::uint64_t generation) {
  {
    std::lock_guard lock(delivery_mutex_);
    // A newer line replaces one that is still waiting. If three lines arrive before the flush
    // runs, there is one post and only the third is spoken, so speech does not fall behind the
    // picture.
    pending_delivery_ = std::make_pair(text, generation);
    if (delivery_queued_) return;
    delivery_queued_ = true;
  }
  PlayerCore::post_if_available(player.self_ref, [this](PlayerCore&) { flush_subtitle_delivery(); });
}

void SubtitleManager::flush_subtitle_delivery() {
  std::optional<std::pair<std::string, std::uint64_t>> taken;
  {
    std::lock_guard lock(delivery_mutex_);
    taken = std::move(pending_delivery_);
    // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
    pending_delivery_.reset();
    // Cleared before speaking, so a line that arrives meanwhile posts a flush of its own.
    delivery_queued_ = false;
  }
  if (taken) deliver_subtitle_text(taken->first, taken->second);
}

void SubtitleManager::deliver_subtitle_text(const std::string& text, std::uint64_t generation) {
  // Drops a line whose session ended, or whose window went away, while it was waiting.
  if (!session_is_current(generation) || !window_available()) return;
  say(text);
}

void SubtitleManager::clear_pending_delivery() {
  std::lock_guard lock(delivery_mutex_);
  pending_delivery_.reset();
  // A flush already posted still runs; it finds the slot empty or takes a newer line, and both are
  // handled.
  delivery_queued_ = false;
}

}  // namespace vt::player
