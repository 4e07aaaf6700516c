// SPDX-License-Identifier: MIT
#include "ui/panels/settings_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/windowid.h>

#include <functional>
#include <string_view>

#include "base/thread_starts.h"
#include "core/config.h"
#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "platform/gui/text_direction.h"
#include "platform/writable_folder.h"
#include "ui/folder_answer.h"
#include "ui/panels/settings_panel_controller.h"
#include "ui/panels/settings_update_controller.h"
#include "ui/settings/sections.h"
#include "utils/error_logger.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"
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
  wxWindowIDRef ytdlp_channel_choice = wxIdManager::ReserveId();
  wxWindowIDRef update_ytdlp_button = wxIdManager::ReserveId();
  wxWindowIDRef check_app_update_button = wxIdManager::ReserveId();
};

/// The toolkit's folder dialog: only an existing folder can be chosen.
std::optional<std::string> ask_for_folder(wxWindow* parent, const std::string& start) {
  wxDirDialog dialog(parent, to_wx(_("settings_dl_choose_folder")), to_wx(start),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (show_modal(dialog) != wxID_OK) return std::nullopt;
  return from_wx(dialog.GetPath());
}

const PageIds& page_ids() {
  static const PageIds ids;
  return ids;
}

}  // namespace

SettingsPanel::SettingsPanel(wxWindow* parent, std::shared_ptr<SettingsPageHost> main_app_frame)
    : wxScrolled<wxPanel>(parent),
      section_host(this),
      main_app_frame_(std::move(main_app_frame)),
      dispatcher_(std::make_shared<WxDispatcher>()) {
  panel_controller_ = std::make_unique<SettingsPanelController>(*this, *main_app_frame_);
  update_controller_ = std::make_unique<SettingsUpdateController>(*this, *main_app_frame_);
  choose_download_folder = [this](const std::string& start) { return ask_for_folder(this, start); };
  InitUI();
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::InitUI() {
  const PageIds& ids = page_ids();
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_account_section(*this, main_sizer, ids.login_button, ids.logout_button);
  build_search_section(*this, main_sizer, ids.num_results_spin, ids.clear_cache_button);
  build_quality_section(*this, main_sizer, ids.max_video_height_choice);
  // The page has more labels than free Alt keys: these four sections are tabs of their own,
  // where only the tab shown answers its keys.
  sections_book = new wxNotebook(this, wxID_ANY);
  auto add_tab = [this](std::string_view title_key, const std::function<void(wxSizer*)>& build) {
    auto* tab = new wxPanel(sections_book);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    section_host = tab;
    build(sizer);
    section_host = this;
    tab->SetSizer(sizer);
    sections_book->AddPage(tab, to_wx(_(title_key)));
  };
  add_tab("settings_downloads", [this](wxSizer* sizer) { build_downloads_section(*this, sizer); });
  add_tab("settings_subtitles", [this](wxSizer* sizer) { build_subtitles_section(*this, sizer); });
  add_tab("settings_playback", [this](wxSizer* sizer) { build_playback_section(*this, sizer); });
  add_tab("settings_updates", [this, &ids](wxSizer* sizer) {
    build_updates_section(*this, sizer, ids.ytdlp_channel_choice, ids.update_ytdlp_button,
                          ids.check_app_update_button);
  });
  // Named only once its pages are in: naming makes the toolkit's accessible object of the
  // notebook, which then tells a screen reader that the tab of the first page added has the
  // focus. The page is built as it is first shown, so the screen reader would take the focus to
  // be inside the page already and not say the page when the focus reaches its first control.
  set_accessible_name(sections_book, _("settings_more_sections"));
  main_sizer->Add(sections_book, 0, wxEXPAND | wxALL, 10);
  build_data_section(*this, main_sizer, ids.clear_app_data_button);
  build_privacy_section(*this, main_sizer);
  build_language_section(*this, main_sizer, ids.language_choice);
  build_player_note(*this, main_sizer);
  main_sizer->AddStretchSpacer(1);
  SetSizer(main_sizer);
  // On a screen shorter than the page the lower sections scroll into view, as the focus reaches
  // them or with the wheel, instead of falling below the window's edge.
  SetScrollRate(0, 10);
  FitInside();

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
  auto untie_titles = [](wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
      if (wxDynamicCast(child, wxStaticBox) != nullptr) platform::untie_label(child);
    }
  };
  untie_titles(this);
  for (std::size_t i = 0; i < sections_book->GetPageCount(); ++i) untie_titles(sections_book->GetPage(i));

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
  playback_recovery_check->Bind(wxEVT_CHECKBOX, &SettingsPanel::on_playback_recovery_changed, this);
  authenticated_playback_browser_choice->Bind(
      wxEVT_CHOICE, &SettingsPanel::on_authenticated_playback_browser_changed, this);
  ytdlp_channel_choice->Bind(wxEVT_CHOICE, &SettingsPanel::on_ytdlp_channel_changed, this);
  update_ytdlp_button->Bind(wxEVT_BUTTON, &SettingsPanel::on_update_ytdlp, this);
  check_app_update_button->Bind(wxEVT_BUTTON, &SettingsPanel::on_check_app_update, this);
  check_updates_on_startup->Bind(wxEVT_CHECKBOX, &SettingsPanel::on_check_updates_startup_changed, this);
  ask_save_update_location->Bind(wxEVT_CHECKBOX, &SettingsPanel::on_ask_save_update_changed, this);

  UpdateLoginButtonsState();
  // The page is built as its tab is first shown: the focus starts at its first control. Left to
  // itself the toolkit would start inside the tabs.
  for (wxWindow* first : {static_cast<wxWindow*>(login_button), static_cast<wxWindow*>(logout_button),
                          static_cast<wxWindow*>(sign_in_client_text)}) {
    if (first != nullptr && first->IsEnabled()) {
      platform::set_first_page_focus(first);
      break;
    }
  }
}

