// SPDX-License-Identifier: MIT
#include "player_components/lifecycle_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/free_memory.h"
#include "player_components/mpv/ending_cores.h"
#include "player_components/player_core.h"
#include "utils/error_logger.h"

namespace vt::player {

namespace {

// A property without a number becomes 0, which `final_position_to_save` takes as "duration
// unknown".
double number_or_zero(const MpvValue& value) { return value.is_number() ? value.get<double>() : 0.0; }

}  // namespace

// Gives whole seconds, or nothing near either end. 5.9 is cut to 5 and not saved, 6.2 gives 6.
// With a duration of 100, 94.9 gives 94, while 95 is too close to the end.
std::optional<std::int64_t> final_position_to_save(double position, double duration) {
  // Must come before the cast: turning NaN or infinity into an integer is undefined.
  if (!std::isfinite(position)) return std::nullopt;
  const auto whole = static_cast<std::int64_t>(std::trunc(position));
  if (whole <= 5) return std::nullopt;
  // A duration that is zero, negative or not finite counts as unknown and switches off only the
  // test for the end.
  if (std::isfinite(duration) && duration > 0 && !(static_cast<double>(whole) < duration - 5))
    return std::nullopt;
  return whole;
}

// Catches everything, so one failing step cannot keep the later ones from running. `close` relies
// on that and ignores the returned value.
bool PlayerLifecycleController::run_cleanup_step(std::string_view name,
                                                 const std::function<void()>& callback) {
  try {
    callback();
    return true;
  } catch (...) {
    ErrorLogger::exception("Player cleanup step failed: " + std::string(name));
    return false;
  }
}

void PlayerLifecycleController::stop_timer(PlayerTimer* timer) {
  if (timer == nullptr) return;
  try {
    if (timer->running()) timer->stop();
  } catch (...) {
    // A timer that cannot be stopped goes with its window.
  }
}

// The order matters: the flags first, then the controllers, dialogs and timers, then the core, and
// the window last because earlier steps still use it. The number in `CLOSE_STEP_NAMES` belongs to
// the step, so a missing controller skips its step without shifting the names in the log.
void PlayerLifecycleController::close() {
  PlayerRuntimeState& state = player.state;
  // Set before any step runs, so `standpoint_of` gives nothing from here on.
  state.is_closing = true;
  state.is_loading = false;
  state.playback_fully_started = false;

  const auto& controllers = player.controllers;
  if (auto* lyrics = controllers.get_as<LyricsApi>(ControllerSlot::LyricsManager)) {
    run_cleanup_step(CLOSE_STEP_NAMES[0], [&] { lyrics->shutdown(); });
  }
  if (auto* interactions = controllers.get_as<InteractionApi>(ControllerSlot::InteractionController)) {
    // Lookups still running are not waited for; their answers come back with an old number and are
    // dropped.
    run_cleanup_step(CLOSE_STEP_NAMES[1], [&] { interactions->invalidate_info_requests(); });
  }
  if (auto* loading = controllers.get_as<MediaLoadingApi>(ControllerSlot::MediaLoadingController)) {
    run_cleanup_step(CLOSE_STEP_NAMES[2], [&] { loading->invalidate_pending_lookup(); });
  }
  if (auto* subtitles = controllers.get_as<SubtitleApi>(ControllerSlot::SubtitleManager)) {
    run_cleanup_step(CLOSE_STEP_NAMES[3], [&] { subtitles->shutdown(); });
  }
  if (auto* audio = controllers.get_as<AudioDeviceApi>(ControllerSlot::AudioDeviceController)) {
    run_cleanup_step(CLOSE_STEP_NAMES[4], [&] { audio->shutdown(); });
  }
  run_cleanup_step(CLOSE_STEP_NAMES[5], [&] { player.close_tracked_modeless_dialogs(); });
  // Both timers are stopped before the core they may ask about is taken away.
  if (PlayerWindowPort* port = player.window_port) {
    stop_timer(port->loading_timeout_timer());
    stop_timer(port->update_timer());
  }
  // Also saves the final position, so it has to run while the video id is still in the state. The
  // thread it returns stays reachable through the player.
  run_cleanup_step(CLOSE_STEP_NAMES[6], [&] { close_mpv(); });
  run_cleanup_step(CLOSE_STEP_NAMES[7], [&] { clear_runtime_caches(); });
  // When the flag is set, the recovery state outlives this close.
  if (!state.preserve_recovery_on_close.load()) {
    run_cleanup_step(CLOSE_STEP_NAMES[8], [&] { player.clear_recovery_state(); });
  }
  // Comes before `destroy_window`, as it still needs the window port.
  run_cleanup_step(CLOSE_STEP_NAMES[9], [&] {
    if (player.window_port) player.window_port->release_instance();
  });
  run_cleanup_step(CLOSE_STEP_NAMES[10], [&] { destroy_window(); });
}

std::shared_ptr<SpawnedThread> PlayerLifecycleController::close_mpv() {
  // Without a core there is nothing to save or end, and the caller gets no thread.
  std::shared_ptr<MpvCore> core = player.state.core();
  if (!core) return nullptr;
  // Must come before the core is taken out of the state, because it fetches the core from there.
  save_final_position();
  player.state.mpv.set(nullptr);
  // The handlers go before the window does: an event the core still delivers finds nothing
  // registered. Terminating waits for libmpv, so it runs off the GUI thread.
  core->detach_handlers();
  // The reference is moved into the thread, so the GUI thread does not end up dropping the core
  // itself. `mutable` is needed for the `reset` below.
  auto thread = spawn("MpvShutdown", [core = std::move(core)]() mutable {
    try {
      // A failure is logged and goes no further, so the core is still released and the memory
      // handed back.
      core->terminate();
    } catch (...) {
      ErrorLogger::exception("MPV termination failed");
    }
    // The core's decoders, caches and video buffers are freed by now; the heap keeps their
    // pages unless told to hand them back, and the player may not open again for hours.
    core.reset();
    platform::return_free_memory();
  });
  player.native_shutdown_thread = thread;
  track_ending_core(thread);
  return thread;
}

// Asks the core itself for the position, unlike `store_position_at_end`, which uses the values
// kept in the state. Any standard exception is logged and the close goes on.
void PlayerLifecycleController::save_final_position() {
  const auto video_id = player.state.current_video_id.get();
  if (!video_id || video_id->empty()) return;
  try {
    auto core = player.state.core();
    if (!core) return;
    MpvValue position;
    try {
      position = core->get_property("time-pos");
    } catch (const MpvError&) {
      return;  // no position reported
    }
    if (!position.is_number()) return;
    double duration = 0.0;
    try {
      // A missing duration does not prevent saving. At 42.7 seconds with no duration, 42 is
      // stored; only the test for the end is left out.
      duration = number_or_zero(core->get_property("duration"));
    } catch (const MpvError&) {
      duration = 0.0;  // no duration reported
    }
    const auto whole = final_position_to_save(position.get<double>(), duration);
    if (!whole || !player.history) return;
    player.history->update_playback_position(*video_id, static_cast<double>(*whole));
  } catch (const std::exception& error) {
    ErrorLogger::exception(std::string("Failed to save final playback position: ") + error.what());
  }
}

// Gives nothing while closing, loading or before playback has really started, since the position
// could then belong to no video or to the previous one.
std::optional<PlayerStandpoint> standpoint_of(const PlayerCore& player) {
  const PlayerRuntimeState& state = player.state;
  if (state.is_closing.load() || state.is_loading.load() || !state.playback_fully_started.load())
    return std::nullopt;
  auto video_id = state.current_video_id.get();
  if (!video_id || video_id->empty()) return std::nullopt;
  // A negative position is raised to 0, so callers get a usable place in the video.
  return PlayerStandpoint{std::move(*video_id), std::max<std::int64_t>(0, state.last_known_position.load())};
}

// The result says where the player stood, not that anything was stored. At second 3 the history is
// left alone, yet the standpoint with 3 is returned; the same holds without a history or after a
// failed save.
std::optional<PlayerStandpoint> store_position_at_end(PlayerCore& player) {
  auto standpoint = standpoint_of(player);
  if (!standpoint || !player.history) return standpoint;
  try {
    if (const auto whole =
            final_position_to_save(static_cast<double>(standpoint->position), player.state.duration.load()))
      player.history->update_playback_position(standpoint->video_id, static_cast<double>(*whole));
  } catch (const std::exception& error) {
    ErrorLogger::exception(std::string("Failed to save the playback position at the end: ") + error.what());
  }
  return standpoint;
}

// With the cache empty, the next rating of a video is checked against the account again.
void PlayerLifecycleController::clear_runtime_caches() { player.state.video_rating_cache.clear(); }

void PlayerLifecycleController::destroy_window() {
  PlayerWindowPort* port = player.window_port;
  // Guards against a second destruction when the window is already on its way out.
  if (port == nullptr || port->is_being_deleted()) return;
  port->destroy_window();
}

}  // namespace vt::player
