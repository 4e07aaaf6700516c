// SPDX-License-Identifier: MIT
#include "ui/panels/settings_panel_controller.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "core/translations.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/settings_panel.h"
#include "ui/settings/sections.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"

namespace vt::ui {

namespace {

using settings::Setting;

/// Ticks `box` by the stored flag; an absent box is passed over.
void refresh_checkbox(wxCheckBox* box, const RegistryConfig& config, Setting setting) {
  if (box != nullptr) box->SetValue(settings::read_bool(config, setting));
}

/// Selects the position of `code` in `codes`; leaves the selection when it is not there.
void select_code(wxChoice* choice, const std::vector<std::string>& codes, const std::string& code) {
  // The position found is used as the selection, so `codes` and the entries of `choice` must run
  // in the same order. With the channel codes stable and nightly, a stored nightly is found at 1
  // and selects the second entry.
  const auto it = std::find(codes.begin(), codes.end(), code);
  if (it != codes.end()) choice->SetSelection(static_cast<int>(it - codes.begin()));
}

}  // namespace

void SettingsPanelController::refresh_values() {
  const RegistryConfig& config = frame_.app_config();
  if (panel_.num_results_spin != nullptr) panel_.num_results_spin->SetValue(frame_.num_results_setting());
  if (panel_.max_video_height_choice != nullptr) {
    // With no height set, the default one is shown, the same fallback as in
    // `build_quality_section`; the two must agree or the page would change its choice on a mere
    // refresh.
    const int height = frame_.player_settings_values().max_video_height.value_or(DEFAULT_MAX_VIDEO_HEIGHT);
    panel_.max_video_height_choice->SetSelection(video_height_index(height));
  }
  if (panel_.ytdlp_channel_choice != nullptr) {
    // A stored channel that is not listed keeps the present selection here, while
    // `build_updates_section` falls back to the first entry.
    select_code(panel_.ytdlp_channel_choice, panel_.ytdlp_channel_codes,
                settings::read_text(config, Setting::YTDLPChannel));
  }
  refresh_checkbox(panel_.check_updates_on_startup, config, Setting::CheckAppUpdatesOnStartup);
  refresh_checkbox(panel_.ask_save_update_location, config, Setting::UpdateAskSaveLocation);
  refresh_checkbox(panel_.subtitle_reading_check, config, Setting::SubtitleReading);
  if (panel_.subtitle_lang_text != nullptr) {
    // `ChangeValue` and not `SetValue`: the latter sends a text event, as if the user had typed.
    panel_.subtitle_lang_text->ChangeValue(to_wx(settings::read_text(config, Setting::SubtitleLanguage)));
  }
  refresh_checkbox(panel_.playback_recovery_check, config, Setting::PlaybackRecoveryEnabled);
  // The browser list is filled anew, entries as well as selection, because its entries are worked
  // out from the stored value too.
  refresh_browser_choice();
  refresh_checkbox(panel_.share_usage_statistics_check, config, Setting::ShareUsageStatistics);
  refresh_language_choice();
  update_login_buttons();
}

void SettingsPanelController::refresh_browser_choice() {
  if (panel_.authenticated_playback_browser_choice == nullptr) return;
  fill_browser_choice(panel_,
                      settings::read_text(frame_.app_config(), Setting::AgeRestrictedPlaybackBrowser));
}

void SettingsPanelController::refresh_language_choice() {
  if (panel_.language_choice == nullptr) return;
  const std::vector<std::string>& codes = panel_.language_codes;
  const std::string saved = settings::read_text(frame_.app_config(), Setting::Language);
  const bool listed = std::find(codes.begin(), codes.end(), saved) != codes.end();
  // When the language in use is not listed either, `select_code` finds nothing and the selection
  // stays.
  select_code(panel_.language_choice, codes, listed ? saved : get_language());
}

void SettingsPanelController::update_login_buttons() {
  const bool logged_in = frame_.is_logged_in();
  // The button just pressed is the one disabled; its focus goes to the other, not nowhere.
  wxWindow* focused = wxWindow::FindFocus();
  // After a sign-in, `leaving` is the sign-in button and `arriving` the sign-out button; after a
  // sign-out they swap. The focus is read before either is disabled, since disabling can move it.
  wxButton* leaving = logged_in ? panel_.login_button : panel_.logout_button;
  wxButton* arriving = logged_in ? panel_.logout_button : panel_.login_button;
  if (panel_.login_button != nullptr) panel_.login_button->Enable(!logged_in);
  if (panel_.logout_button != nullptr) panel_.logout_button->Enable(logged_in);
  // This comes after both `Enable` calls, as a disabled button cannot take the focus. When the
  // focus is on any other control, it is left there.
  if (leaving != nullptr && focused == leaving && arriving != nullptr) arriving->SetFocus();
  if (panel_.sign_in_client_text != nullptr) {
    panel_.sign_in_client_text->ChangeValue(to_wx(sign_in_client_text(frame_.sign_in_client())));
  }
}

void SettingsPanelController::clear_all_app_data(wxCommandEvent* event) {
  const int answer = confirm_localized(&panel_, _("confirm_clear_title"), _("confirm_clear_data"));
  // Any answer but Yes leaves the data alone and says nothing.
  if (answer == wxID_YES) {
    if (frame_.clear_all_app_data()) {
      const std::string text = _("all_data_cleared");
      frame_.speak(text);
      frame_.update_status_bar(text);
      // Both pages are loaded again so that they stop showing entries that were just cleared;
      // after a failure they are left as they are.
      frame_.reload_history_page();
      frame_.reload_favorites_page();
    } else {
      frame_.speak(_("clear_data_failed"));
    }
  }
  // Passed on whatever the answer and outcome were; a direct call without an event has nothing to
  // pass on.
  if (event != nullptr) event->Skip();
}

}  // namespace vt::ui