void SettingsPanel::UpdateLoginButtonsState() { panel_controller_->update_login_buttons(); }

wxWindow* SettingsPanel::sign_in_control() const {
  for (wxButton* button : {login_button, logout_button}) {
    if (button != nullptr && button->IsEnabled()) return button;
  }
  return nullptr;
}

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
  const bool was_right_to_left = platform::default_text_direction_is_right_to_left();
  if (set_language(code)) {
    RegistryConfig& config = main_app_frame_->app_config();
    (void)settings::write_text(config, settings::Setting::Language, code);
    config.Flush();
    // Labels already shown keep their language until the page is built again at the next start;
    // the open window keeps its direction too, mirrored only in part until then.
    const bool direction_changed = platform::default_text_direction_is_right_to_left() != was_right_to_left;
    main_app_frame_->speak(_(direction_changed ? tr_key("settings_language_restart_needed_direction")
                                               : tr_key("settings_language_restart_needed")));
  } else {
    // A language whose pack cannot be loaded: nothing is stored and nothing is said, and the
    // choice stays where the user moved it, so the arrows go on to the next language. The
    // language in use stays too, rather than the English the failed load left behind.
    (void)set_language(before);
  }
  event.Skip();
}

void SettingsPanel::on_share_usage_statistics_changed(wxCommandEvent& event) {
  const bool requested = share_usage_statistics_check->GetValue();
  share_usage_statistics_check->SetValue(main_app_frame_->confirm_usage_statistics_change(requested));
  event.Skip();
}

void SettingsPanel::on_browse_download_folder(wxCommandEvent& event) {
  const std::string current = from_wx(dl_folder_text->GetValue());
  if (const std::optional<std::string> chosen = choose_download_folder(current))
    check_download_folder(*chosen);
  event.Skip();
}

void SettingsPanel::check_download_folder(const std::string& chosen) {
  // Downloads must be able to land there: making the folder and a file in it is tried on a
  // worker, since a drive that does not answer would hold the window for as long as it is silent.
  const std::uint64_t check = ++download_folder_checks_;
  download_folder_check_ = check;
  const FolderAnswer answered;
  const WindowToken<SettingsPanel> page(this);
  const bool started =
      spawn_or_else(
          "DownloadFolderChoiceCheck",
          [dispatcher = dispatcher_, page, check, chosen, answered] {
            std::optional<std::string> problem = platform::check_writable_folder(chosen);
            post_to_window(*dispatcher, page,
                           [check, chosen, problem = std::move(problem), answered](SettingsPanel& live) {
                             answered.mark();
                             live.take_download_folder(check, chosen, problem);
                           });
          },
          [page, check, chosen](const std::string& reason) {
            // No thread: nothing is known of the folder, so nothing is said of it; the folder in
            // use stays and the user may choose again.
            ErrorLogger::warning("Download folder " + chosen +
                                 " not checked: its check could not start: " + reason);
            SettingsPanel* live = page.get();
            if (live == nullptr || live->download_folder_check_ != check) return;
            live->download_folder_check_.reset();
            live->main_app_frame_->speak(_("app_generic_error"));
            live->main_app_frame_->update_status_bar(_("app_generic_error"));
          }) != nullptr;
  if (!started) return;
  when_folder_late(*dispatcher_, answered, page, [check, chosen](SettingsPanel& live) {
    if (live.download_folder_check_ == check) live.main_app_frame_->speak(folder_not_answering_text(chosen));
  });
}

