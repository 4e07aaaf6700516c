// SPDX-License-Identifier: MIT
// What the close, shutdown and playback-recovery operations work with, handed to the main
// window as one record. Each part is a small pure interface; a window built for a test without
// one gets an absent one that stores nothing, finds no player and starts nothing, so it closes
// as the program does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/playback/playback_state.h"
#include "base/json.h"
#include "utils/player_settings_values.h"

namespace vt {
class SpawnedThread;
}

namespace vt::app {

class EndingBound;

/// The download engine, as the close asks about it.
class DownloadsPort {
 public:
  virtual ~DownloadsPort() = default;
  /// May throw when the engine cannot tell.
  [[nodiscard]] virtual bool has_pending_downloads() = 0;
  /// Cancels queued downloads and, with `cancel_active`, running ones; waits a bounded time.
  virtual void shutdown(bool cancel_active) = 0;
};

/// The open player window, as the close and the snapshot read it. GUI thread.
class OpenPlayer {
 public:
  virtual ~OpenPlayer() = default;
  /// True: the window's own close leaves the stored recovery state alone.
  virtual void set_preserve_recovery_on_close(bool preserve) = 0;
  /// Closes the window without asking; its close ends playback and starts its native shutdown.
  virtual void force_close() = 0;
  /// What the playback snapshot reads of the window.
  [[nodiscard]] virtual PlayerSnapshotFields snapshot_fields() = 0;
};

class PlayerWindowPort {
 public:
  virtual ~PlayerWindowPort() = default;
  /// The live player window, never creating one; none when no window is open.
  [[nodiscard]] virtual OpenPlayer* find_open() = 0;
  /// The native shutdowns of every player core still ending, those of players already closed
  /// included: until each returns, its video lies in a window inside a player frame, a child of
  /// the main window.
  [[nodiscard]] virtual std::vector<std::shared_ptr<SpawnedThread>> ending_cores() = 0;
};

/// The single recovery row of the database.
class RecoveryStore {
 public:
  virtual ~RecoveryStore() = default;
  virtual bool save_recovery_state(const Record& state) = 0;
  /// The stored snapshot; none without a row.
  [[nodiscard]] virtual std::optional<Record> get_recovery_state() = 0;
  virtual bool clear_recovery_state() = 0;
};

/// The settings the close and the recovery prompt read and write.
class LifecycleSettings {
 public:
  virtual ~LifecycleSettings() = default;
  /// "PlaybackRecoveryEnabled", with its default when unreadable.
  [[nodiscard]] virtual bool playback_recovery_enabled() = 0;
  /// Stores the value and flushes.
  virtual void set_playback_recovery_enabled(bool enabled) = 0;
  /// The main settings and the player preferences, stored at close.
  virtual void save_main_app_settings() = 0;
  /// The main window's player preferences, which a restored snapshot replaces.
  [[nodiscard]] virtual PlayerSettingsValues player_settings_values() = 0;
  /// Stores the values and applies them to an open player window.
  virtual void save_player_settings(const PlayerSettingsValues& values) = 0;
  /// Shows a changed value on the Settings page, when it is open.
  virtual void refresh_settings_page() = 0;
};

/// A request to open the player at an item; the play launch posts the start and returns.
struct PlayerLaunchRequest {
  std::string id_or_url;
  std::string item_type_hint;  ///< "video" for an id; the snapshot's kind ("url") for an address
  std::string title;
  std::string channel;
  std::int64_t resume_from_seconds = 0;
  std::string media_mode = "video";
};

/// How long the shutdown may take before the process ends regardless.
inline constexpr std::chrono::milliseconds SHUTDOWN_TIME_LIMIT{std::chrono::seconds(20)};

/// One named step of the shutdown thread.
struct ShutdownStep {
  std::string name;
  std::function<void()> run;
};

struct LifecycleServices {
  std::shared_ptr<DownloadsPort> downloads;
  std::shared_ptr<PlayerWindowPort> player_window;
  std::shared_ptr<RecoveryStore> recovery;
  std::shared_ptr<LifecycleSettings> settings;
  /// Starts the player at an item (the play launch); none: nothing starts.
  std::function<void(const PlayerLaunchRequest&)> launch_player;
  /// The steps after "downloads" and "player", in order: "settings", "authentication", "usage
  /// statistics", "data", "speech" (those the program has).
  std::vector<ShutdownStep> service_steps;
  /// The longest the "player" step waits for the cores still ending; past it the steps go on and
  /// the process ends without destroying the windows their video lies in.
  std::chrono::milliseconds player_shutdown_wait{std::chrono::seconds(5)};
  /// The end's one time limit (app/wiring/ending_bound.h), which the close starts; the program's
  /// is shared with the ends from outside and stands down only once the database's last drain
  /// has returned. None: one of SHUTDOWN_TIME_LIMIT that stores nothing of its own and stands
  /// down as the main window is destroyed (a window built by a test).
  std::shared_ptr<EndingBound> ending;
  /// Ends the process at once with a status (a core that outlives its wait); none: nothing
  /// ends.
  std::function<void(int)> exit_process;

  /// Every missing part filled for a window built by a test: no download engine,
  /// no player window, no recovery row, settings kept in memory, an exit that ends nothing, a
  /// time limit of its own.
  [[nodiscard]] LifecycleServices with_stand_ins() const;
};

}  // namespace vt::app
