// SPDX-License-Identifier: MIT
// The settings controller: connects the stored settings to the objects that use them while the
// program runs. It holds the main window's run-time settings (the results-per-page count and
// the player preferences), loads them at start-up, saves them on close, hands the stored yt-dlp
// channel and download preferences to their owners, and carries the Settings page's setters,
// each of which stores one value (and flushes) and hands it on at once; none waits for another
// process that holds the settings' lock (utils/registry_config.h). The player preferences,
// which the player's keys save as they change them, are stored through an ordered writer off the
// GUI thread (utils/settings_writer.h). GUI thread only, but for `settings_writer`.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/settings_ports.h"
#include "utils/download_choices.h"
#include "utils/player_settings_values.h"

namespace vt {
class RegistryConfig;
class SettingsWriter;
namespace player {
class PlayerSettingsTarget;
}
}  // namespace vt

namespace vt::app {

using settings::AUDIO_FORMATS;
using settings::DOWNLOAD_QUALITIES;
/// The browsers a position means when no Settings page offers a list of its own: off first.
inline constexpr std::array<std::string_view, 5> LEGACY_BROWSER_CHOICES = {"", "chrome", "edge", "firefox",
                                                                           "brave"};

/// What the controller reaches besides the store; every part has a working default.
struct SettingsControllerParts {
  /// The download engine; none: its stand-in.
  std::shared_ptr<DownloadSettingsPort> downloads;
  /// Records the yt-dlp channel in the tool folder; none: the yt-dlp runtime's.
  std::function<bool(std::string_view channel)> record_ytdlp_channel;
  /// The open player window, or null; none: no player window is ever open.
  std::function<player::PlayerSettingsTarget*()> open_player;
};

/// The interface language at start-up: the stored "Language", or, when none is stored, the
/// detected system language, which is then stored. A language that cannot be loaded gives way to
/// English and stays stored as it was. Returns the code now in effect.
std::string choose_interface_language(RegistryConfig& app_config);

class SettingsController : public SettingsPort {
 public:
  /// `app_config` none: the program's store.
  explicit SettingsController(std::shared_ptr<RegistryConfig> app_config = nullptr,
                              SettingsControllerParts parts = {});
  ~SettingsController() override;

  /// The main window, once it exists (null detaches); until then nothing is spoken or shown and
  /// the count control counts as absent.
  void attach(SettingsHost* host) override { host_ = host; }
  [[nodiscard]] const std::shared_ptr<RegistryConfig>& config() const { return app_config_; }
  /// The writer the player preferences go through; every way out of the program flushes it.
  [[nodiscard]] const std::shared_ptr<SettingsWriter>& settings_writer() const { return writer_; }

  // SettingsPort
  void on_result_count_changed(ResultCountChange event_or_value) override;
  void load_main() override;
  void save_main() override;
  void load_player() override;
  void save_player() override;
  void on_player_gui_changed() override;
  [[nodiscard]] int num_results_setting() const override { return num_results_setting_; }
  [[nodiscard]] PlayerSettingsValues& player_settings_values() override { return player_settings_values_; }
  [[nodiscard]] RegistryConfig& app_config() override { return *app_config_; }

  /// Hands the stored yt-dlp channel (rewriting one that is neither "stable" nor "nightly") and
  /// the download preferences to their owners.
  void load_runtime_preferences();
  /// The yt-dlp channel part of that alone: the program's start, where the download engine
  /// has read its own preferences already.
  void load_ytdlp_channel();

  // The Settings page's setters (ui::SettingsPreferences).
  bool set_max_video_height(int selection) override;
  std::string set_ytdlp_channel(std::string_view channel) override;
  void set_check_updates_on_startup(bool enabled) override;
  void set_update_save_prompt(bool enabled) override;
  void set_playback_recovery(bool enabled) override;
  bool set_authenticated_playback_browser(std::string_view spec) override;
  bool set_authenticated_playback_browser(int selection) override;
  void set_download_path(const std::string& path) override;
  std::string set_download_format(int selection) override;
  std::optional<int> set_download_quality(int selection) override;
  std::string set_audio_format(int selection) override;
  void set_embed_metadata(bool enabled) override;
  void set_create_subfolder(bool enabled) override;
  void set_subtitle_reading(bool enabled) override;
  bool set_subtitle_language(std::string_view language) override;

 private:
  /// Stores `browser` (normalised, or empty for off) and hands it to the download engine; false
  /// when a non-empty request normalises to nothing.
  bool store_browser(std::string_view browser, bool requested_something);

  std::shared_ptr<RegistryConfig> app_config_;
  std::shared_ptr<SettingsWriter> writer_;
  SettingsControllerParts parts_;
  SettingsHost* host_ = nullptr;
  int num_results_setting_;
  PlayerSettingsValues player_settings_values_;
};

}  // namespace vt::app
