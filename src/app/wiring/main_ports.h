// SPDX-License-Identifier: MIT
// The controllers behind the main window's settings, recovery, session and subscription
// operations, as small pure interfaces (their stand-ins are in app/wiring/stand_ins.h).
#pragma once

#include <optional>
#include <variant>

#include "base/json.h"
#include "ui/panels/settings_page_host.h"
#include "utils/player_settings_values.h"

class wxCommandEvent;
class wxMenu;

namespace vt {
class RegistryConfig;
}
namespace vt::player {
class YoutubePlayerBase;
}

namespace vt::app {

class SettingsHost;

/// What a change of the results-per-page control hands on: the control's event (a spin or an
/// Enter in its text) or the count itself.
using ResultCountChange = std::variant<wxCommandEvent*, int>;

/// The settings controller: the results-per-page count and the player preferences of the run,
/// loaded from and saved to the settings store, and the Settings page's setters.
class SettingsPort : public ui::SettingsPreferences {
 public:
  /// Takes the count from the event's control or the number; stores, saves and says it when it
  /// changed. Whether a given event is skipped is the controller's decision.
  virtual void on_result_count_changed(ResultCountChange event_or_value) = 0;
  virtual void load_main() = 0;
  virtual void save_main() = 0;
  virtual void load_player() = 0;
  /// Saves the player preferences and applies them to the open player window.
  virtual void save_player() = 0;
  /// Copies the Settings page's player controls into the preferences and saves them.
  virtual void on_player_gui_changed() = 0;
  /// Rows per page that searches and list pages ask for.
  [[nodiscard]] virtual int num_results_setting() const = 0;
  /// The main window's player preferences (one record for the whole run).
  [[nodiscard]] virtual PlayerSettingsValues& player_settings_values() = 0;
  /// The settings store of the run.
  [[nodiscard]] virtual RegistryConfig& app_config() = 0;
  /// The main window, once it exists (null when it goes).
  virtual void attach(SettingsHost* host) = 0;
};

/// The lifecycle controller's recovery side: the playback snapshot of the running program,
/// the stored recovery record and the restore of a snapshot.
class LifecyclePort {
 public:
  virtual ~LifecyclePort() = default;
  /// The snapshot of `player_instance` (the open player window when none is given), the play
  /// queue and the shown view; none when there is nothing to restore.
  [[nodiscard]] virtual std::optional<Record> build_playback_state(
      player::YoutubePlayerBase* player_instance) = 0;
  /// Stores that snapshot as the recovery record when playback recovery is on.
  virtual void save_recovery(player::YoutubePlayerBase* player_instance) = 0;
  virtual void clear_recovery() = 0;
  /// True when the player was reopened on the saved item; otherwise whether a play queue or a
  /// search list could be restored.
  [[nodiscard]] virtual bool restore_playback(const Record& state, bool from_recovery) = 0;
};

/// The sessions controller: named playback sessions on the Sessions page, the sessions backup
/// file and the queue backup file. It asks, confirms, chooses files and speaks every outcome.
class SessionPort {
 public:
  virtual ~SessionPort() = default;
  /// The session record of the selected (else the focused) row of the Sessions list, or none.
  [[nodiscard]] virtual std::optional<Record> get_selected() = 0;
  virtual void save_current_from_prompt() = 0;
  virtual void save_queue_from_prompt() = 0;
  virtual void restore_selected() = 0;
  virtual void delete_selected() = 0;
  virtual void clear_saved() = 0;
  virtual void export_saved() = 0;
  virtual void import_saved() = 0;
  virtual void export_queue() = 0;
  virtual void import_queue() = 0;
  virtual void populate_list() = 0;
};

/// The subscription controller: the background refresh of the account's channel
/// subscriptions, and the subscribe or unsubscribe entry of a media item's menu.
class SubscriptionPort {
 public:
  virtual ~SubscriptionPort() = default;
  /// `force`: refresh even when a complete list is already held.
  virtual void sync_channel_subscriptions_async(bool force) = 0;
  /// Adds the entry for the item's channel to `menu` (nothing when there is none to offer).
  virtual void append_channel_subscription_menu_item(wxMenu* menu, const Record& item) = 0;
};

}  // namespace vt::app
