// SPDX-License-Identifier: MIT
// The Settings page, the seventh page of the main window: titled sections stacked in one column
// and a closing note. There is no OK or Apply step: every change goes at once to the settings
// controller or the main window, and every button acts when pressed. The page holds no state of
// its own besides its controls; the values live in the settings store and the main window.
#pragma once

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/panels/settings_page_host.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxFocusEvent;
class wxSpinCtrl;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

namespace vt {
class Dispatcher;
}

namespace vt::ui {

class SettingsPanelController;
class SettingsUpdateController;

class SettingsPanel final : public wxScrolled<wxPanel> {
 public:
  /// Builds the whole page: `parent` is the main window's notebook, `main_app_frame` the main
  /// window. Reads the current values; writes nothing.
  SettingsPanel(wxWindow* parent, std::shared_ptr<SettingsPageHost> main_app_frame);
  ~SettingsPanel() override;

  /// Enables the sign-in button exactly when no account is signed in, the sign-out button
  /// exactly when one is, and says again which OAuth client sign-in uses.
  void UpdateLoginButtonsState();
  /// The account button that is enabled: Sign in, or Sign out while a sign-in is held.
  [[nodiscard]] wxWindow* sign_in_control() const;
  /// Shows the stored and current values again in every control but the Downloads section's,
  /// without firing a change event.
  void RefreshSettingsValues();

  [[nodiscard]] SettingsPageHost& main_app_frame() { return *main_app_frame_; }
  [[nodiscard]] SettingsPreferences& preference_controller() {
    return main_app_frame_->preference_controller();
  }

  // The controls other code reaches, named as the rest of the program knows them. A section
  // that is not built leaves its members null; whoever reaches one skips it then.
  // Account
  wxButton* login_button = nullptr;
  wxButton* logout_button = nullptr;
  /// Which OAuth client sign-in uses, and what to do when it does not work.
  wxTextCtrl* sign_in_client_text = nullptr;
  // Search and video quality
  wxSpinCtrl* num_results_spin = nullptr;
  wxButton* clear_cache_button = nullptr;
  wxChoice* max_video_height_choice = nullptr;
  // Downloads
  wxTextCtrl* dl_folder_text = nullptr;
  wxButton* dl_folder_browse_btn = nullptr;
  wxChoice* dl_quality_choice = nullptr;
  wxChoice* dl_audio_choice = nullptr;
  wxCheckBox* dl_embed_metadata = nullptr;
  wxCheckBox* dl_create_subfolder = nullptr;
  // Subtitles
  wxCheckBox* subtitle_reading_check = nullptr;
  wxTextCtrl* subtitle_lang_text = nullptr;
  // Playback
  wxCheckBox* playback_recovery_check = nullptr;
  std::vector<std::string> authenticated_playback_browser_specs;
  wxChoice* authenticated_playback_browser_choice = nullptr;
  // Updates
  wxStaticText* ytdlp_version_label = nullptr;
  std::vector<std::string> ytdlp_channel_codes;
  wxChoice* ytdlp_channel_choice = nullptr;
  wxButton* update_ytdlp_button = nullptr;
  wxButton* check_app_update_button = nullptr;
  wxCheckBox* check_updates_on_startup = nullptr;
  wxCheckBox* ask_save_update_location = nullptr;
  // Data and privacy
  wxButton* clear_app_data_button = nullptr;
  wxCheckBox* share_usage_statistics_check = nullptr;
  // Language
  std::vector<std::string> language_codes;
  wxChoice* language_choice = nullptr;

  /// The tabs of the downloads, subtitles, playback and updates sections, one shown at a time:
  /// the page has more labels than free Alt keys, so these sections' keys are distinct within
  /// each tab and from the rest of the page, and may repeat from tab to tab.
  wxNotebook* sections_book = nullptr;
  /// For the builders: the window their section's box goes on (the page, or a tab of
  /// `sections_book`).
  wxWindow* section_host = nullptr;

  /// For the builders: `label` is the static text just before `control`; once every label has
  /// its Alt key, the key moves the focus to `control` and names it for a screen reader.
  void add_label_link(wxStaticText* label, wxWindow* control) { label_links_.emplace_back(label, control); }

  /// Asks for a folder, starting at `start`; none when the user cancels. The folder dialog of
  /// the toolkit; a test puts its own answer here.
  std::function<std::optional<std::string>(const std::string& start)> choose_download_folder;
  /// True while the check of the download folder chosen last has not answered.
  [[nodiscard]] bool download_folder_check_running() const { return download_folder_check_.has_value(); }

  // The change handlers. Each reads its control, hands the value on and lets the event go on.
  void on_clear_all_app_data(wxCommandEvent& event);
  void on_max_video_height_changed(wxCommandEvent& event);
  void on_language_changed(wxCommandEvent& event);
  void on_share_usage_statistics_changed(wxCommandEvent& event);
  /// Asks for a download folder, then checks on a worker that files can be made there (a drive
  /// may not answer): only then is it taken.
  void on_browse_download_folder(wxCommandEvent& event);
  void on_download_quality_changed(wxCommandEvent& event);
  void on_audio_format_changed(wxCommandEvent& event);
  void on_embed_metadata_changed(wxCommandEvent& event);
  void on_subfolder_changed(wxCommandEvent& event);
  void on_subtitle_reading_changed(wxCommandEvent& event);
  void on_subtitle_language_changed(wxFocusEvent& event);
  void on_playback_recovery_changed(wxCommandEvent& event);
  void on_authenticated_playback_browser_changed(wxCommandEvent& event);
  void on_ytdlp_channel_changed(wxCommandEvent& event);
  void on_update_ytdlp(wxCommandEvent& event);
  void on_check_app_update(wxCommandEvent& event);
  void on_check_updates_startup_changed(wxCommandEvent& event);
  void on_ask_save_update_changed(wxCommandEvent& event);
  /// The channel code of the selected entry; "stable" when none is selected.
  [[nodiscard]] std::string get_selected_ytdlp_channel() const;

  [[nodiscard]] SettingsUpdateController& update_controller() { return *update_controller_; }

 private:
  void InitUI();
  void check_download_folder(const std::string& chosen);
  /// The answer of check `check` for `chosen`: taken when it is for the folder chosen last.
  void take_download_folder(std::uint64_t check, const std::string& chosen,
                            const std::optional<std::string>& problem);

  std::shared_ptr<SettingsPageHost> main_app_frame_;
  std::unique_ptr<SettingsPanelController> panel_controller_;
  std::unique_ptr<SettingsUpdateController> update_controller_;
  std::vector<std::pair<wxStaticText*, wxWindow*>> label_links_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::uint64_t download_folder_checks_ = 0;            // checks started, the last one's number
  std::optional<std::uint64_t> download_folder_check_;  // the check whose answer is awaited
};

}  // namespace vt::ui
