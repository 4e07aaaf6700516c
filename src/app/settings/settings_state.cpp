// SPDX-License-Identifier: MIT
#include "app/settings/settings_state.h"

#include <algorithm>

#include "player_components/player_settings.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"

namespace vt::app {

using settings::Setting;

// Translates between typed values and the settings store, and copies player preferences into a
// live window. Loads build a fresh record from the catalogue's reads. Player saves first collect
// their writes in a batch, which can be stored at once or handed to a writer that stores it later.
// Applying touches only the window, never the store.
int load_main_result_count(const RegistryConfig& app_config) {
  return static_cast<int>(settings::read_int(app_config, Setting::NumResultsPerFetch));
}

// Unlike the player preferences, the value is not clamped in this function; the 5..50 bounds
// belong to the load.
void save_main_result_count(RegistryConfig& app_config, std::int64_t value) {
  // A value the store cannot take leaves the stored one as it was; nothing more to do here.
  (void)settings::write_int(app_config, Setting::NumResultsPerFetch, value);
  app_config.Flush();
}

PlayerSettingsValues load_player_settings(const RegistryConfig& app_config) {
  PlayerSettingsValues values;
  values.volume = static_cast<int>(settings::read_int(app_config, Setting::PlayerVolume));
  values.autoplay_next_in_playlist = settings::read_bool(app_config, Setting::PlayerAutoplayYT);
  values.autoplay_next_from_app_list = settings::read_bool(app_config, Setting::PlayerAutoplayApp);
  values.repeat_mode = settings::read_text(app_config, Setting::PlayerRepeatMode);
  values.seek_step_short = static_cast<int>(settings::read_int(app_config, Setting::PlayerSeekShort));
  values.seek_step_long = static_cast<int>(settings::read_int(app_config, Setting::PlayerSeekLong));
  // Absent until the user picks a height; a stored value outside the list counts as none.
  const std::int64_t height = app_config.ReadInt(settings::spec(Setting::MaxVideoHeight).name, -1);
  // Compared at 64 bits before narrowing, so an oversized number cannot pass as a listed height:
  // 4294968016 would narrow to 720. The -1 of a missing value matches nothing, and the field stays
  // empty.
  if (std::find(VIDEO_HEIGHTS.begin(), VIDEO_HEIGHTS.end(), height) != VIDEO_HEIGHTS.end()) {
    values.max_video_height = static_cast<int>(height);
  }
  return values;
}

RegistryWrites player_settings_writes(const PlayerSettingsValues& values) {
  // Bounded here too: the store holds no negative number, and an unstorable value would
  // otherwise keep the preference from ever being saved again.
  auto bounded = [](Setting setting, int value) { return settings::clamp_setting(setting, value); };
  // Nothing reaches the store here. A volume of 250 enters the batch as 200 and a short step of -5
  // as 1; the caller's record keeps its own numbers.
  RegistryWrites writes;
  (void)settings::write_int(writes, Setting::PlayerVolume, bounded(Setting::PlayerVolume, values.volume));
  settings::write_bool(writes, Setting::PlayerAutoplayYT, values.autoplay_next_in_playlist);
  settings::write_bool(writes, Setting::PlayerAutoplayApp, values.autoplay_next_from_app_list);
  settings::write_text(writes, Setting::PlayerRepeatMode, values.repeat_mode);
  (void)settings::write_int(writes, Setting::PlayerSeekShort,
                            bounded(Setting::PlayerSeekShort, values.seek_step_short));
  (void)settings::write_int(writes, Setting::PlayerSeekLong,
                            bounded(Setting::PlayerSeekLong, values.seek_step_long));
  // The maximum height is not in the batch; the settings page's setter stores it under its own
  // key.
  return writes;
}

void save_player_settings(RegistryConfig& app_config, const PlayerSettingsValues& values) {
  (void)app_config.write_all(player_settings_writes(values));
}

// Fills the engine's own update type, which has a subfolder field, so one call carries everything.
// Quality 0 and an empty browser are passed on as values, not left out.
services::DownloadSettingsUpdate load_download_settings(const RegistryConfig& app_config) {
  services::DownloadSettingsUpdate update;
  update.download_path = settings::read_text(app_config, Setting::DownloadPath);
  update.default_format = settings::read_text(app_config, Setting::DownloadFormat);
  update.default_quality = static_cast<int>(settings::read_int(app_config, Setting::DownloadQuality));
  update.audio_format = settings::read_text(app_config, Setting::DownloadAudioFormat);
  update.embed_metadata = settings::read_bool(app_config, Setting::DownloadEmbedMetadata);
  update.create_subfolder = settings::read_bool(app_config, Setting::DownloadCreateSubfolder);
  update.authenticated_browser = settings::read_text(app_config, Setting::AgeRestrictedPlaybackBrowser);
  return update;
}

void apply_player_settings_to_instance(player::PlayerSettingsTarget* player_instance,
                                       const PlayerSettingsValues& values) {
  // The null test must come first, as is_alive is called through the pointer.
  if (player_instance == nullptr || !player_instance->is_alive()) return;
  // A reference to the window's own record, so the assignments below take effect in the window
  // directly.
  PlayerSettings& player_settings = player_instance->player_settings();
  player_settings.volume = values.volume;
  // Without a core the volume is still kept in the window's record.
  if (player_instance->has_mpv()) player_instance->set_mpv_volume(player_settings.volume);
  player_settings.autoplay_next_in_playlist = values.autoplay_next_in_playlist;
  player_settings.autoplay_next_from_app_list = values.autoplay_next_from_app_list;
  // The mode is set before the next call, which takes no argument and so has to find the mode in
  // the window.
  player_instance->set_current_repeat_mode(values.repeat_mode);
  player_instance->apply_repeat_mode_to_mpv();
  player_settings.seek_step_short = values.seek_step_short;
  // The maximum height is not copied, so an open window does not get a new limit from here.
  player_settings.seek_step_long = values.seek_step_long;
}

}  // namespace vt::app
