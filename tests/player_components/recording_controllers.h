// SPDX-License-Identifier: MIT
// Stand-ins for every controller that the player's operations hand off to: each call is
// written to one shared journal as "member.operation(arguments)", and a step can be told to
// fail, so tests see exactly which controller an operation reached and in what order.
#pragma once

#include <wx/event.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "player_components/controller_interfaces.h"
#include "player_components/player_core.h"

namespace vt::test {

using player::ControllerFactories;
using player::ControllerSlot;
using player::MpvValue;

/// What the stand-ins write; safe from any thread.
struct ControllerJournal {
  void add(std::string entry) {
    // One lock covers the check and the write, so entries from several threads fall into a single
    // order. The guard also releases it on the throw.
    std::lock_guard lock(mutex);
    // The match is on the whole text with its arguments: "playback_controls.change_volume(5)"
    // fails that step alone, and "change_volume" matches nothing.
    if (failing.count(entry)) {
      entries.push_back(entry + " failed");
      throw Error("stand-in failure: " + entry);
    }
    entries.push_back(std::move(entry));
  }
  // The copy is made under the lock, so a test can compare it while other threads go on recording.
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return entries;
  }
  // Empties the entries only; the steps listed in failing still fail afterwards.
  void clear() {
    std::lock_guard lock(mutex);
    entries.clear();
  }
  std::mutex mutex;
  std::vector<std::string> entries;
  // add() reads this set under the mutex, so changing it while other threads may record needs the
  // same lock.
  std::set<std::string> failing;  ///< entries that throw after they are written
};

