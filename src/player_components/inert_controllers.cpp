// SPDX-License-Identifier: MIT
#include "player_components/inert_controllers.h"

#include <wx/event.h>

#include "player_components/controller_interfaces.h"
#include "player_components/player_core.h"
#include "translations.h"

namespace vt::player {

std::string SubtitleApi::get_status_text() { return _("subtitle_status_off"); }
std::string LyricsApi::get_status_text() { return _("lyrics_status_unavailable"); }

namespace {

class InertPlaybackControls final : public PlaybackControlsApi {
 public:
  using PlaybackControlsApi::PlaybackControlsApi;
  void toggle_play_pause() override {}
  void toggle_mute() override {}
  void change_volume(int) override {}
  void change_speed(double) override {}
  void reset_speed() override {}
  void seek_relative(double) override {}
  void jump_to_percentage(int) override {}
  void restart() override {}
  void show_go_to_time_dialog() override {}
};

class InertNavigation final : public NavigationApi {
 public:
  using NavigationApi::NavigationApi;
  void play_next_manual() override {}
  void play_previous_manual() override {}
  void play_next_on_eof() override {}
  void toggle_repeat_mode() override {}
  void toggle_autoplay() override {}
};

class InertMediaLoading final : public MediaLoadingApi {
 public:
  using MediaLoadingApi::MediaLoadingApi;
  void play_url(const std::string&, const LoadRequest&) override {}
  void load_video_by_id(const std::string&, const LoadRequest&) override {}
  void start_info_lookup(const std::string&, const std::optional<std::string>&, bool) override {}
  void attempt_resume_seek() override {}
  void invalidate_pending_lookup() override {}
  void on_start_file() override {}
  void on_file_loaded() override {}
  void start_deferred_info_lookup() override {}
  void restart_loading_deadline() override {}
  void restart_authenticated_loading_deadline() override {}
  std::pair<std::string, double> loading_diagnostics() const override { return {"resolution", 0.0}; }
};

class InertEvents final : public EventApi {
 public:
  using EventApi::EventApi;
  void open_current_video_on_youtube(const std::optional<std::string>&) override {}
  void handle_loading_timeout() override {}
  void handle_eof_reached(const std::string&, const MpvValue&) override {}
  void handle_end_file(const MpvValue&) override {}
};

class InertAudioDevices final : public AudioDeviceApi {
 public:
  using AudioDeviceApi::AudioDeviceApi;
  void cycle() override {}
  void show_dialog() override {}
  void apply_saved() override {}
  void load_initial_list() override {}
  void update_list(const MpvValue&) override {}
  void audit_playback() override {}
  void shutdown() override {}
  void reset_health() override {}
};

class InertBookmarks final : public BookmarkApi {
 public:
  using BookmarkApi::BookmarkApi;
  void add_current() override {}
  void show_dialog() override {}
};

class InertInteractions final : public InteractionApi {
 public:
  using InteractionApi::InteractionApi;
  void show_comments() override {}
  void add_current_video_to_playlist() override {}
  void rate_current_video(const std::string&) override {}
  void show_video_info() override {}
  void close_tracked_dialogs() override {}
  void invalidate_info_requests() override {}
};

class InertStatus final : public StatusReporterApi {
 public:
  using StatusReporterApi::StatusReporterApi;
  void speak() override {}
  void toggle_playlist_mode() override {}
};

class InertKeys final : public KeyControllerApi {
 public:
  using KeyControllerApi::KeyControllerApi;
  void handle(wxKeyEvent& event) override { event.Skip(); }
};

class InertSubtitles final : public SubtitleApi {
 public:
  using SubtitleApi::SubtitleApi;
  void configure_mpv(MpvCore&) override {}
  void setup_observers(MpvCore&) override {}
  void shutdown() override {}
  void reset() override {}
};

class InertLyrics final : public LyricsApi {
 public:
  using LyricsApi::LyricsApi;
  void shutdown() override {}
  void reset() override {}
  void on_metadata_updated() override {}
};

class InertProperties final : public PropertyApi {
 public:
  using PropertyApi::PropertyApi;
  void handle_media_title(const std::string&, const MpvValue&) override {}
  void handle_metadata(const std::string&, const MpvValue&) override {}
  void handle_playback_time(const std::string&, const MpvValue&) override {}
  void handle_pause_change(const std::string&, const MpvValue&) override {}
  void handle_duration_change(const std::string&, const MpvValue&) override {}
  void schedule_playback_started(const MpvValue&) override {}
  void update_position() override {}
};

template <class T>
ControllerFactory make() {
  return [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) { return std::make_unique<T>(player); };
}

}  // namespace

ControllerFactory inert_controller_factory(ControllerSlot slot) {
  switch (slot) {
    case ControllerSlot::SubtitleManager:
      return make<InertSubtitles>();
    case ControllerSlot::LyricsManager:
      return make<InertLyrics>();
    case ControllerSlot::PlaybackControls:
      return make<InertPlaybackControls>();
    case ControllerSlot::BookmarkController:
      return make<InertBookmarks>();
    case ControllerSlot::InteractionController:
      return make<InertInteractions>();
    case ControllerSlot::StatusReporter:
      return make<InertStatus>();
    case ControllerSlot::NavigationController:
      return make<InertNavigation>();
    case ControllerSlot::AudioDeviceController:
      return make<InertAudioDevices>();
    case ControllerSlot::KeyController:
      return make<InertKeys>();
    case ControllerSlot::MediaLoadingController:
      return make<InertMediaLoading>();
    case ControllerSlot::PropertyController:
      return make<InertProperties>();
    case ControllerSlot::EventController:
      return make<InertEvents>();
    case ControllerSlot::LifecycleController:
    case ControllerSlot::ViewBuilder:
    case ControllerSlot::BackendController:
      return {};
  }
  return {};
}

}  // namespace vt::player
