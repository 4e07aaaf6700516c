// SPDX-License-Identifier: MIT
// What the player's controllers reach beyond its state: the frame's two timers, the way back to
// the GUI thread, the clock, the single-window slot and the frame itself, and the playback
// history. The real frame implements the port; tests give a fake port with a fake timer and a
// queued dispatcher, so controllers run headless.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class wxFrame;

namespace vt {
class Dispatcher;
}

namespace vt::player {

/// One timer of the window. GUI thread.
class PlayerTimer {
 public:
  virtual ~PlayerTimer() = default;
  virtual void start(int interval_ms, bool one_shot) = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool running() const = 0;
  /// The interval it was last started with; 0 before.
  [[nodiscard]] virtual int interval_ms() const = 0;
};

/// The frame as the controllers see it. GUI thread unless noted.
class PlayerWindowPort {
 public:
  virtual ~PlayerWindowPort() = default;
  [[nodiscard]] virtual PlayerTimer* update_timer() = 0;           ///< null when absent
  [[nodiscard]] virtual PlayerTimer* loading_timeout_timer() = 0;  ///< null when absent
  /// The audio-output monitor's one-shot check; null when absent.
  [[nodiscard]] virtual PlayerTimer* health_timer() { return nullptr; }
  /// Frees the single-window slot (when this window holds it).
  virtual void release_instance() = 0;
  [[nodiscard]] virtual bool is_being_deleted() = 0;
  virtual void destroy_window() = 0;
  /// The frame itself; null where there is none (headless tests).
  [[nodiscard]] virtual wxFrame* frame() = 0;
};

/// The playback history and resume positions. Writes may be queued; any thread.
class PlaybackHistoryStore {
 public:
  virtual ~PlaybackHistoryStore() = default;
  virtual void add_playback_item(const std::string& video_id, const std::optional<std::string>& title,
                                 const std::optional<std::string>& channel,
                                 std::optional<double> last_position_seconds) = 0;
  virtual void update_playback_position(const std::string& video_id, double last_position_seconds) = 0;
  /// The stored resume position of `video_id`, none when unknown.
  [[nodiscard]] virtual std::optional<double> resume_position(const std::string& video_id) = 0;
};

/// Monotonic milliseconds for deadlines; tests move a fake one by hand.
class PlayerClock {
 public:
  virtual ~PlayerClock() = default;
  [[nodiscard]] virtual std::chrono::milliseconds now() const = 0;
};
[[nodiscard]] std::shared_ptr<const PlayerClock> steady_player_clock();

/// The list on the main window's screen that the player moves through: at the end of its rows
/// the player asks it for the list's next page. GUI thread.
class PlayerListSource {
 public:
  virtual ~PlayerListSource() = default;
  /// Starts fetching further rows and returns true; `done` is then called exactly once, later,
  /// on the GUI thread, with whether rows were appended. False when no request was sent, and
  /// `done` is never called then.
  [[nodiscard]] virtual bool request_more_for_player(std::function<void(bool loaded_any)> done) = 0;
};
/// A list that never has further rows: the player's source until the main window gives one.
[[nodiscard]] std::shared_ptr<PlayerListSource> inert_player_list_source();

}  // namespace vt::player
