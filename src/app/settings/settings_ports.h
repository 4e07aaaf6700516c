// SPDX-License-Identifier: MIT
// What the settings controller and the Settings page reach beyond the settings store: the main
// window (speech, status bar, the page's controls) and two subsystems that come later, the
// download engine and usage statistics (their stand-ins are in app/wiring/stand_ins.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::app {

class SettingsPort;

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
