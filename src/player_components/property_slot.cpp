// SPDX-License-Identifier: MIT
#include "player_components/property_slot.h"

#include "player_components/player_core.h"
#include "player_components/player_port.h"

namespace vt::player {

/// The player as the property controller sees it. The lyrics keep no timed display, so
/// positions do not reach them.
class PropertySlot::Host final : public PropertyControllerHost {
 public:
  // Keeps a plain reference and no ownership, so the player must outlive this host.
  explicit Host(PlayerCore& player) : player_(player) {}

  PlayerRuntimeState& runtime_state() override { return player_.state; }
  PlayerSettings& player_settings() override { return player_.player_settings(); }
  bool is_window_available() override { return player_.is_window_available(); }
  // Wraps the task because the player's queue passes a PlayerCore to its callbacks. The argument
  // goes unused: the controller's tasks carry their own weak pointer and lock it themselves.
  void post_to_gui(std::function<void()> task) override {
    PlayerCore::post_if_available(player_.self_ref, [task = std::move(task)](PlayerCore&) { task(); });
  }

  void attempt_resume_seek() override { player_.attempt_resume_seek(); }
  void update_display_title() override { player_.update_display_title(); }
  std::string get_display_title() override { return player_.get_display_title(); }
  void start_info_lookup_async(const std::string& source_url, const std::string& expected_video_id,
                               bool is_playlist) override {
    // The controller's interface uses a plain string, the player's an optional one. An empty id is
    // passed on as nullopt, so it means "no id expected" and not an id that is empty.
    player_.start_info_lookup_async(
        source_url, expected_video_id.empty() ? std::nullopt : std::optional<std::string>(expected_video_id),
        is_playlist);
  }
  void save_recovery_state() override { player_.save_recovery_state(); }
  void speak(const std::string& text, bool interrupt) override {
    // The speech callback can be unset; the text is then dropped without an error.
    if (player_.speak) player_.speak(text, interrupt);
  }
  void stop_loading_timeout_timer() override {
    // Both the window port and its timer can be null, and either case means there is nothing to
    // stop.
    if (player_.window_port == nullptr) return;
    if (PlayerTimer* timer = player_.window_port->loading_timeout_timer()) timer->stop();
  }
  void start_deferred_info_lookup() override {
    // Used as a reference without a null test, so the media loading slot has to be filled by the
    // time playback is confirmed. The lyrics, subtitle and audio slots below are looked up as
    // pointers and may be empty.
    player_.controller<MediaLoadingApi>(ControllerSlot::MediaLoadingController).start_deferred_info_lookup();
  }

  void lyrics_on_metadata_updated() override {
    // libmpv's event thread: the lyrics manager lives on the GUI thread.
    PlayerCore::post_if_available(player_.self_ref, [](PlayerCore& player) {
      // Looked up when the task runs, not when it is posted, so the pointer is used on the thread
      // that fetched it.
      if (auto* lyrics = player.controllers.get_as<LyricsApi>(ControllerSlot::LyricsManager))
        lyrics->on_metadata_updated();
    });
  }
  void lyrics_on_playback_time(double) override {}
  void lyrics_on_playback_started() override {
    if (auto* lyrics = player_.controllers.get_as<LyricsApi>(ControllerSlot::LyricsManager))
      lyrics->on_playback_started();
  }
  void subtitles_on_playback_started() override {
    if (auto* subtitles = player_.controllers.get_as<SubtitleApi>(ControllerSlot::SubtitleManager))
      subtitles->on_playback_started();
  }
  void audio_on_pause_changed(bool paused) override {
    if (auto* audio = player_.controllers.get_as<AudioDeviceApi>(ControllerSlot::AudioDeviceController))
      audio->on_pause_changed(paused);
  }
  /// Without the audio controller nothing verifies the sound: the start is confirmed at once.
  bool audio_begin_readiness_check() override {
    auto* audio = player_.controllers.get_as<AudioDeviceApi>(ControllerSlot::AudioDeviceController);
    return audio != nullptr && audio->begin_readiness_check();
  }
  void add_playback_item(const std::string& video_id, const std::string& title, const std::string& channel,
                         double position_seconds) override {
    // History is optional: without it the track plays on and nothing is recorded.
    if (player_.history) player_.history->add_playback_item(video_id, title, channel, position_seconds);
  }
  void update_playback_position(const std::string& video_id, double position_seconds) override {
    if (player_.history) player_.history->update_playback_position(video_id, position_seconds);
  }

 private:
  PlayerCore& player_;
};

// host_ is declared before controller_ and is therefore built first; the controller takes its weak
// pointer from it, so swapping the two members would hand it an empty one. The slot holds the
// lasting owner of the host: once that is gone, lock() fails and callbacks still queued do
// nothing.
PropertySlot::PropertySlot(PlayerCore& player)
    : PropertyApi(player),
      host_(std::make_shared<Host>(player)),
      controller_(std::make_unique<MpvPropertyController>(host_)) {}

// Members go in reverse order of declaration: the controller first, then the host it refers to.
PropertySlot::~PropertySlot() = default;

// Like the forwarders below, this adds no check, lock or change of thread: the controller runs on
// whichever thread called the slot and does its own posting.
void PropertySlot::handle_media_title(const std::string& name, const MpvValue& value) {
  controller_->handle_media_title(name, value);
}
void PropertySlot::handle_metadata(const std::string& name, const MpvValue& value) {
  controller_->handle_metadata(name, value);
}
void PropertySlot::handle_playback_time(const std::string& name, const MpvValue& value) {
  controller_->handle_playback_time(name, value);
}
void PropertySlot::handle_pause_change(const std::string& name, const MpvValue& value) {
  controller_->handle_pause_change(name, value);
}
void PropertySlot::handle_duration_change(const std::string& name, const MpvValue& value) {
  controller_->handle_duration_change(name, value);
}
// The only way through this slot to on_playback_started, which is not exposed: the call goes
// through the controller's queued dispatch and so reaches it on the GUI thread.
void PropertySlot::schedule_playback_started(const MpvValue& event) {
  controller_->schedule_playback_started(event);
}
void PropertySlot::update_position() { controller_->update_position(); }
// Lets code outside the controller finish a start, as a readiness check that returned true must do
// later. For a track already confirmed, the controller returns early.
void PropertySlot::confirm_playback_ready() { controller_->confirm_playback_ready(); }

}  // namespace vt::player
