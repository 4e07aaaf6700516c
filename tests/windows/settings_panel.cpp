// SPDX-License-Identifier: MIT
// The Settings page in a frame of its own, over the settings store the environment names, with
// the main window's Alt accelerators taken. What the page hands the main window or the settings
// controller is written, one line each, to the file named by the first argument; signing in and
// out switches the account state the page reads.
#include "ui/panels/settings_panel.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <fstream>

#include "services/tools/component_updates.h"
#include "support/recording_preferences.h"
#include "utils/registry_config.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

void record(const std::string& line) { vt::test::record_line(line); }

struct RecordingHost final : vt::ui::SettingsPageHost {
  vt::RegistryConfig config{"Vellumtide"};
  vt::PlayerSettingsValues values;
  bool logged_in = false;
  vt::test::RecordingPreferences preferences{record};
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
  void start_component_update(const std::string& channel,
                              std::function<void(const vt::services::ComponentUpdateResult&)> done) override {
    record("update " + channel);
    // Ends at once, up to date, as the real update posts its end to the GUI thread.
    wxTheApp->CallAfter([done = std::move(done)] {
      done({true, "up to date", false});
      record("update ended");
    });
  }
  void check_for_app_updates(bool silent_no_update, bool manual) override {
    record(std::string("app update check") + (silent_no_update ? " silent" : "") + (manual ? " manual" : ""));
  }
  bool restart_application() override { return false; }
  void close_for_restart() override {}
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
