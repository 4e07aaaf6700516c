// SPDX-License-Identifier: MIT
// The settings controller as the main window holds it, and what the controller and the Settings
// page reach beyond the settings store: the main window (speech, status bar, the page's
// controls), the download engine and usage statistics.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/panels/settings_page_host.h"
#include "utils/player_settings_values.h"

class wxCommandEvent;

namespace vt {
class RegistryConfig;
}

namespace vt::app {

/// The main window as the settings controller sees it. Every call runs on the GUI thread.
class SettingsHost {
 public:
  virtual ~SettingsHost() = default;
  virtual void speak(const std::string& text) = 0;
  /// Shows `text` in the status bar's first field.
  virtual void update_status_bar(const std::string& text) = 0;
  /// The Settings page's results-per-page value; none while the page is not built.
  [[nodiscard]] virtual std::optional<int> results_spin_value() const = 0;
  /// The browser session specs parallel to the Settings page's browser choice; none without
  /// the page or its list.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> browser_specs() const = 0;
  /// Deletes the saved playback-recovery snapshot at once.
  virtual void clear_playback_recovery_state() = 0;
};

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

/// The download engine's preferences, each applied only when given.
struct DownloadSettingsUpdate {
  std::optional<std::string> download_path;   ///< the folder, created when missing
  std::optional<std::string> default_format;  ///< "best" or "audio"
  std::optional<int> default_quality;         ///< a height; 0 is best
  std::optional<std::string> audio_format;    ///< "mp3", "m4a", "opus" or "wav"
  std::optional<bool> embed_metadata;
  /// A browser session spec (normalised by the engine); empty switches cookies off.
  std::optional<std::string> authenticated_browser;
};

/// The download engine as the settings hand it their values.
class DownloadSettingsPort {
 public:
  virtual ~DownloadSettingsPort() = default;
  /// May throw when the new folder cannot be created; the folder is taken all the same.
  virtual void update_settings(const DownloadSettingsUpdate& update) = 0;
  /// Playlist and channel downloads go into a subfolder of their own.
  virtual void set_create_subfolder(bool enabled) = 0;
};

/// The usage-statistics consent of the Settings page's privacy box.
class UsageStatisticsPort {
 public:
  virtual ~UsageStatisticsPort() = default;
  /// Asks about the requested state and applies it on Yes (stored in "ShareUsageStatistics",
  /// sending started or stopped); the state in effect afterwards.
  [[nodiscard]] virtual bool confirm_setting_change(bool enabled) = 0;
};

}  // namespace vt::app