// std::to_string writes six decimals, so 10 arrives as "10.000000", loses its zeros and then the
// point. The point stops the zero loop, which keeps 100 from becoming "1"; 0.25 stays "0.25".
// Differences beyond the sixth decimal are lost.
inline std::string text_of(double value) {
  std::string text = std::to_string(value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

#define VT_RECORD(call) journal->add(call)

// Sets the pattern for the classes below: the PlayerCore reference goes to the interface base and
// an operation's effect is its entry. No real work is done, so a test must not expect playback
// state to change through these calls.
class RecPlayback final : public player::PlaybackControlsApi {
 public:
  RecPlayback(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j)
      : PlaybackControlsApi(p), journal(j) {}
  void toggle_play_pause() override { VT_RECORD("playback_controls.toggle_play_pause()"); }
  void toggle_mute() override { VT_RECORD("playback_controls.toggle_mute()"); }
  // The sign is kept: a step down by 5 is written as change_volume(-5).
  void change_volume(int a) override {
    VT_RECORD("playback_controls.change_volume(" + std::to_string(a) + ")");
  }
  // text_of() keeps the entry short: 0.1 reads change_speed(0.1), where std::to_string alone would
  // give 0.100000.
  void change_speed(double d) override { VT_RECORD("playback_controls.change_speed(" + text_of(d) + ")"); }
  void reset_speed() override { VT_RECORD("playback_controls.reset_speed()"); }
  void seek_relative(double s) override { VT_RECORD("playback_controls.seek_relative(" + text_of(s) + ")"); }
  void jump_to_percentage(int p) override {
    VT_RECORD("playback_controls.jump_to_percentage(" + std::to_string(p) + ")");
  }
  void restart() override { VT_RECORD("playback_controls.restart()"); }
  void show_go_to_time_dialog() override { VT_RECORD("playback_controls.show_go_to_time_dialog()"); }
  std::shared_ptr<ControllerJournal> journal;
};

// play_next_manual() and play_next_on_eof() leave different entries, so a test can tell which of
// the two ways forward an operation took.
class RecNavigation final : public player::NavigationApi {
 public:
  RecNavigation(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : NavigationApi(p), journal(j) {}
  void play_next_manual() override { VT_RECORD("navigation_controller.play_next_manual()"); }
  void play_previous_manual() override { VT_RECORD("navigation_controller.play_previous_manual()"); }
  void play_next_on_eof() override { VT_RECORD("navigation_controller.play_next_on_eof()"); }
  void toggle_repeat_mode() override { VT_RECORD("navigation_controller.toggle_repeat_mode()"); }
  void toggle_autoplay() override { VT_RECORD("navigation_controller.toggle_autoplay()"); }
  std::shared_ptr<ControllerJournal> journal;
};

class RecLoading final : public player::MediaLoadingApi {
 public:
  RecLoading(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : MediaLoadingApi(p), journal(j) {}
  // Of the request only title_hint is written, with "-" for none, so a call without a hint ends in
  // ",-)". A difference in another field of the request does not show in the entry.
  void play_url(const std::string& url, const player::LoadRequest& r) override {
    VT_RECORD("media_loading_controller.play_url(" + url + "," + r.title_hint.value_or("-") + ")");
  }
  // The second part is media_mode here, not the title hint as in play_url().
  void load_video_by_id(const std::string& id, const player::LoadRequest& r) override {
    VT_RECORD("media_loading_controller.load_video_by_id(" + id + "," + r.media_mode.value_or("-") + ")");
  }
  // The flag is spelled out as a word, so a playlist lookup without an id ends in ",-,true)".
  void start_info_lookup(const std::string& url, const std::optional<std::string>& id, bool list) override {
    VT_RECORD("media_loading_controller.start_info_lookup(" + url + "," + id.value_or("-") + "," +
              (list ? "true" : "false") + ")");
  }
  void attempt_resume_seek() override { VT_RECORD("media_loading_controller.attempt_resume_seek()"); }
  void invalidate_pending_lookup() override {
    VT_RECORD("media_loading_controller.invalidate_pending_lookup()");
  }
  void on_start_file() override { VT_RECORD("media_loading_controller.on_start_file()"); }
  void on_file_loaded() override { VT_RECORD("media_loading_controller.on_file_loaded()"); }
  void start_deferred_info_lookup() override {
    VT_RECORD("media_loading_controller.start_deferred_info_lookup()");
  }
  void restart_loading_deadline() override {
    VT_RECORD("media_loading_controller.restart_loading_deadline()");
  }
  void restart_authenticated_loading_deadline() override {
    VT_RECORD("media_loading_controller.restart_authenticated_loading_deadline()");
  }
  // Gives fixed values and writes nothing, so asking for diagnostics does not disturb an expected
  // journal.
  std::pair<std::string, double> loading_diagnostics() const override { return {"resolution", 0.0}; }
  std::shared_ptr<ControllerJournal> journal;
};

class RecEvents final : public player::EventApi {
 public:
  RecEvents(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : EventApi(p), journal(j) {}
  // A missing address is written as "none", whereas RecLoading writes "-" for a missing value;
  // expected strings have to follow that difference.
  void open_current_video_on_youtube(const std::optional<std::string>& url) override {
    VT_RECORD("event_controller.open_current_video_on_youtube(" + url.value_or("none") + ")");
  }
  void handle_loading_timeout() override { VT_RECORD("event_controller.handle_loading_timeout()"); }
  // The value goes in as its dump() text, and an entry listed in failing has to spell it the same
  // way.
  void handle_eof_reached(const std::string& name, const MpvValue& value) override {
    VT_RECORD("event_controller.handle_eof_reached(" + name + "," + value.dump() + ")");
  }
  void handle_end_file(const MpvValue& event) override {
    VT_RECORD("event_controller.handle_end_file(" + event.dump() + ")");
  }
  // The message goes in exactly as passed, so if it is a translated text the expected entry has to
  // be built from the same translation.
  void mark_track_unplayable(const std::string& source, const std::string& message) override {
    VT_RECORD("event_controller.mark_track_unplayable(" + source + "," + message + ")");
  }
  std::shared_ptr<ControllerJournal> journal;
};

class RecAudio final : public player::AudioDeviceApi {
 public:
  RecAudio(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : AudioDeviceApi(p), journal(j) {}
  void cycle() override { VT_RECORD("audio_device_controller.cycle()"); }
  void show_dialog() override { VT_RECORD("audio_device_controller.show_dialog()"); }
  void apply_saved() override { VT_RECORD("audio_device_controller.apply_saved()"); }
  void load_initial_list() override { VT_RECORD("audio_device_controller.load_initial_list()"); }
  void update_list(const MpvValue& v) override {
    VT_RECORD("audio_device_controller.update_list(" + v.dump() + ")");
  }
  void audit_playback() override { VT_RECORD("audio_device_controller.audit_playback()"); }
  void shutdown() override { VT_RECORD("audio_device_controller.shutdown()"); }
  void reset_health() override { VT_RECORD("audio_device_controller.reset_health()"); }
  void retry_output() override { VT_RECORD("audio_device_controller.retry_output()"); }
  std::shared_ptr<ControllerJournal> journal;
};

class RecBookmarks final : public player::BookmarkApi {
 public:
  RecBookmarks(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : BookmarkApi(p), journal(j) {}
  void add_current() override { VT_RECORD("bookmark_controller.add_current()"); }
  void show_dialog() override { VT_RECORD("bookmark_controller.show_dialog()"); }
  std::shared_ptr<ControllerJournal> journal;
};

class RecInteractions final : public player::InteractionApi {
 public:
  RecInteractions(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j)
      : InteractionApi(p), journal(j) {}
  void show_comments() override { VT_RECORD("interaction_controller.show_comments()"); }
  void add_current_video_to_playlist() override {
    VT_RECORD("interaction_controller.add_current_video_to_playlist()");
  }
  void rate_current_video(const std::string& r) override {
    VT_RECORD("interaction_controller.rate_current_video(" + r + ")");
  }
  void show_video_info() override { VT_RECORD("interaction_controller.show_video_info()"); }
  void close_tracked_dialogs() override { VT_RECORD("interaction_controller.close_tracked_dialogs()"); }
  void invalidate_info_requests() override { VT_RECORD("interaction_controller.invalidate_info_requests()"); }
  std::shared_ptr<ControllerJournal> journal;
};

class RecStatus final : public player::StatusReporterApi {
 public:
  RecStatus(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : StatusReporterApi(p), journal(j) {}
  void speak() override { VT_RECORD("status_reporter.speak()"); }
  void toggle_playlist_mode() override { VT_RECORD("status_reporter.toggle_playlist_mode()"); }
  std::shared_ptr<ControllerJournal> journal;
};

class RecKeys final : public player::KeyControllerApi {
 public:
  RecKeys(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : KeyControllerApi(p), journal(j) {}
  // wxWidgets ends the handling of an event unless Skip() is called, so skipping passes the key on
  // to later handlers. If the entry is in failing, the throw comes first and the event is not
  // skipped.
  void handle(wxKeyEvent& event) override {
    VT_RECORD("key_controller.handle(" + std::to_string(event.GetKeyCode()) + ")");
    event.Skip();
  }
  std::shared_ptr<ControllerJournal> journal;
};

class RecSubtitles final : public player::SubtitleApi {
 public:
  RecSubtitles(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : SubtitleApi(p), journal(j) {}
  // The core is not part of the entry, here or in setup_observers(): a test sees that the step ran
  // and when, but not on which core.
  void configure_mpv(player::MpvCore&) override { VT_RECORD("subtitle_manager.configure_mpv()"); }
  void setup_observers(player::MpvCore&) override { VT_RECORD("subtitle_manager.setup_observers()"); }
  void shutdown() override { VT_RECORD("subtitle_manager.shutdown()"); }
  void reset() override { VT_RECORD("subtitle_manager.reset()"); }
  void toggle_reading() override { VT_RECORD("subtitle_manager.toggle_reading()"); }
  void cycle_track() override { VT_RECORD("subtitle_manager.cycle_track()"); }
  void show_track_selector() override { VT_RECORD("subtitle_manager.show_track_selector()"); }
  // Not recorded. It returns status_text, which a test can replace to follow the text through the
  // code that asks for it.
  std::string get_status_text() override { return status_text; }
  std::string status_text = "Subtitles off";
  std::shared_ptr<ControllerJournal> journal;
};

class RecLyrics final : public player::LyricsApi {
 public:
  RecLyrics(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : LyricsApi(p), journal(j) {}
  void shutdown() override { VT_RECORD("lyrics_manager.shutdown()"); }
  void reset() override { VT_RECORD("lyrics_manager.reset()"); }
  void on_metadata_updated() override { VT_RECORD("lyrics_manager.on_metadata_updated()"); }
  void show_lyrics_dialog() override { VT_RECORD("lyrics_manager.show_lyrics_dialog()"); }
  // Works like the subtitle query, with a different default text so that the two can be told apart
  // when both appear in one status.
  std::string get_status_text() override { return status_text; }
  std::string status_text = "No lyrics";
  std::shared_ptr<ControllerJournal> journal;
};

// The handlers for observed properties write the name and the value, so a test can check that a
// change reached the right handler unaltered.
class RecProperties final : public player::PropertyApi {
 public:
  RecProperties(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : PropertyApi(p), journal(j) {}
  void handle_media_title(const std::string& n, const MpvValue& v) override {
    VT_RECORD("property_controller.handle_media_title(" + n + "," + v.dump() + ")");
  }
  void handle_metadata(const std::string& n, const MpvValue& v) override {
    VT_RECORD("property_controller.handle_metadata(" + n + "," + v.dump() + ")");
  }
  void handle_playback_time(const std::string& n, const MpvValue& v) override {
    VT_RECORD("property_controller.handle_playback_time(" + n + "," + v.dump() + ")");
  }
  void handle_pause_change(const std::string& n, const MpvValue& v) override {
    VT_RECORD("property_controller.handle_pause_change(" + n + "," + v.dump() + ")");
  }
  void handle_duration_change(const std::string& n, const MpvValue& v) override {
    VT_RECORD("property_controller.handle_duration_change(" + n + "," + v.dump() + ")");
  }
  // The argument is dropped, so the entry looks the same whatever value came with the call.
  void schedule_playback_started(const MpvValue&) override {
    VT_RECORD("property_controller.schedule_playback_started()");
  }
  void update_position() override { VT_RECORD("property_controller.update_position()"); }
  void confirm_playback_ready() override { VT_RECORD("property_controller.confirm_playback_ready()"); }
  std::shared_ptr<ControllerJournal> journal;
};

// recording_controller_factories() does not install this class; a test that wants the view
// recorded puts it in the view slot itself.
class RecView final : public player::ViewBuilderApi {
 public:
  RecView(player::PlayerCore& p, std::shared_ptr<ControllerJournal> j) : ViewBuilderApi(p), journal(j) {}
  void build() override { VT_RECORD("view_builder.build()"); }
  void build_menus() override { VT_RECORD("view_builder.build_menus()"); }
  void add_menu_item(wxMenu*, const std::string& label, std::function<void()>) override {
    VT_RECORD("view_builder.add_menu_item(" + label + ")");
  }
  void update_title() override { VT_RECORD("view_builder.update_title()"); }
  // Here player is the member inherited from the base, not the namespace of that name; in front of
  // :: the language still finds the namespace.
  std::string get_display_title() override { return player.state.current_title.get(); }
  void toggle_fullscreen() override { VT_RECORD("view_builder.toggle_fullscreen()"); }
  // Callers get a null window, so code that needs a real panel cannot be exercised with this
  // class.
  wxWindow* video_panel() override { return nullptr; }
  std::shared_ptr<ControllerJournal> journal;
};

#undef VT_RECORD

/// Factories of recording stand-ins for every slot but the lifecycle, view and backend ones.
inline ControllerFactories recording_controller_factories(const std::shared_ptr<ControllerJournal>& journal) {
  // Value-initialised, so the slots not assigned below have a defined content.
  ControllerFactories f{};
  // Turns the slot into an index and returns a reference into f, so that assigning to slot(...)
  // fills f in place.
  auto slot = [&](ControllerSlot s) -> player::ControllerFactory& { return f[static_cast<std::size_t>(s)]; };
  // T appears in no parameter and cannot be deduced, which is why the calls below name it through
  // operator().
  auto make = [journal]<class T>() {
    // The journal is captured by value, so each factory owns a share of it, and players built from
    // the same factories write to one journal in a common order. The MpvLayer argument is ignored.
    return [journal](player::PlayerCore& p, const std::shared_ptr<player::MpvLayer>&) {
      return std::unique_ptr<player::PlayerController>(std::make_unique<T>(p, journal));
    };
  };
  slot(ControllerSlot::PlaybackControls) = make.template operator()<RecPlayback>();
  slot(ControllerSlot::NavigationController) = make.template operator()<RecNavigation>();
  slot(ControllerSlot::MediaLoadingController) = make.template operator()<RecLoading>();
  slot(ControllerSlot::EventController) = make.template operator()<RecEvents>();
  slot(ControllerSlot::AudioDeviceController) = make.template operator()<RecAudio>();
  slot(ControllerSlot::BookmarkController) = make.template operator()<RecBookmarks>();
  slot(ControllerSlot::InteractionController) = make.template operator()<RecInteractions>();
  slot(ControllerSlot::StatusReporter) = make.template operator()<RecStatus>();
  slot(ControllerSlot::KeyController) = make.template operator()<RecKeys>();
  slot(ControllerSlot::SubtitleManager) = make.template operator()<RecSubtitles>();
  slot(ControllerSlot::LyricsManager) = make.template operator()<RecLyrics>();
  slot(ControllerSlot::PropertyController) = make.template operator()<RecProperties>();
  return f;
}

}  // namespace vt::test
