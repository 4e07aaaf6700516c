// SPDX-License-Identifier: MIT
#include "ui/panels/settings_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/windowid.h>

#include "platform/gui/accessible_name.h"
#include "translations.h"
#include "ui/panels/settings_panel_controller.h"
#include "ui/settings/sections.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"

namespace vt::ui {

namespace {

/// The identifiers of the page's controls, reserved from the toolkit once, on first use. No
/// binding and no look-up goes by them.
struct PageIds {
  wxWindowIDRef num_results_spin = wxIdManager::ReserveId();
  wxWindowIDRef clear_cache_button = wxIdManager::ReserveId();
  wxWindowIDRef login_button = wxIdManager::ReserveId();
  wxWindowIDRef logout_button = wxIdManager::ReserveId();
  wxWindowIDRef clear_app_data_button = wxIdManager::ReserveId();
  wxWindowIDRef max_video_height_choice = wxIdManager::ReserveId();
  wxWindowIDRef language_choice = wxIdManager::ReserveId();
};

const PageIds& page_ids() {
  static const PageIds ids;
  return ids;
}

}  // namespace

SettingsPanel::SettingsPanel(wxWindow* parent, std::shared_ptr<SettingsPageHost> main_app_frame)
    : wxPanel(parent), main_app_frame_(std::move(main_app_frame)) {
  panel_controller_ = std::make_unique<SettingsPanelController>(*this, *main_app_frame_);
  InitUI();
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::InitUI() {
  const PageIds& ids = page_ids();
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_account_section(*this, main_sizer, ids.login_button, ids.logout_button);
  build_search_section(*this, main_sizer, ids.num_results_spin, ids.clear_cache_button);
  build_quality_section(*this, main_sizer, ids.max_video_height_choice);
  // The downloads, subtitles, playback and updates sections come here, in that order.
  build_data_section(*this, main_sizer, ids.clear_app_data_button);
  build_privacy_section(*this, main_sizer);
  build_language_section(*this, main_sizer, ids.language_choice);
  build_player_note(*this, main_sizer);
  main_sizer->AddStretchSpacer(1);
  SetSizer(main_sizer);

  // The page is named after its tab, which is then spoken as the focus enters it.
  set_accessible_name(this, _("tab_settings"));
  // Every control has its box as parent and the boxes the page: one scope, so no two labels of
  // the page share a key, and none takes a key of the main window's accelerators. The first
  // sections pick first, so the short labels of the account section find a letter.
  apply_mnemonics_in_tab_order(this);
  for (const auto& [label, control] : label_links_) {
    label_control(label, control);
    platform::set_label_target(label, control);
  }
  // The toolkit ties a box's title to the next box, which a screen reader would then name after
  // the box before it: the titles name their own group only.
  for (wxWindow* child : GetChildren()) {
    if (wxDynamicCast(child, wxStaticBox) != nullptr) platform::untie_label(child);
  }

  login_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { main_app_frame_->on_login(); });
  logout_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { main_app_frame_->on_logout(); });
  num_results_spin->Bind(wxEVT_SPINCTRL,
                         [this](wxSpinEvent& event) { main_app_frame_->on_num_results_changed(event); });
  num_results_spin->Bind(wxEVT_TEXT_ENTER,
                         [this](wxCommandEvent& event) { main_app_frame_->on_num_results_changed(event); });
  clear_cache_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { main_app_frame_->on_clear_cache(); });
  clear_app_data_button->Bind(wxEVT_BUTTON, &SettingsPanel::on_clear_all_app_data, this);
  max_video_height_choice->Bind(wxEVT_CHOICE, &SettingsPanel::on_max_video_height_changed, this);
  language_choice->Bind(wxEVT_CHOICE, &SettingsPanel::on_language_changed, this);
  share_usage_statistics_check->Bind(wxEVT_CHECKBOX, &SettingsPanel::on_share_usage_statistics_changed, this);

  UpdateLoginButtonsState();
}

void SettingsPanel::UpdateLoginButtonsState() { panel_controller_->update_login_buttons(); }

void SettingsPanel::RefreshSettingsValues() { panel_controller_->refresh_values(); }

// The change handlers

void SettingsPanel::on_clear_all_app_data(wxCommandEvent& event) {
  // The controller passes the event on itself.
  panel_controller_->clear_all_app_data(&event);
}

void SettingsPanel::on_max_video_height_changed(wxCommandEvent& event) {
  (void)preference_controller().set_max_video_height(max_video_height_choice->GetSelection());
  event.Skip();
}

void SettingsPanel::on_language_changed(wxCommandEvent& event) {
  const int index = language_choice->GetSelection();
  if (index < 0 || index >= static_cast<int>(language_codes.size())) return;
  const std::string& code = language_codes[static_cast<std::size_t>(index)];
  const std::string before = get_language();
  if (set_language(code)) {
    RegistryConfig& config = main_app_frame_->app_config();
    (void)settings::write_text(config, settings::Setting::Language, code);
    config.Flush();
    // Labels already shown keep their language until the page is built again at the next start.
    main_app_frame_->speak(_("settings_language_restart_needed"));
  } else {
    // A language without a usable pack: the one in use stays, and so does the stored choice.
    (void)set_language(before);
    panel_controller_->refresh_language_choice();
    main_app_frame_->speak(_("settings_language_unavailable"));
  }
  event.Skip();
}

void SettingsPanel::on_share_usage_statistics_changed(wxCommandEvent& event) {
  const bool requested = share_usage_statistics_check->GetValue();
  share_usage_statistics_check->SetValue(main_app_frame_->confirm_usage_statistics_change(requested));
  event.Skip();
}

}  // namespace vt::ui
