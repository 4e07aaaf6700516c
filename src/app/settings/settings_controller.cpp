// SPDX-License-Identifier: MIT
#include "app/settings/settings_controller.h"

#include <wx/spinctrl.h>

#include "app/settings/settings_state.h"
#include "base/strings.h"
#include "core/config.h"
#include "core/translations.h"
#include "player_components/player_settings.h"
#include "services/tools/browser_sessions.h"
#include "services/tools/ytdlp_runtime.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"
#include "utils/settings_writer.h"

namespace vt::app {

using settings::Setting;

namespace {

// Moves settings between the store, the run-time values the controller holds and the objects that
// act on them. Loads fill those values or hand stored ones to the download engine and the channel
// recorder. A setter typically checks or maps its argument, writes one key, flushes, and tells the
// engine where the engine uses the value. Player preferences instead go as one batch to the writer
// and are then copied into the open player window. The attached host supplies the page's controls,
// and code that uses it first allows for its absence.
bool is_ytdlp_channel(std::string_view channel) {
  return channel == config::YTDLP_CHANNEL_STABLE || channel == config::YTDLP_CHANNEL_NIGHTLY;
}

/// The count the control that sent `event` shows, when it is a spin control.
std::optional<int> count_of(const wxCommandEvent& event) {
  // An event without an object, or one sent by another kind of control, fails the cast and gives
  // none; the caller then uses the page's spin value.
  if (const auto* spin = dynamic_cast<const wxSpinCtrl*>(event.GetEventObject())) return spin->GetValue();
  return std::nullopt;
}

/// For a controller built without the engine (tests): the values go nowhere.
class NoDownloadSettings final : public DownloadSettingsPort {
 public:
  void update_settings(const DownloadSettingsUpdate&) override {}
  void set_create_subfolder(bool) override {}
};

}  // namespace

// Detection runs only while the stored text is empty. Its result is written before it is tried, so
// the returned code can differ from the stored one: when the stored language fails to load, the
// result is what is in effect after the switch to "en".
std::string choose_interface_language(RegistryConfig& app_config) {
  std::string language = settings::read_text(app_config, Setting::Language);
  if (language.empty()) {
    language = detect_system_language();
    (void)settings::write_text(app_config, Setting::Language, language);
    app_config.Flush();
  }
  // "system" stays stored and is resolved again at every start; a code that fails stays too.
  if (!set_language(language)) (void)set_language("en");
  return get_language();
}

// The writer is built from the member, not from the parameter, which may have been moved from by
// then. This relies on app_config_ being declared before writer_, since members are initialised in
// declaration order. Both then share one store.
SettingsController::SettingsController(std::shared_ptr<RegistryConfig> app_config,
                                       SettingsControllerParts parts)
    : app_config_(app_config ? std::move(app_config) : std::make_shared<RegistryConfig>(config::APP_NAME)),
      writer_(std::make_shared<SettingsWriter>(app_config_)),
      parts_(std::move(parts)),
      num_results_setting_(config::DEFAULT_NUM_RESULTS_TO_FETCH) {
  // With these two filled in, the other methods call them without a check. open_player may stay
  // empty and is tested in save_player.
  if (!parts_.downloads) parts_.downloads = std::make_shared<NoDownloadSettings>();
  if (!parts_.record_ytdlp_channel) parts_.record_ytdlp_channel = services::ytdlp_runtime::set_channel;
}

SettingsController::~SettingsController() = default;

// Loading, saving and start-up

void SettingsController::load_main() { num_results_setting_ = load_main_result_count(*app_config_); }

// Before a host is attached the count is still saved, just without the status message.
void SettingsController::save_main() {
  save_main_result_count(*app_config_, num_results_setting_);
  if (host_ != nullptr) host_->update_status_bar(_("status_settings_saved"));
}

void SettingsController::load_player() {
  // What is still on its way to the store is read as stored; a value that waits for another
  // process's lock on the settings reads as stored already, so this never waits for that.
  (void)writer_->wait_readable();
  // The whole record is replaced, so run-only fields lose what they held.
  player_settings_values_ = load_player_settings(*app_config_);
}

void SettingsController::save_player() {
  // Handed to the writer, then applied: an open window gets the whole record back even when it
  // asked for the save itself, and a key's answer does not wait for the disk.
  writer_->write(player_settings_writes(player_settings_values_));
  // The window is asked for at each save and not kept, because it can open and close between
  // saves. Null is fine: the apply step then does nothing.
  player::PlayerSettingsTarget* window = parts_.open_player ? parts_.open_player() : nullptr;
  apply_player_settings_to_instance(window, player_settings_values_);
}

void SettingsController::on_player_gui_changed() {
  // The Settings page shows no player controls, so there is nothing to copy; the values are
  // saved as they stand.
  if (host_ == nullptr || !host_->results_spin_value()) return;
  save_player();
}

void SettingsController::on_result_count_changed(ResultCountChange event_or_value) {
  // Without the Settings page's control there is no change to take, not even a number.
  const std::optional<int> spin = host_ != nullptr ? host_->results_spin_value() : std::nullopt;
  // This return comes before Skip, so without the page's control the event is not passed on.
  if (!spin) return;
  wxCommandEvent* event = std::holds_alternative<wxCommandEvent*>(event_or_value)
                              ? std::get<wxCommandEvent*>(event_or_value)
                              : nullptr;
  // The order of choice is the event's own control, then the plain number, then the page's
  // control. A null event pointer is neither of the first two, so it ends with the page's value.
  int value = *spin;
  if (event != nullptr) {
    value = count_of(*event).value_or(*spin);
  } else if (std::holds_alternative<int>(event_or_value)) {
    value = std::get<int>(event_or_value);
  }
  if (value != num_results_setting_) {
    // The member must be set before save_main, which stores the member. With 25 held, a spin event
    // showing 30 is saved but not spoken; the number 30 passed directly is saved and spoken; a
    // second 30 does neither.
    num_results_setting_ = value;
    save_main();
    // A value the control itself changed (its arrow keys) is read from the control by the
    // screen reader; said here too, one key would be heard twice.
    const bool read_from_control = event != nullptr && event->GetEventType() == wxEVT_SPINCTRL;
    if (!read_from_control)
      host_->speak(counted(tr_key("results_per_page"), tr_key("results_per_page_one"), value));
  }
  // Reached for changed and unchanged counts alike, so wxWidgets goes on with its own handling of
  // the event.
  if (event != nullptr) event->Skip();
}

void SettingsController::load_ytdlp_channel() {
  std::string channel = settings::read_text(*app_config_, Setting::YTDLPChannel);
  // An empty or unknown text, such as "beta", is replaced in the store as well, so the next start
  // reads a valid channel. The recorder is called either way.
  if (!is_ytdlp_channel(channel)) {
    channel = std::string(config::DEFAULT_YTDLP_CHANNEL);
    (void)settings::write_text(*app_config_, Setting::YTDLPChannel, channel);
    app_config_->Flush();
  }
  (void)parts_.record_ytdlp_channel(channel);
}

void SettingsController::load_runtime_preferences() {
  load_ytdlp_channel();
  DownloadSettingsUpdate update;
  // An empty path stays out of the update, so the engine keeps the folder it has.
  if (std::string path = settings::read_text(*app_config_, Setting::DownloadPath); !path.empty()) {
    update.download_path = std::move(path);
  }
  update.default_format = settings::read_text(*app_config_, Setting::DownloadFormat);
  // A stored 0 is left out too and does not touch the engine's quality, whereas
  // set_download_quality hands 0 over explicitly.
  if (const auto quality = settings::read_int(*app_config_, Setting::DownloadQuality); quality != 0) {
    update.default_quality = static_cast<int>(quality);
  }
  update.audio_format = settings::read_text(*app_config_, Setting::DownloadAudioFormat);
  update.embed_metadata = settings::read_bool(*app_config_, Setting::DownloadEmbedMetadata);
  const bool create_subfolder = settings::read_bool(*app_config_, Setting::DownloadCreateSubfolder);
  // Set even when empty, because an empty spec is what switches cookies off.
  update.authenticated_browser = settings::read_text(*app_config_, Setting::AgeRestrictedPlaybackBrowser);
  parts_.downloads->update_settings(update);
  // Needs a call of its own: this update type has no subfolder field.
  parts_.downloads->set_create_subfolder(create_subfolder);
}

// The Settings page's setters

bool SettingsController::set_max_video_height(int selection) {
  // The range is checked as int before the cast to size_t, where -1 would turn into a huge index.
  if (selection < 0 || selection >= static_cast<int>(VIDEO_HEIGHTS.size())) return false;
  const int height = VIDEO_HEIGHTS[static_cast<std::size_t>(selection)];
  player_settings_values_.max_video_height = height;
  // Stored on its own, so the limit outlives the run; the player reads it when it next loads.
  (void)settings::write_int(*app_config_, Setting::MaxVideoHeight, height);
  app_config_->Flush();
  // The batch written here does not contain the height, which is why it was stored separately
  // above.
  save_player();
  return true;
}

// An unknown channel is replaced by the default, not refused. The result is the channel really
// stored, which may differ from the one asked for.
std::string SettingsController::set_ytdlp_channel(std::string_view channel) {
  const std::string stored(is_ytdlp_channel(channel) ? channel : config::DEFAULT_YTDLP_CHANNEL);
  (void)settings::write_text(*app_config_, Setting::YTDLPChannel, stored);
  app_config_->Flush();
  (void)parts_.record_ytdlp_channel(stored);
  return stored;
}

void SettingsController::set_check_updates_on_startup(bool enabled) {
  (void)settings::write_bool(*app_config_, Setting::CheckAppUpdatesOnStartup, enabled);
  app_config_->Flush();
}

void SettingsController::set_update_save_prompt(bool enabled) {
  (void)settings::write_bool(*app_config_, Setting::UpdateAskSaveLocation, enabled);
  // Turning the prompt on overwrites the stored mode with the default one, whatever it was.
  // Turning it off keeps "choose" or "temp" and changes anything else, including an empty text, to
  // "temp".
  if (enabled) {
    (void)settings::write_text(*app_config_, Setting::UpdateSaveLocationMode,
                               config::APP_UPDATE_DEFAULT_SAVE_MODE);
  } else {
    const std::string mode = settings::read_text(*app_config_, Setting::UpdateSaveLocationMode);
    if (mode != "choose" && mode != "temp") {
      (void)settings::write_text(*app_config_, Setting::UpdateSaveLocationMode, "temp");
    }
  }
  app_config_->Flush();
}

void SettingsController::set_playback_recovery(bool enabled) {
  (void)settings::write_bool(*app_config_, Setting::PlaybackRecoveryEnabled, enabled);
  app_config_->Flush();
  // The choice is stored before the snapshot goes. Turning recovery on leaves a snapshot alone.
  if (!enabled && host_ != nullptr) host_->clear_playback_recovery_state();
}

// The flag tells "off" from "not recognised", since both end as an empty spec. An empty request
// with false stores the empty spec; a name that normalises to nothing with true returns before any
// write, so the store and the engine keep the previous browser.
bool SettingsController::store_browser(std::string_view browser, bool requested_something) {
  const std::string spec = browser.empty() ? std::string() : services::normalize_cookie_browser(browser);
  if (requested_something && spec.empty()) return false;
  (void)settings::write_text(*app_config_, Setting::AgeRestrictedPlaybackBrowser, spec);
  app_config_->Flush();
  DownloadSettingsUpdate update;
  update.authenticated_browser = spec;
  parts_.downloads->update_settings(update);
  return true;
}

bool SettingsController::set_authenticated_playback_browser(std::string_view spec) {
  return store_browser(spec, !spec.empty());
}

bool SettingsController::set_authenticated_playback_browser(int selection) {
  std::optional<std::vector<std::string>> specs = host_ != nullptr ? host_->browser_specs() : std::nullopt;
  // Without a list from the page, position 2 means "edge" and position 5 is refused.
  if (!specs) specs = std::vector<std::string>(LEGACY_BROWSER_CHOICES.begin(), LEGACY_BROWSER_CHOICES.end());
  if (selection < 0 || selection >= static_cast<int>(specs->size())) return false;
  // Position 0 is the off entry, so an empty spec is accepted there; at any other position it
  // counts as a failure.
  return store_browser((*specs)[static_cast<std::size_t>(selection)], selection != 0);
}

void SettingsController::set_download_path(const std::string& path) {
  // Only the folder is given, so the engine leaves its other preferences as they are.
  DownloadSettingsUpdate update;
  update.download_path = path;
  parts_.downloads->update_settings(update);
  (void)settings::write_text(*app_config_, Setting::DownloadPath, path);
  app_config_->Flush();
}

std::string SettingsController::set_download_format(int selection) {
  // Position 0 gives "best"; every other value gives "audio".
  const std::string format = selection == 0 ? "best" : "audio";
  DownloadSettingsUpdate update;
  update.default_format = format;
  parts_.downloads->update_settings(update);
  (void)settings::write_text(*app_config_, Setting::DownloadFormat, format);
  app_config_->Flush();
  return format;
}

std::optional<int> SettingsController::set_download_quality(int selection) {
  std::optional<int> quality;
  if (selection >= 0 && selection < static_cast<int>(DOWNLOAD_QUALITIES.size())) {
    quality = DOWNLOAD_QUALITIES[static_cast<std::size_t>(selection)];
  }
  DownloadSettingsUpdate update;
  // A position outside the list is stored and applied as 0, yet returned as none, so the caller
  // can tell it from a listed choice. For example, -1 stores 0 and returns none.
  update.default_quality = quality.value_or(0);
  parts_.downloads->update_settings(update);
  (void)settings::write_int(*app_config_, Setting::DownloadQuality, quality.value_or(0));
  app_config_->Flush();
  return quality;
}

std::string SettingsController::set_audio_format(int selection) {
  // A position outside the list, such as -1, falls back to the first format, which is then stored
  // and returned like a chosen one.
  const std::string format(selection >= 0 && selection < static_cast<int>(AUDIO_FORMATS.size())
                               ? AUDIO_FORMATS[static_cast<std::size_t>(selection)]
                               : AUDIO_FORMATS[0]);
  DownloadSettingsUpdate update;
  update.audio_format = format;
  parts_.downloads->update_settings(update);
  (void)settings::write_text(*app_config_, Setting::DownloadAudioFormat, format);
  app_config_->Flush();
  return format;
}

void SettingsController::set_embed_metadata(bool enabled) {
  DownloadSettingsUpdate update;
  update.embed_metadata = enabled;
  parts_.downloads->update_settings(update);
  (void)settings::write_bool(*app_config_, Setting::DownloadEmbedMetadata, enabled);
  app_config_->Flush();
}

void SettingsController::set_create_subfolder(bool enabled) {
  // Goes through the port's separate call, as in load_runtime_preferences.
  parts_.downloads->set_create_subfolder(enabled);
  (void)settings::write_bool(*app_config_, Setting::DownloadCreateSubfolder, enabled);
  app_config_->Flush();
}

void SettingsController::set_subtitle_reading(bool enabled) {
  (void)settings::write_bool(*app_config_, Setting::SubtitleReading, enabled);
  app_config_->Flush();
}

bool SettingsController::set_subtitle_language(std::string_view language) {
  const std::string trimmed = trim_ascii(language);
  // Blank input is refused and the stored language stays; " en " is stored as "en".
  if (trimmed.empty()) return false;
  (void)settings::write_text(*app_config_, Setting::SubtitleLanguage, trimmed);
  app_config_->Flush();
  return true;
}

}  // namespace vt::app
