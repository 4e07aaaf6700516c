// SPDX-License-Identifier: MIT
// The player's close sequence: every late-work source is stopped, the final position saved,
// the core detached (its handlers dropped first, so nothing it still reports reaches the
// window) and terminated on the "MpvShutdown" thread, then the slot is freed and the frame
// destroyed. Each step is named and isolated: a failing one is logged and the next still runs.
// An end of the program that cannot close the window stores its final position the same way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/threads.h"
#include "player_components/controller_interfaces.h"
#include "player_components/player_port.h"

namespace vt::player {

class PlayerCore;

/// The step names, in the order they run.
inline constexpr std::array<std::string_view, 11> CLOSE_STEP_NAMES = {"lyrics",
                                                                      "player information requests",
                                                                      "media information requests",
                                                                      "subtitles",
                                                                      "audio health",
                                                                      "player dialogs",
                                                                      "MPV",
                                                                      "player caches",
                                                                      "recovery state",
                                                                      "player instance registration",
                                                                      "player window"};

class PlayerLifecycleController final : public LifecycleApi {
 public:
  using LifecycleApi::LifecycleApi;

  /// The whole sequence. GUI thread, inside the window's close event; never vetoes.
  void close() override;

  /// Runs `callback`; a failure is logged as "Player cleanup step failed: <name>" and the
  /// sequence goes on. True when the step ran without error.
  static bool run_cleanup_step(std::string_view name, const std::function<void()>& callback);
  static void stop_timer(PlayerTimer* timer);
  /// Saves the final position, detaches the core and terminates it on "MpvShutdown"; the
  /// thread, or null without a core.
  std::shared_ptr<SpawnedThread> close_mpv();
  /// Stores where the user stopped unless the video was barely begun (5 s or less) or nearly
  /// finished (within 5 s of the end).
  void save_final_position();
  void clear_runtime_caches();
  void destroy_window();
};

/// Whether a final position of `position` seconds in a video of `duration` seconds (0 when
/// unknown) is stored, and the whole seconds stored.
[[nodiscard]] std::optional<std::int64_t> final_position_to_save(double position, double duration);

/// Where a player stands: the video it plays and its position in whole seconds.
struct PlayerStandpoint {
  std::string video_id;
  std::int64_t position = 0;
};

/// Where `player` stands for an end of the program that leaves its window open (a signal inside
/// a dialog, the display's end), from what libmpv last reported: libmpv itself is not asked,
/// since its threads may wait on a display that has gone. None while nothing plays (no video,
/// a track loading or not yet started) and once the window's own close has begun, which stores
/// its own. Any thread.
[[nodiscard]] std::optional<PlayerStandpoint> standpoint_of(const PlayerCore& player);
/// Stores where `player` stands in the playback history as its close stores its final position
/// (the bounds of final_position_to_save), from any thread; the standpoint, stored or not.
std::optional<PlayerStandpoint> store_position_at_end(PlayerCore& player);

}  // namespace vt::player
