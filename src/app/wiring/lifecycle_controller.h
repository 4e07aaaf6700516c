// SPDX-License-Identifier: MIT
// The main window's close, the shutdown that follows it, and playback recovery: the snapshot
// kept in the database while the player plays, the start-up prompt that offers it, and the
// restore that puts a snapshot (recovered or from a named session) back.
//
// A close on the GUI thread saves the settings, lets the user keep the program open while
// downloads are pending, marks the window as closing, stops the start-up timers, closes the
// request guard, keeps or clears the recovery snapshot, force-closes the player and hides the
// window; a close from outside the program (a signal) is the same close with nobody to ask.
// The waiting happens on the "ApplicationShutdown" thread as named steps, each timed and
// guarded: the downloads, every player core still ending (a player closed just before the quit
// too), the services; its last act posts the window's destruction. A core that outlasts
// its wait still has its video in a window inside a player frame, a child of the main window:
// then nothing is destroyed and the process ends with the data closed. The close starts the
// end's time limit (app/wiring/ending_bound.h), after which the process ends, so a hung step
// never leaves a hidden process behind.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/wiring/lifecycle_services.h"
#include "app/wiring/main_services.h"
#include "base/json.h"
#include "utils/gui/window_token.h"

class wxCloseEvent;

namespace vt {
class SpawnedThread;
}

namespace vt::app {

class MainFrame;

/// Steps taking this long or longer are logged as slow.
inline constexpr std::chrono::milliseconds SLOW_SHUTDOWN_STEP{500};

/// True when the snapshot's current item has an id, or else an address.
[[nodiscard]] bool has_recoverable_current(const Record& state);
/// True when the snapshot's play queue or current list holds an item.
[[nodiscard]] bool has_restorable_playlist_context(const Record& state);

/// The player launch a snapshot's current item asks for: none when it has neither an id nor
/// an address the play launch accepts (http or https on the video site's hosts). The resume
/// position is whole seconds, 0 when missing, unreadable or negative.
[[nodiscard]] std::optional<PlayerLaunchRequest> launch_request_for(const Record& state);

class ApplicationLifecycleController {
 public:
  ApplicationLifecycleController(MainFrame& frame, LifecycleServices services);
  ~ApplicationLifecycleController();
  ApplicationLifecycleController(const ApplicationLifecycleController&) = delete;
  ApplicationLifecycleController& operator=(const ApplicationLifecycleController&) = delete;

  // Recovery state.
  /// The snapshot of what plays now (`player`: the open window, looked up when null); none when
  /// there is neither a current item nor a queue or current list.
  [[nodiscard]] std::optional<Record> build_playback_state(OpenPlayer* player = nullptr);
  /// Stores a fresh snapshot when "PlaybackRecoveryEnabled" is on; otherwise leaves the row.
  void save_recovery(OpenPlayer* player = nullptr);
  void clear_recovery();
  /// The stored snapshot the start offers to resume: none when the offers are off or the
  /// snapshot has no recoverable item (the row is then cleared), or there is no row.
  [[nodiscard]] std::optional<Record> recovery_offer();
  /// The start-up offer of `snapshot` (read by `recovery_offer`): the question, then the answer
  /// carried out; true when the answer started the player, whose window opens a moment later.
  /// Nothing is asked while a player window is open.
  [[nodiscard]] bool prompt_recovery(const Record& snapshot);
  /// Puts `state` back: queue and current list, search view, player preferences, the player
  /// at the saved item. True when a launch was requested, or none was due but the snapshot
  /// holds a queue or current list.
  bool restore_playback(const Record& state, bool from_recovery = false);

  // Close and shutdown.
  /// The main window's close handler (GUI thread); a null event vetoes nothing.
  void close(wxCloseEvent* event);
  /// The same close with nobody there to answer (a signal from outside): it asks nothing, so
  /// running downloads are cancelled as a quit the user confirmed cancels them, and its time
  /// limit runs from its start. Nothing happens while a shutdown runs already. GUI thread.
  void close_unattended();
  [[nodiscard]] bool shutdown_started() const { return shutdown_started_; }
  /// Runs `callback` as the step `name`: an exception is logged ("Error during <name>
  /// shutdown") and goes no further; a step of 0.5 s or more logs "Slow shutdown step: <name>
  /// took <s.ss> seconds".
  static void run_cleanup_step(std::string_view name, const std::function<void()>& callback);
  /// The shutdown thread, once started; none before.
  [[nodiscard]] std::shared_ptr<SpawnedThread> shutdown_thread() const;

 private:
  /// What a restore put back: nothing, the lists alone, or the lists and the player's start.
  enum class Restored { nothing, lists, player };
  /// How a restore starts the player: at once, or once the main window has the focus back from
  /// the question that has just closed over it.
  enum class Launch { now, after_question };
  Restored restore(const Record& state, Launch when = Launch::now);
  void restore_search_view(const Record& state);
  /// What the shutdown thread takes with it.
  struct CleanupPlan {
    std::vector<ShutdownStep> steps;
    std::shared_ptr<DownloadsPort> downloads;
    /// The cores still ending when the close began, and how long they are waited for.
    std::vector<std::shared_ptr<SpawnedThread>> ending_cores;
    std::chrono::milliseconds core_wait{};
    /// Asked again on the GUI thread, just before the window would be destroyed.
    std::shared_ptr<PlayerWindowPort> player_window;
    std::function<void(int)> exit_process;
    /// The time limit to stand down once the window goes; none: its owner stands it down.
    std::shared_ptr<EndingBound> ending_with_window;
  };
  [[nodiscard]] bool downloads_pending(DownloadsPort& downloads);
  /// Saves the main window's and the player's settings, as every close does first.
  void save_settings();
  /// Marks the window as closing and starts the end's time limit.
  void enter_shutdown();
  /// The rest of the close once it is decided: the player, the window hidden, the shutdown
  /// thread.
  void shut_down();
  void close_player_for_exit(OpenPlayer* player);
  /// The shutdown thread's work: the downloads, the cores' end, the services' steps, then the
  /// window's destruction (or, with a core still ending, the process's end), posted to the GUI
  /// thread.
  static void finish_cleanup(const CleanupPlan& plan, WindowToken<MainFrame> frame);

  MainFrame& frame_;
  LifecycleServices services_;
  /// The time limit is this controller's own (none was given): it stands down with the window.
  bool own_ending_ = false;
  bool shutdown_started_ = false;
  std::shared_ptr<SpawnedThread> shutdown_thread_;
};

/// The recovery operations of the main window's own lifecycle controller. The player window is
/// the single open one, so the controller finds it itself.
class LifecycleRecovery final : public LifecyclePort {
 public:
  explicit LifecycleRecovery(ApplicationLifecycleController& controller) : controller_(controller) {}
  std::optional<Record> build_playback_state(player::YoutubePlayerBase*) override {
    return controller_.build_playback_state();
  }
  void save_recovery(player::YoutubePlayerBase*) override { controller_.save_recovery(); }
  void clear_recovery() override { controller_.clear_recovery(); }
  bool restore_playback(const Record& state, bool from_recovery) override {
    return controller_.restore_playback(state, from_recovery);
  }

 private:
  ApplicationLifecycleController& controller_;
};

}  // namespace vt::app