void SettingsPanel::take_download_folder(std::uint64_t check, const std::string& chosen,
                                         const std::optional<std::string>& problem) {
  // A folder chosen since is the one to take or refuse; this answer is only logged.
  if (download_folder_check_ != check) {
    ErrorLogger::info("Download folder check answered after another folder was chosen: " + chosen);
    return;
  }
  download_folder_check_.reset();
  if (problem) {
    // A folder that cannot be made or written into is refused, and the folder in use stays.
    ErrorLogger::warning("Download folder refused: " + chosen + ": " + *problem);
    main_app_frame_->speak(_("settings_dl_folder_unusable"));
    main_app_frame_->update_status_bar(_("settings_dl_folder_unusable"));
    return;
  }
  dl_folder_text->SetValue(to_wx(chosen));
  preference_controller().set_download_path(chosen);
  // The path is not spoken: it is in the field.
  main_app_frame_->speak(_("settings_dl_folder_set"));
}

void SettingsPanel::on_download_quality_changed(wxCommandEvent& event) {
  (void)preference_controller().set_download_quality(dl_quality_choice->GetSelection());
  event.Skip();
}

void SettingsPanel::on_audio_format_changed(wxCommandEvent& event) {
  (void)preference_controller().set_audio_format(dl_audio_choice->GetSelection());
  event.Skip();
}

void SettingsPanel::on_embed_metadata_changed(wxCommandEvent& event) {
  preference_controller().set_embed_metadata(dl_embed_metadata->GetValue());
  event.Skip();
}

void SettingsPanel::on_subfolder_changed(wxCommandEvent& event) {
  preference_controller().set_create_subfolder(dl_create_subfolder->GetValue());
  event.Skip();
}

void SettingsPanel::on_subtitle_reading_changed(wxCommandEvent& event) {
  preference_controller().set_subtitle_reading(subtitle_reading_check->GetValue());
  event.Skip();
}

void SettingsPanel::on_subtitle_language_changed(wxFocusEvent& event) {
  // A blank field stores nothing; the stored language stays.
  (void)preference_controller().set_subtitle_language(from_wx(subtitle_lang_text->GetValue()));
  event.Skip();
}

void SettingsPanel::on_playback_recovery_changed(wxCommandEvent& event) {
  preference_controller().set_playback_recovery(playback_recovery_check->GetValue());
  event.Skip();
}

void SettingsPanel::on_authenticated_playback_browser_changed(wxCommandEvent& event) {
  const int index = authenticated_playback_browser_choice->GetSelection();
  const std::vector<std::string>& specs = authenticated_playback_browser_specs;
  const std::string spec = index >= 0 && index < static_cast<int>(specs.size())
                               ? specs[static_cast<std::size_t>(index)]
                               : std::string();
  (void)preference_controller().set_authenticated_playback_browser(std::string_view(spec));
  event.Skip();
}

std::string SettingsPanel::get_selected_ytdlp_channel() const {
  const int index = ytdlp_channel_choice->GetSelection();
  if (index < 0 || index >= static_cast<int>(ytdlp_channel_codes.size()))
    return std::string(config::DEFAULT_YTDLP_CHANNEL);
  return ytdlp_channel_codes[static_cast<std::size_t>(index)];
}

void SettingsPanel::on_ytdlp_channel_changed(wxCommandEvent& event) {
  const std::string channel = preference_controller().set_ytdlp_channel(get_selected_ytdlp_channel());
  // The tool follows the channel at once: the update action brings the channel's release.
  update_controller_->update_ytdlp(channel);
  event.Skip();
}

void SettingsPanel::on_update_ytdlp(wxCommandEvent& event) {
  update_controller_->press_update(get_selected_ytdlp_channel());
  event.Skip();
}

void SettingsPanel::on_check_app_update(wxCommandEvent& event) {
  main_app_frame_->check_for_app_updates(false, true);
  event.Skip();
}

void SettingsPanel::on_check_updates_startup_changed(wxCommandEvent& event) {
  preference_controller().set_check_updates_on_startup(check_updates_on_startup->GetValue());
  event.Skip();
}

void SettingsPanel::on_ask_save_update_changed(wxCommandEvent& event) {
  preference_controller().set_update_save_prompt(ask_save_update_location->GetValue());
  event.Skip();
}

}  // namespace vt::ui
