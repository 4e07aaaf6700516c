// SPDX-License-Identifier: MIT
// The player's subtitles: for each item one subtitle session that learns libmpv's subtitle
// tracks, activates the preferred language's track when reading is on (retrying at 400 and
// 1000 ms while libmpv lists none), lets the user step through the tracks or choose one, and
// switches a track off when libmpv's log shows that it failed to load, and reads each new line
// of the active track aloud behind the speech in progress (a burst speaks only its newest line).
// The reading preference lives in the main window's settings store.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player_components/controller_interfaces.h"
#include "player_components/subtitle_catalog.h"

namespace vt::player {

/// Shows the subtitle track chooser over `parent` with the manager's track entries; the "id" of
/// the confirmed row, none when it was closed. The dialog belongs to the dialog layer: the
/// application puts it in place at start-up, tests put a fake there.
using SubtitleTrackChooser =
    std::function<std::optional<Record>(wxWindow* parent, const std::vector<Record>& tracks)>;
/// Puts `chooser` in place and returns the one it replaces. GUI thread.
SubtitleTrackChooser set_subtitle_track_chooser(SubtitleTrackChooser chooser);

/// One span of the manager's life between two session changes.
struct SubtitleSession {
  std::uint64_t generation = 0;
  SubtitlePhase phase = SubtitlePhase::Disabled;
  /// Null while this session has selected no track.
  Record selected_track_id;
  SubtitleSelectionOrigin selection_origin = SubtitleSelectionOrigin::Automatic;
  std::string current_text;
  std::string last_spoken_text;
  /// Tracks reported as failing in this session (their ids' JSON text).
  std::set<std::string> failed_track_ids;
};

class SubtitleManager final : public SubtitleApi {
 public:
  /// Delays of the activation retries of one session.
  static constexpr int RETRY_DELAYS_MS[] = {400, 1000};

  /// Reads the reading preference; makes no libmpv call and speaks nothing.
  explicit SubtitleManager(PlayerCore& player);

  // The player's fixed points.
  /// Called for every core the player makes, the first and each rebuilt one (a stalled core
  /// or an audio recovery). A rebuilt core starts with no subtitle track: a session that had
  /// one selected starts again, so that activation on the new core's start selects it anew.
  void configure_mpv(MpvCore& core) override;
  void setup_observers(MpvCore& core) override;
  void on_playback_started() override;
  void reset() override;
  void shutdown() override;
  [[nodiscard]] std::string get_status_text() override;

  // The user's commands.
  void toggle_reading() override;
  void cycle_track() override;
  void show_track_selector() override;
  void select_track_by_id(const Record& track_id);
  [[nodiscard]] std::vector<Record> get_tracks_for_dialog();

  /// libmpv's event thread: fails the selected track (once per session) when the line reports
  /// that its caption address could not be loaded.
  void handle_mpv_log(const std::string& level, const std::string& component,
                      const std::string& message) override;

  /// True when `message` (case-folded) names an explicit load failure.
  [[nodiscard]] static bool is_explicit_load_failure(const std::string& folded_message);

  /// A subtitle line as it is spoken: markup tags and styling blocks gone, control characters
  /// gone, white space (TAB included) folded to single blanks, at most 500 characters (cut at
  /// a blank) followed by "...".
  [[nodiscard]] static std::string sanitize_subtitle_text(std::string_view text);
  /// The cleaned line on screen in this session.
  [[nodiscard]] std::string current_sub_text() const;
  void set_current_sub_text(const std::string& text);

  // What tests and the status report look at.
  [[nodiscard]] bool subtitle_reading_enabled() const;
  [[nodiscard]] SubtitleSession session() const;
  [[nodiscard]] bool retry_pending() const;
  [[nodiscard]] bool source_caption_queued() const { return source_caption_queued_; }

  /// The original automatic caption of an item: its address, title and language key.
  struct OriginalCaption {
    std::string url, title, language;
    friend bool operator==(const OriginalCaption&, const OriginalCaption&) = default;
  };
  /// The caption whose language key ends with "-orig" (the first in code-point order with a
  /// "vtt", else "srt", else "ttml" format at a safe address), from the result libmpv's yt-dlp
  /// hook keeps; none when there is none or the result cannot be read.
  [[nodiscard]] static std::optional<OriginalCaption> original_caption_from_ytdl_result(
      const MpvValue& result);
  /// An https address on the video site's domain or a name under it.
  [[nodiscard]] static bool safe_caption_url(std::string_view url);

 private:
  void new_session(SubtitlePhase phase);
  [[nodiscard]] bool session_is_current(std::uint64_t generation) const;
  [[nodiscard]] bool window_available() const;
  [[nodiscard]] std::string preferred_language() const;
  [[nodiscard]] bool load_preference() const;
  void save_preference();

  SubtitleTrackCatalog refresh_catalog();
  /// Restarts the session under a rebuilt core (see `configure_mpv`).
  void restart_for_new_core();
  /// Selects the track chosen before the core was rebuilt when the new core offers it again
  /// (same id, language and title); false when there was none or it is not offered.
  bool reselect_after_rebuild();
  bool activate_preferred_if_available();
  bool select_track(const std::optional<SubtitleTrack>& track, SubtitleSelectionOrigin origin,
                    bool new_generation);
  [[nodiscard]] Record current_sid() const;
  void schedule_retry();
  void retry_activation(std::uint64_t generation, std::uint64_t retry_token);
  void stop_retry();
  void fail_selected_track(std::uint64_t generation, const Record& failed_track_id);
  void disable_reading();
  void set_sid_off();
  /// Sends libmpv the add of the item's original automatic caption track (not selected) when
  /// the yt-dlp result offers one and none is outstanding; true when one is on its way.
  bool queue_original_auto_caption();
  void finish_original_caption_add(std::uint64_t generation, const std::optional<std::string>& error);
  /// Aborts the add in flight, if any (its completion is dropped).
  void cancel_source_caption();
  void say(const std::string& text) const;

  // Reading lines aloud: libmpv's event thread accepts a line and keeps it in a one-line slot;
  // one flush at a time is posted to the GUI thread, which speaks the newest line.
  void handle_sub_text_change(const MpvValue& value);
  void queue_subtitle_delivery(const std::string& text, std::uint64_t generation);
  void flush_subtitle_delivery();
  void deliver_subtitle_text(const std::string& text, std::uint64_t generation);
  void clear_pending_delivery();

  // The session, the catalogue and the reading flag are read by libmpv's event thread too;
  // every access goes through this lock, never held across a call to libmpv or speech.
  mutable std::mutex mutex_;
  bool reading_enabled_ = false;
  SubtitleSession session_;
  SubtitleTrackCatalog catalog_;
  std::size_t retry_index_ = 0;
  /// Bumped by every stop: a retry whose token is no longer current does nothing.
  std::uint64_t retry_token_ = 0;
  bool retry_pending_ = false;
  bool enable_when_source_ready_ = false;
  /// The track selected when the core was rebuilt, and who chose it; cleared by every new
  /// session and by its one use.
  std::optional<std::pair<SubtitleTrack, SubtitleSelectionOrigin>> rebuilt_selection_;
  // The caption add in flight (GUI thread only).
  bool source_caption_queued_ = false;
  std::optional<std::uint64_t> source_caption_future_;

  /// Guards only the slot and its flag; never held with `mutex_`.
  std::mutex delivery_mutex_;
  std::optional<std::pair<std::string, std::uint64_t>> pending_delivery_;
  bool delivery_queued_ = false;
};

}  // namespace vt::player
