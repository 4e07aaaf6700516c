// SPDX-License-Identifier: MIT
// The player's operations: keys, menus, timers, the main window and the core's callbacks name
// these, and each hands off to the one controller that owns the behaviour.
#include <chrono>

#include "base/errors.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/player_core.h"

namespace vt::player {

namespace {
using S = ControllerSlot;
}

// Uses the slot's number as an index into `CONTROLLER_MEMBER_NAMES`, so that table must keep the
// order of `ControllerSlot` and have an entry for every slot that can be passed. A slot added in
// the middle of one must be added at the same place in the other.
void PlayerCore::throw_missing_controller(ControllerSlot slot) {
  throw Error(ErrorKind::State,
              "The player has no " + std::string(CONTROLLER_MEMBER_NAMES[static_cast<std::size_t>(slot)]));
}

// Queues `task` for the GUI thread and returns without running it itself. The task is dropped
// without notice if the player is already gone, has no dispatcher, or has lost its window by the
// time the task's turn comes, so a caller must not count on it having run.
void PlayerCore::post_if_available(const std::weak_ptr<PlayerCore>& self,
                                   std::function<void(PlayerCore&)> task) {
  auto player = self.lock();
  if (!player || !player->dispatcher) return;
  // A copy of its own keeps the dispatcher alive until `post` returns. By then `player` has been
  // moved into the closure, and the GUI thread may already have run it and let the last owner go.
  const std::shared_ptr<Dispatcher> dispatcher = player->dispatcher;
  // The owner taken here on the caller's thread is let go on the GUI thread: the player, which
  // holds windows, never ends on a worker when its window closes meanwhile.
  dispatcher->post([self, task = std::move(task), held = std::move(player)]() mutable {
    // Must come before the second lock. If this was the last owner, the player ends here and
    // `lock()` gives null, so the task is skipped; locking first would keep a player alive that
    // nobody else holds and run the task on it.
    held.reset();
    auto live = self.lock();
    // The window is checked now, not when posting, since it may have closed while the task was
    // queued. `live` keeps the player in existence until the task returns.
    if (live && live->is_window_available()) task(*live);
  });
}

// Transport
void PlayerCore::toggle_play_pause() {
  controller<PlaybackControlsApi>(S::PlaybackControls).toggle_play_pause();
}
void PlayerCore::toggle_mute() { controller<PlaybackControlsApi>(S::PlaybackControls).toggle_mute(); }
void PlayerCore::change_volume(int amount) {
  controller<PlaybackControlsApi>(S::PlaybackControls).change_volume(amount);
}
void PlayerCore::change_speed(double delta) {
  controller<PlaybackControlsApi>(S::PlaybackControls).change_speed(delta);
}
void PlayerCore::reset_speed() { controller<PlaybackControlsApi>(S::PlaybackControls).reset_speed(); }
// The offset is relative and signed: `run_player_action` passes the negated step from the settings
// to go back, so a step of 10 arrives here as -10.
void PlayerCore::seek_relative(double offset_seconds) {
  controller<PlaybackControlsApi>(S::PlaybackControls).seek_relative(offset_seconds);
}
void PlayerCore::jump_to_percentage(int percentage) {
  controller<PlaybackControlsApi>(S::PlaybackControls).jump_to_percentage(percentage);
}
void PlayerCore::restart_playback() { controller<PlaybackControlsApi>(S::PlaybackControls).restart(); }
void PlayerCore::go_to_time_dialog() {
  controller<PlaybackControlsApi>(S::PlaybackControls).show_go_to_time_dialog();
}

// Navigation and loading
void PlayerCore::play_url(const std::string& url, const LoadRequest& request) {
  controller<MediaLoadingApi>(S::MediaLoadingController).play_url(url, request);
}
void PlayerCore::load_new_video_by_id(const std::string& video_id, const LoadRequest& request) {
  controller<MediaLoadingApi>(S::MediaLoadingController).load_video_by_id(video_id, request);
}
// An empty optional is not the same as an empty string: the first calls the backend without an
// argument and leaves the mode to it, while the second is passed on as a given mode.
void PlayerCore::set_media_mode(std::optional<std::string> media_mode) {
  auto& backend = controller<BackendSlot>(S::BackendController).backend();
  if (media_mode) {
    // The view points into the `media_mode` parameter, which ends with this call, so it must not
    // be kept beyond it.
    backend.set_media_mode(std::string_view(*media_mode));
  } else {
    backend.set_media_mode();
  }
}
void PlayerCore::play_next_manual() { controller<NavigationApi>(S::NavigationController).play_next_manual(); }
void PlayerCore::play_previous_manual() {
  controller<NavigationApi>(S::NavigationController).play_previous_manual();
}
// Separate from `handle_eof_reached_change`: that one brings the core's report to the event
// controller, while this one asks the navigation controller to move on.
void PlayerCore::play_next_on_eof() { controller<NavigationApi>(S::NavigationController).play_next_on_eof(); }
void PlayerCore::toggle_repeat_mode() {
  controller<NavigationApi>(S::NavigationController).toggle_repeat_mode();
}
void PlayerCore::toggle_autoplay_app_list() {
  controller<NavigationApi>(S::NavigationController).toggle_autoplay();
}
void PlayerCore::open_current_video_on_youtube(const std::optional<std::string>& source_url) {
  controller<EventApi>(S::EventController).open_current_video_on_youtube(source_url);
}
void PlayerCore::start_info_lookup_async(const std::string& source_url,
                                         const std::optional<std::string>& expected_video_id,
                                         bool is_playlist) {
  controller<MediaLoadingApi>(S::MediaLoadingController)
      .start_info_lookup(source_url, expected_video_id, is_playlist);
}
void PlayerCore::attempt_resume_seek() {
  controller<MediaLoadingApi>(S::MediaLoadingController).attempt_resume_seek();
}

// Audio output
void PlayerCore::cycle_audio_device() { controller<AudioDeviceApi>(S::AudioDeviceController).cycle(); }
void PlayerCore::show_audio_devices_dialog() {
  controller<AudioDeviceApi>(S::AudioDeviceController).show_dialog();
}
void PlayerCore::apply_saved_audio_device() {
  controller<AudioDeviceApi>(S::AudioDeviceController).apply_saved();
}
void PlayerCore::get_initial_audio_devices() {
  controller<AudioDeviceApi>(S::AudioDeviceController).load_initial_list();
}

// Dialogs and interactions
void PlayerCore::add_current_bookmark() { controller<BookmarkApi>(S::BookmarkController).add_current(); }
void PlayerCore::show_bookmarks_dialog() { controller<BookmarkApi>(S::BookmarkController).show_dialog(); }
void PlayerCore::show_comments_dialog() {
  controller<InteractionApi>(S::InteractionController).show_comments();
}
void PlayerCore::add_current_video_to_playlist() {
  controller<InteractionApi>(S::InteractionController).add_current_video_to_playlist();
}
// `run_player_action` passes "like", "dislike" or "none", the last to remove a rating. The text is
// handed on unchecked, so a new caller must keep to the words the interaction controller knows.
void PlayerCore::rate_current_video(const std::string& rating) {
  controller<InteractionApi>(S::InteractionController).rate_current_video(rating);
}
void PlayerCore::show_current_video_info() {
  controller<InteractionApi>(S::InteractionController).show_video_info();
}
void PlayerCore::close_tracked_modeless_dialogs() {
  controller<InteractionApi>(S::InteractionController).close_tracked_dialogs();
}

// View, status and window events
void PlayerCore::create_ui_elements() { controller<ViewBuilderApi>(S::ViewBuilder).build(); }
void PlayerCore::add_menu_item(wxMenu* menu, const std::string& label, std::function<void()> handler) {
  controller<ViewBuilderApi>(S::ViewBuilder).add_menu_item(menu, label, std::move(handler));
}
void PlayerCore::update_display_title() { controller<ViewBuilderApi>(S::ViewBuilder).update_title(); }
std::string PlayerCore::get_display_title() {
  return controller<ViewBuilderApi>(S::ViewBuilder).get_display_title();
}
void PlayerCore::toggle_fullscreen() { controller<ViewBuilderApi>(S::ViewBuilder).toggle_fullscreen(); }
void PlayerCore::show_player_status() { controller<StatusReporterApi>(S::StatusReporter).speak(); }
// The status reporter owns this switch, not the navigation controller that holds repeat and
// autoplay.
void PlayerCore::toggle_player_playback_mode() {
  controller<StatusReporterApi>(S::StatusReporter).toggle_playlist_mode();
}
void PlayerCore::on_key_event(wxKeyEvent& event) {
  controller<KeyControllerApi>(S::KeyController).handle(event);
}
// One timer drives both the position update and the audio device's playback audit. They run in
// this order on each tick, and an exception from the first skips the second for that tick.
void PlayerCore::on_update_timer() {
  controller<PropertyApi>(S::PropertyController).update_position();
  controller<AudioDeviceApi>(S::AudioDeviceController).audit_playback();
}
// Handled by the event controller, although starting a load belongs to the media loading
// controller.
void PlayerCore::on_loading_timeout() { controller<EventApi>(S::EventController).handle_loading_timeout(); }
void PlayerCore::on_player_close_event() { controller<LifecycleApi>(S::LifecycleController).close(); }

// libmpv core set-up and commands
void PlayerCore::initialize_mpv() { controller<BackendSlot>(S::BackendController).backend().initialize(); }
// The backend's optional is returned as it is, so a caller has to check it before reading the
// value.
std::optional<MpvValue> PlayerCore::safe_mpv_command(const std::vector<MpvCommandArg>& args) {
  return controller<BackendSlot>(S::BackendController).backend().safe_command(args);
}
// Returns an optional number, not the command's result as `safe_mpv_command` does; code that needs
// the result cannot take it from here.
std::optional<std::uint64_t> PlayerCore::safe_mpv_command_async(const std::vector<MpvCommandArg>& args) {
  return controller<BackendSlot>(S::BackendController).backend().safe_command_async(args);
}

// Callbacks of the core
void PlayerCore::handle_media_title_change(const std::string& name, const MpvValue& value) {
  controller<PropertyApi>(S::PropertyController).handle_media_title(name, value);
}
void PlayerCore::handle_metadata_change(const std::string& name, const MpvValue& value) {
  controller<PropertyApi>(S::PropertyController).handle_metadata(name, value);
}
void PlayerCore::handle_playback_time_change(const std::string& name, const MpvValue& value) {
  controller<PropertyApi>(S::PropertyController).handle_playback_time(name, value);
}
void PlayerCore::handle_pause_state_change(const std::string& name, const MpvValue& value) {
  controller<PropertyApi>(S::PropertyController).handle_pause_change(name, value);
}
void PlayerCore::handle_duration_value_change(const std::string& name, const MpvValue& value) {
  controller<PropertyApi>(S::PropertyController).handle_duration_change(name, value);
}
// The property name is left out because `update_list` takes only the value; the parameter stays so
// that the signature matches the other property callbacks.
void PlayerCore::handle_audio_devices_change(const std::string&, const MpvValue& value) {
  controller<AudioDeviceApi>(S::AudioDeviceController).update_list(value);
}
void PlayerCore::handle_eof_reached_change(const std::string& name, const MpvValue& value) {
  controller<EventApi>(S::EventController).handle_eof_reached(name, value);
}
// Playback start goes to the property controller, while the start-file and file-loaded events
// below go to the media loading controller and carry no value.
void PlayerCore::on_playback_started_event(const MpvValue& event) {
  controller<PropertyApi>(S::PropertyController).schedule_playback_started(event);
}
void PlayerCore::on_start_file_event() {
  controller<MediaLoadingApi>(S::MediaLoadingController).on_start_file();
}
void PlayerCore::on_file_loaded_event() {
  controller<MediaLoadingApi>(S::MediaLoadingController).on_file_loaded();
}

// Takes sole ownership of the backend, which then lives as long as this slot. References from
// `backend()` must not outlive it.
BackendSlot::BackendSlot(PlayerCore& player, std::unique_ptr<MpvBackendController> backend)
    : PlayerController(player), backend_(std::move(backend)) {}
// Defaulted here, where the included header makes `MpvBackendController` a complete type; the
// `unique_ptr` needs that to delete it.
BackendSlot::~BackendSlot() = default;

namespace {
class SteadyPlayerClock final : public PlayerClock {
 public:
  // Counts from the steady clock's own starting point, so only the difference between two readings
  // means anything, not a time of day. It never runs backwards when the system time is changed.
  // The cast drops fractions: 1999.9 ms reads as 1999.
  [[nodiscard]] std::chrono::milliseconds now() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};
}  // namespace

// Creates the clock on the first call, which the language makes safe from several threads, and
// gives every caller shared ownership of that one object. Sharing it is harmless, as it has no
// state of its own.
std::shared_ptr<const PlayerClock> steady_player_clock() {
  static const auto clock = std::make_shared<const SteadyPlayerClock>();
  return clock;
}

}  // namespace vt::player
