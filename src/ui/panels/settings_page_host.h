// SPDX-License-Identifier: MIT
// What the Settings page reaches outside itself: the settings controller's setters, which store
// a change and hand it to its owner at once, and the main window, whose values the sections show
// and whose handlers the page binds. The app layer implements both; tests give fakes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/sign_in/oauth_client_source.h"
#include "utils/player_settings_values.h"

class wxCommandEvent;

namespace vt {
class RegistryConfig;
}
namespace vt::services {
struct ComponentUpdateResult;
}

namespace vt::ui {

/// The settings controller's setters. Each takes the control's new value, stores it (and
/// flushes) and hands it to the object that uses it while the program runs. None speaks.
class SettingsPreferences {
 public:
  virtual ~SettingsPreferences() = default;
  /// A position in VIDEO_HEIGHTS; false (nothing changed) for any other position.
  virtual bool set_max_video_height(int selection) = 0;
  /// "stable" or "nightly"; any other text stores "stable". The channel stored.
  virtual std::string set_ytdlp_channel(std::string_view channel) = 0;
  virtual void set_check_updates_on_startup(bool enabled) = 0;
  virtual void set_update_save_prompt(bool enabled) = 0;
  virtual void set_playback_recovery(bool enabled) = 0;
  /// A browser session spec; empty switches browser cookies off. False for a non-empty text
  /// that names no supported browser (nothing changed).
  virtual bool set_authenticated_playback_browser(std::string_view spec) = 0;
  /// The same for a position in the Settings page's list of specs.
  virtual bool set_authenticated_playback_browser(int selection) = 0;
  virtual void set_download_path(const std::string& path) = 0;
  /// Position 0 "best", any other "audio"; the format stored.
  virtual std::string set_download_format(int selection) = 0;
  /// The height of the position (none for best, also for a position off the table).
  virtual std::optional<int> set_download_quality(int selection) = 0;
  /// The format of the position ("mp3" off the table).
  virtual std::string set_audio_format(int selection) = 0;
  virtual void set_embed_metadata(bool enabled) = 0;
  virtual void set_create_subfolder(bool enabled) = 0;
  virtual void set_subtitle_reading(bool enabled) = 0;
  /// Trimmed; false (nothing stored) when that leaves nothing.
  virtual bool set_subtitle_language(std::string_view language) = 0;
};

/// The main window as the Settings page sees it.
class SettingsPageHost {
 public:
  virtual ~SettingsPageHost() = default;

  // What the sections show.
  [[nodiscard]] virtual RegistryConfig& app_config() = 0;
  [[nodiscard]] virtual int num_results_setting() const = 0;
  [[nodiscard]] virtual const PlayerSettingsValues& player_settings_values() const = 0;
  [[nodiscard]] virtual bool is_logged_in() const = 0;
  /// Where sign-in takes its OAuth client from, and whether that works, as known now.
  [[nodiscard]] virtual services::ClientConfigStatus sign_in_client() const = 0;
  /// The settings controller the page hands every change to.
  [[nodiscard]] virtual SettingsPreferences& preference_controller() = 0;

  // The main window's handlers the page binds.
  virtual void on_login() = 0;
  virtual void on_logout() = 0;
  virtual void on_clear_cache() = 0;
  /// The results-per-page control changed (its event, value change or Enter).
  virtual void on_num_results_changed(wxCommandEvent& event) = 0;

  // What the handlers and the page's controller reach.
  virtual void speak(const std::string& text) = 0;
  virtual void update_status_bar(const std::string& text) = 0;
  /// Deletes the user's stored data (history, favorites, sessions, recovery, bookmarks, saved
  /// playlists); true when it was done.
  [[nodiscard]] virtual bool clear_all_app_data() = 0;
  virtual void reload_history_page() = 0;
  virtual void reload_favorites_page() = 0;
  /// The usage-statistics consent for the requested state; the state in effect afterwards,
  /// which the page's check box then shows.
  [[nodiscard]] virtual bool confirm_usage_statistics_change(bool enabled) = 0;

  // The updates section.
  /// Starts the update of yt-dlp from `channel` (then of Deno) on a worker and returns at once.
  /// Each phase is spoken and shown in the status bar, progress in the status bar only; `done`
  /// runs once, on the GUI thread, with the outcome.
  virtual void start_component_update(const std::string& channel,
                                      std::function<void(const services::ComponentUpdateResult&)> done) = 0;
  /// The program's own update check; the page's button asks with `silent_no_update` false and
  /// `manual` true, so "no update" and a failed check are reported too.
  virtual void check_for_app_updates(bool silent_no_update, bool manual) = 0;
  /// Starts a new instance of the program; true when it started.
  [[nodiscard]] virtual bool restart_application() = 0;
  /// Ends this instance after a restart: the main window closes (forced), or, without one, the
  /// main loop ends.
  virtual void close_for_restart() = 0;
};

}  // namespace vt::ui
