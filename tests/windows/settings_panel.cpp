// SPDX-License-Identifier: MIT
// The Settings page in a frame of its own, over the settings store the environment names, with
// the main window's Alt accelerators taken. What the page hands the main window or the settings
// controller is written, one line each, to the file named by the first argument; signing in and
// out switches the account state the page reads.
#include "ui/panels/settings_panel.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <fstream>

#include "utils/registry_config.h"
#include "windows/window_main.h"

namespace {

void record(const std::string& line) {
  if (wxTheApp->argc < 2) return;
  std::ofstream(wxTheApp->argv[1].utf8_string(), std::ios::app) << line << '\n';
}

struct RecordingPreferences final : vt::ui::SettingsPreferences {
  bool set_max_video_height(int selection) override {
    record("max_video_height " + std::to_string(selection));
    return true;
  }
  std::string set_ytdlp_channel(std::string_view channel) override { return std::string(channel); }
  void set_check_updates_on_startup(bool) override {}
  void set_update_save_prompt(bool) override {}
  void set_playback_recovery(bool) override {}
  bool set_authenticated_playback_browser(std::string_view) override { return true; }
  bool set_authenticated_playback_browser(int) override { return true; }
  void set_download_path(const std::string&) override {}
  std::string set_download_format(int) override { return "best"; }
  std::optional<int> set_download_quality(int) override { return std::nullopt; }
  std::string set_audio_format(int) override { return "mp3"; }
  void set_embed_metadata(bool) override {}
  void set_create_subfolder(bool) override {}
  void set_subtitle_reading(bool) override {}
  bool set_subtitle_language(std::string_view) override { return true; }
};

struct RecordingHost final : vt::ui::SettingsPageHost {
  vt::RegistryConfig config{"Vellumtide"};
  vt::PlayerSettingsValues values;
  bool logged_in = false;
  RecordingPreferences preferences;
  vt::ui::SettingsPanel* page = nullptr;

  vt::RegistryConfig& app_config() override { return config; }
  int num_results_setting() const override { return 25; }
  const vt::PlayerSettingsValues& player_settings_values() const override { return values; }
  bool is_logged_in() const override { return logged_in; }
  vt::services::ClientConfigStatus sign_in_client() const override {
    vt::services::ClientConfigStatus status;
    status.file = vt::services::default_client_secret_file();
    return status;
  }
  vt::ui::SettingsPreferences& preference_controller() override { return preferences; }
  void on_login() override {
    record("login");
    logged_in = true;
    page->UpdateLoginButtonsState();
  }
  void on_logout() override {
    record("logout");
    logged_in = false;
    page->UpdateLoginButtonsState();
  }
  void on_clear_cache() override { record("clear cache"); }
  void on_num_results_changed(wxCommandEvent& event) override {
    auto* spin = dynamic_cast<wxSpinCtrl*>(event.GetEventObject());
    record((event.GetEventType() == wxEVT_TEXT_ENTER ? "results enter " : "results ") +
           std::to_string(spin != nullptr ? spin->GetValue() : -1));
  }
  void speak(const std::string& text) override { record("spoken: " + text); }
  void update_status_bar(const std::string& text) override { record("status: " + text); }
  bool clear_all_app_data() override { return true; }
  void reload_history_page() override {}
  void reload_favorites_page() override {}
  bool confirm_usage_statistics_change(bool enabled) override { return enabled; }
};

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Settings page probe", wxDefaultPosition, wxSize(720, 900));
  // The main window's Alt accelerators: the page's labels must leave these keys alone.
  std::vector<wxAcceleratorEntry> entries;
  int id = wxID_HIGHEST + 1;
  for (char key : std::string("FLDURT123456789")) entries.emplace_back(wxACCEL_ALT, key, id++);
  frame->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
  auto host = std::make_shared<RecordingHost>();
  host->page = new vt::ui::SettingsPanel(frame, host);
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
