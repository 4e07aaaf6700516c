// SPDX-License-Identifier: MIT
#include "app/settings/main_window_settings.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include "app/main_frame.h"
#include "app/settings/component_update_runner.h"
#include "services/sign_in/youtube_auth.h"
#include "ui/panels/settings_panel.h"
#include "utils/app_restart.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"

namespace vt::app {

namespace {

/// The Settings page's view of the main window.
class MainWindowSettingsPage final : public ui::SettingsPageHost {
 public:
  // Keeps a plain reference, and nearly every call goes through it, so this object must not be
  // used once the frame is gone.
  explicit MainWindowSettingsPage(MainFrame& frame) : frame_(frame) {}

  RegistryConfig& app_config() override { return settings().app_config(); }
  int num_results_setting() const override { return frame_.services().settings->num_results_setting(); }
  const PlayerSettingsValues& player_settings_values() const override {
    return frame_.services().settings->player_settings_values();
  }
  bool is_logged_in() const override { return frame_.services().auth->is_signed_in(); }
  // With an auth manager its own status is the answer. Without one, a status is put together here
  // from the default client file: only file and source are filled in, and every other field,
  // usable among them, keeps its default.
  services::ClientConfigStatus sign_in_client() const override {
    if (const auto& manager = frame_.services().auth_manager) return manager->client_config_status();
    services::ClientConfigStatus status;
    status.file = services::default_client_secret_file();
    // If the file is absent, source keeps its default value, while file still names the path that
    // was looked at.
    if (services::client_config_file_present(status.file))
      status.source = services::ClientConfigSource::LocalFile;
    return status;
  }
  ui::SettingsPreferences& preference_controller() override { return settings(); }

  void on_login() override { frame_.on_login(); }
  void on_logout() override { frame_.on_logout(); }
  void on_clear_cache() override { frame_.on_clear_cache(); }
  // The frame takes a pointer to the event, which belongs to the caller and is good only for the
  // length of this call.
  void on_num_results_changed(wxCommandEvent& event) override { frame_.on_num_results_changed(&event); }

  void speak(const std::string& text) override { frame_.speak(text); }
  void update_status_bar(const std::string& text) override { frame_.update_status_bar(text); }
  bool clear_all_app_data() override { return frame_.services().data->clear_all_app_data(); }
  void reload_history_page() override { frame_.reload_history_page(); }
  void reload_favorites_page() override { frame_.reload_favorites_page(); }
  bool confirm_usage_statistics_change(bool enabled) override {
    return frame_.services().usage_statistics->confirm_setting_change(enabled);
  }

  void start_component_update(const std::string& channel,
                              std::function<void(const services::ComponentUpdateResult&)> done) override {
    // What the run reports arrives after the window may have gone: it is said and shown only
    // while the window is there. The run's threads copy and drop these callbacks, so they hold
    // the window by its token, never by a reference.
    const WindowToken<MainFrame> frame(&frame_);
    // The token is asked when the text arrives, not when the run starts: a null window then means
    // the text is dropped.
    auto speak = [frame](const std::string& text) {
      if (MainFrame* window = frame.get()) window->speak(text);
    };
    auto status = [frame](const std::string& text) {
      if (MainFrame* window = frame.get()) window->update_status_bar(text);
    };
    // Unlike the other two callbacks, done is passed on without a window check around it, so
    // whoever supplies it must guard what it touches. A null component_updates makes the run use
    // the real tools.
    run_component_update(dispatcher(), std::move(speak), std::move(status), std::move(done), channel,
                         frame_.services().component_updates.get());
  }
  void check_for_app_updates(bool silent_no_update, bool manual) override {
    frame_.check_for_app_updates(silent_no_update, manual);
  }
  bool restart_application() override { return vt::restart_application(); }
  void close_for_restart() override {
    // The window's own close runs the program's shutdown; without a window the loop just ends.
    if (frame_.GetHandle() != nullptr && !frame_.IsBeingDeleted()) {
      // The true forces the close: a close handler cannot veto it, so the restart is not held up
      // by a refusal.
      frame_.Close(true);
    } else if (wxTheApp != nullptr) {
      wxTheApp->ExitMainLoop();
    }
  }

 private:
  // The pointer is dereferenced unchecked: the settings service must be in place before the page
  // asks for any preference.
  [[nodiscard]] SettingsPort& settings() const { return *frame_.services().settings; }
  /// The window's dispatcher (the GUI thread's).
  [[nodiscard]] Dispatcher& dispatcher() const {
    // A function-local static lives until the program ends, so the returned reference stays good
    // even after this page object is gone. It stands in when the services hold no dispatcher.
    static WxDispatcher gui_thread;
    const auto& own = frame_.services().dispatcher;
    return own ? *own : gui_thread;
  }

  MainFrame& frame_;
};

}  // namespace

void MainWindowSettings::speak(const std::string& text) { frame_.speak(text); }

void MainWindowSettings::update_status_bar(const std::string& text) { frame_.update_status_bar(text); }

std::optional<int> MainWindowSettings::results_spin_value() const {
  // No page, or a page whose control is not there, gives nullopt, which a caller can tell apart
  // from a real value such as 0.
  const ui::SettingsPanel* page = frame_.settings_panel();
  if (page == nullptr || page->num_results_spin == nullptr) return std::nullopt;
  return page->num_results_spin->GetValue();
}

std::optional<std::vector<std::string>> MainWindowSettings::browser_specs() const {
  const ui::SettingsPanel* page = frame_.settings_panel();
  // The choice control is tested although the specs are what is returned. With the control there,
  // an empty list comes back as an empty vector, not as nullopt. The caller gets a copy, so later
  // changes on the page do not reach it.
  if (page == nullptr || page->authenticated_playback_browser_choice == nullptr) return std::nullopt;
  return page->authenticated_playback_browser_specs;
}

void MainWindowSettings::clear_playback_recovery_state() { frame_.clear_playback_recovery_state(); }

// The panel is created with the notebook as its wx parent, and wx parents destroy their children,
// so the caller must not delete the result. The panel receives its host as a shared pointer, but
// that host only refers to the frame and does not keep it alive.
wxWindow* make_settings_page(wxWindow* notebook, MainFrame& frame) {
  return new ui::SettingsPanel(notebook, std::make_shared<MainWindowSettingsPage>(frame));
}

}  // namespace vt::app
