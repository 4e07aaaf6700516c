// SPDX-License-Identifier: MIT
#include "ui/settings/sections.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/strings.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/tools/browser_sessions.h"
#include "services/tools/component_updates.h"
#include "services/tools/ytdlp_runtime.h"
#include "ui/panels/settings_panel.h"
#include "utils/download_choices.h"
#include "utils/error_logger.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/read_only_text.h"
#include "utils/gui/wx_text.h"
#include "utils/registry_config.h"
#include "utils/settings_catalogue.h"

namespace vt::ui {

namespace {

/// A titled box on the page; its controls are made with the box as parent. The title names the
/// group and takes no Alt key: a key there would press the group's first button.
wxStaticBoxSizer* new_section(SettingsPanel& panel, std::string_view title_key, int orientation) {
  // The box goes into `section_host` when the page has one, else straight onto the page. It starts
  // without a title because the constructor would read an ampersand in it as an Alt key mark;
  // `SetLabelText` below shows the text literally.
  auto* box =
      new wxStaticBox(panel.section_host != nullptr ? panel.section_host : &panel, wxID_ANY, wxEmptyString);
  box->SetLabelText(to_wx(_(title_key)));
  exclude_from_mnemonics(box);
  // The sizer takes ownership of the box. Callers get the box back through `GetStaticBox` and make
  // their controls as its children.
  return new wxStaticBoxSizer(box, orientation);
}

void add_section(wxSizer* parent_sizer, wxSizer* section) {
  // Proportion 0 keeps the section at its own height in a vertical parent, while `wxEXPAND` gives
  // it the full width, with 10 pixels on every side.
  parent_sizer->Add(section, 0, wxEXPAND | wxALL, 10);
}

/// The grid of label and control pairs of the search and video quality sections.
wxGridSizer* new_grid() { return new wxGridSizer(0, 2, 5, 10); }

/// A label and its control as one grid row; the label comes first in Tab order and leads to it.
void add_row(SettingsPanel& panel, wxGridSizer* grid, wxStaticText* label, wxWindow* control) {
  // The grids have two columns and fill from left to right, so each call must add exactly two
  // items; one item more or less would shift all later rows. Flexible grids can be passed as well,
  // since `wxFlexGridSizer` derives from `wxGridSizer`.
  grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_LEFT, 0);
  grid->Add(control, 0, wxEXPAND, 0);
  panel.add_label_link(label, control);
}

/// The heights' entries in VIDEO_HEIGHTS order; only the last one is translated.
wxArrayString video_height_entries() {
  // `video_height_index` gives a position in this list, so a height added to VIDEO_HEIGHTS needs
  // its text at the same place here. The fixed texts take positions 0 to 5 and "best" takes 6; a
  // missing text would make each later height show its neighbour's.
  wxArrayString entries;
  for (const char* text : {"360p", "480p", "720p", "1080p", "1440p", "2160p (4K)"}) entries.Add(text);
  entries.Add(to_wx(_("settings_dl_quality_best")));
  return entries;
}

/// An empty cell of a grid: a static text that labels nothing, so it takes no Alt key.
wxStaticText* empty_cell(wxWindow* parent) {
  // It fills the label column beside a check box, which has its text built in; without it the
  // check box would slip into the first column and the following rows would be out of step.
  auto* cell = new wxStaticText(parent, wxID_ANY, wxEmptyString);
  exclude_from_mnemonics(cell);
  return cell;
}

// The position in the list equals the index in DOWNLOAD_QUALITIES, which `download_quality_index`
// relies on. "Best" comes first here, unlike in the video heights, where it comes last.
wxArrayString download_quality_entries() {
  wxArrayString entries;
  entries.Add(to_wx(_("settings_dl_quality_best")));
  // Index 0 is the "best" entry added above, so the loop starts at 1. Each later item is read
  // without a check and must hold a height; 720 becomes "720p".
  for (std::size_t i = 1; i < settings::DOWNLOAD_QUALITIES.size(); ++i)
    entries.Add(wxString::Format("%dp", *settings::DOWNLOAD_QUALITIES[i]));
  return entries;
}

/// The stored height's position; none, 0 and any height not offered select "best".
int download_quality_index(std::int64_t height) {
  // An empty optional never equals a number, so the comparison needs no check of its own. Index 0
  // is not tried, because the fallback below gives 0 anyway.
  for (std::size_t i = 1; i < settings::DOWNLOAD_QUALITIES.size(); ++i) {
    if (settings::DOWNLOAD_QUALITIES[i] == height) return static_cast<int>(i);
  }
  return 0;
}

/// The format names as shown: the codes in capitals.
wxArrayString audio_format_entries() {
  wxArrayString entries;
  for (std::string_view code : settings::AUDIO_FORMATS) {
    // Only the shown text is in capitals: "mp3" appears as "MP3". The code itself keeps its form,
    // so a choice must be turned back into a code by its position and not by its text.
    entries.Add(to_wx(ascii_upper(code)));
  }
  return entries;
}

/// The stored code's position; any other code selects the first ("mp3").
int audio_format_index(const std::string& code) {
  const auto& formats = settings::AUDIO_FORMATS;
  // The match is exact and minds the case, so it has to be given the code as listed, not the
  // capitals shown on the page.
  const auto it = std::find(formats.begin(), formats.end(), code);
  return it != formats.end() ? static_cast<int>(it - formats.begin()) : 0;
}

}  // namespace

// A stored folder is returned as it is, without checking that it still exists. Only when none is
// stored is the default asked for, a call that can throw because it may have to make the folder.
// Nothing is written to the settings: the default is merely shown.
std::string shown_download_folder(const std::string& stored) {
  if (!stored.empty()) return stored;
  try {
    return config::get_default_download_path();
  } catch (const std::exception&) {
    // The folder cannot be made (a read-only home, a file in its place): the page is built all
    // the same, with no folder shown, and Browse chooses one.
    ErrorLogger::exception("The default download folder cannot be made");
    return {};
  }
}

std::string ytdlp_version_text() {
  // The version is asked for at each call, so the same function serves the first build of the page
  // and the label's renewal when an update run ends.
  return _("settings_ytdlp_version", {{"version", services::YtdlpUpdater::get_version()}});
}

// The choice control must exist already, as it is used here without a check:
// `build_playback_section` makes it just before the call, and `refresh_browser_choice` returns
// early when there is none.
void fill_browser_choice(SettingsPanel& panel, const std::string& stored) {
  services::BrowserChoiceList choices =
      services::settings_browser_choices(stored, _("settings_authenticated_playback_disabled"));
  wxArrayString labels;
  for (const std::string& label : choices.labels) labels.Add(to_wx(label));
  // The specs are kept on the page beside the labels, position for position, so that a selected
  // entry can be turned back into its spec. Moving them out leaves `choices.selection`, which is
  // read below, untouched.
  panel.authenticated_playback_browser_specs = std::move(choices.specs);
  panel.authenticated_playback_browser_choice->Set(labels);
  // This has to follow `Set`, which replaces all entries and drops the selection with them.
  panel.authenticated_playback_browser_choice->SetSelection(static_cast<int>(choices.selection));
}

std::string sign_in_client_text(const services::ClientConfigStatus& status) {
  // All four texts get the same two values. A client file at /data/app/client.json gives that
  // whole path as `path` and /data/app as `folder`.
  const FormatArgs values = {{"path", status.file.string()}, {"folder", status.file.parent_path().string()}};
  // Two questions pick one of four texts: whether the client comes from a local file, and whether
  // it is usable. An unusable local file gets a text of its own, so the user learns that the file
  // was found but does not serve.
  if (status.source == services::ClientConfigSource::LocalFile) {
    return _(status.usable ? tr_key("settings_sign_in_client_file")
                           : tr_key("settings_sign_in_client_file_unusable"),
             values);
  }
  // Every source other than a local file ends here; when it is not usable, the client is reported
  // as missing.
  return _(
      status.usable ? tr_key("settings_sign_in_client_server") : tr_key("settings_sign_in_client_missing"),
      values);
}

// Which of the two buttons is enabled is not decided here: both start enabled, and
// `update_login_buttons` sets them by the account state. The caller has to see that it runs before
// the page is used.
void build_account_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID login_id,
                           wxWindowID logout_id) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_youtube_account"), wxVERTICAL);
  wxStaticBox* box = section->GetStaticBox();
  // wxWidgets takes the Tab order from the order in which sibling controls are made, so the
  // buttons come before the client line, and its label right before its text.
  panel.login_button = new wxButton(box, login_id, to_wx(_("settings_login_button")));
  panel.logout_button = new wxButton(box, logout_id, to_wx(_("settings_logout_button")));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(panel.login_button, 0, wxALL, 5);
  buttons->Add(panel.logout_button, 0, wxALL, 5);
  section->Add(buttons, 0, 0, 0);

  // Which OAuth client sign-in uses: in the Tab order, so it can be read before signing in.
  auto* client_label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_sign_in_client")));
  const std::string client = sign_in_client_text(panel.main_app_frame().sign_in_client());
  panel.sign_in_client_text = new FocusableReadOnlyTextCtrl(box, wxID_ANY, to_wx(client));
  auto* client_row = new wxBoxSizer(wxHORIZONTAL);
  client_row->Add(client_label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  // Proportion 1 gives the text all the width the label leaves, as it can hold a long path.
  client_row->Add(panel.sign_in_client_text, 1, wxALL | wxEXPAND, 5);
  section->Add(client_row, 0, wxEXPAND, 0);
  panel.add_label_link(client_label, panel.sign_in_client_text);
  add_section(parent_sizer, section);
}

void build_search_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID results_id,
                          wxWindowID clear_cache_id) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_search"), wxVERTICAL);
  wxStaticBox* box = section->GetStaticBox();
  wxGridSizer* grid = new_grid();

  auto* results_label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_results_per_page")));
  // The count is given to the control twice below, as its text and as its initial value; both come
  // from this one read, so they cannot differ.
  const int count = panel.main_app_frame().num_results_setting();
  // Enter in the text part is bound too, which the control reports only with this style.
  panel.num_results_spin =
      new wxSpinCtrl(box, results_id, wxString::Format("%d", count), wxDefaultPosition, wxDefaultSize,
                     wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, config::MIN_NUM_RESULTS_TO_FETCH,
                     config::MAX_NUM_RESULTS_TO_FETCH, count);
  // GTK selects the number as the control takes the focus; an arrow key then replaces the
  // selection, which a screen reader reads as "Text unselected" and the number twice. The
  // cursor goes before the number instead, where GTK leaves it each time an arrow key writes
  // the new number: a cursor anywhere else moves with the first key, and the screen reader
  // reads the moved cursor's line as well as the new value, the number twice.
  panel.num_results_spin->Bind(wxEVT_SET_FOCUS, [spin = panel.num_results_spin](wxFocusEvent& event) {
    // Without `Skip` the control's own focus handling would not run and it might not take the
    // focus properly.
    event.Skip();
    // `CallAfter` puts the cursor move off until the focus event is done with; moved at once, the
    // cursor would be overridden by the selection GTK makes. The range (0, 0) is an empty
    // selection before the first digit. The call is queued on the control itself, so it is dropped
    // if the control is destroyed first.
    spin->CallAfter([spin] { spin->SetSelection(0, 0); });
  });
  // The tooltip names the same two constants that bound the control, so the limits told and the
  // limits kept stay equal.
  panel.num_results_spin->SetToolTip(
      to_wx(_("tooltip_results_per_page",
              {{"min", config::MIN_NUM_RESULTS_TO_FETCH}, {"max", config::MAX_NUM_RESULTS_TO_FETCH}})));
  add_row(panel, grid, results_label, panel.num_results_spin);

  // The button's caption: the button has an Alt key of its own, so the caption takes none.
  auto* clear_label = new wxStaticText(box, wxID_ANY, wxEmptyString);
  clear_label->SetLabelText(to_wx(_("settings_clear_cache_label")));
  exclude_from_mnemonics(clear_label);
  panel.clear_cache_button = new wxButton(box, clear_cache_id, to_wx(_("settings_clear_cache")));
  // The row is added by hand because `add_row` would also link the caption to the button, and a
  // linked label leads to its control by an Alt key.
  grid->Add(clear_label, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_LEFT, 0);
  grid->Add(panel.clear_cache_button, 0, wxEXPAND, 0);

  section->Add(grid, 0, wxEXPAND | wxALL, 5);
  add_section(parent_sizer, section);
}

void build_quality_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID choice_id) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_video_quality"), wxVERTICAL);
  wxStaticBox* box = section->GetStaticBox();
  wxGridSizer* grid = new_grid();
  auto* label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_max_height")));
  panel.max_video_height_choice =
      new wxChoice(box, choice_id, wxDefaultPosition, wxDefaultSize, video_height_entries());
  // `refresh_values` turns the setting into a position in the same way; a change to the fallback
  // or the lookup belongs in both places.
  const int height =
      panel.main_app_frame().player_settings_values().max_video_height.value_or(DEFAULT_MAX_VIDEO_HEIGHT);
  panel.max_video_height_choice->SetSelection(video_height_index(height));
  panel.max_video_height_choice->SetToolTip(to_wx(_("tooltip_video_quality")));
  add_row(panel, grid, label, panel.max_video_height_choice);
  section->Add(grid, 0, wxEXPAND | wxALL, 5);
  add_section(parent_sizer, section);
}

// The controls here are bound straight to the page's handlers, so they need no ids from the
// caller. As `refresh_values` skips this section, the values read here stay until the user or a
// handler changes them.
void build_downloads_section(SettingsPanel& panel, wxSizer* parent_sizer) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_downloads"), wxVERTICAL);
  wxStaticBox* box = section->GetStaticBox();
  const RegistryConfig& config = panel.main_app_frame().app_config();
  auto* grid = new wxFlexGridSizer(6, 2, 5, 10);
  // Columns count from 0, so this is the control column: it takes all spare width and the folder
  // path gets room, while the label column stays as wide as its longest label.
  grid->AddGrowableCol(1, 1);

  auto* folder_label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_dl_folder")));
  // When no folder is stored this is the default one, or nothing if that cannot be made; either
  // way the page is built.
  const std::string folder =
      shown_download_folder(settings::read_text(config, settings::Setting::DownloadPath));
  panel.dl_folder_text = new FocusableReadOnlyTextCtrl(box, wxID_ANY, to_wx(folder));
  panel.dl_folder_browse_btn = new wxButton(box, wxID_ANY, to_wx(_("settings_dl_browse")));
  panel.dl_folder_browse_btn->Bind(wxEVT_BUTTON, &SettingsPanel::on_browse_download_folder, &panel);
  auto* folder_row = new wxBoxSizer(wxHORIZONTAL);
  // The text takes the spare width and Browse keeps its own. Both sit in one row sizer, because
  // the grid has just one cell for them.
  folder_row->Add(panel.dl_folder_text, 1, wxEXPAND | wxRIGHT, 5);
  folder_row->Add(panel.dl_folder_browse_btn, 0, 0, 0);
  grid->Add(folder_label, 0, wxALIGN_CENTER_VERTICAL, 0);
  grid->Add(folder_row, 1, wxEXPAND, 0);
  panel.add_label_link(folder_label, panel.dl_folder_text);

  auto* quality_label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_dl_quality")));
  panel.dl_quality_choice =
      new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, download_quality_entries());
  // `SetSelection` sends no choice event, so showing the stored value does not store it again. A
  // stored height that is not offered therefore shows as "best" but stays stored until the user
  // chooses.
  panel.dl_quality_choice->SetSelection(
      download_quality_index(settings::read_int(config, settings::Setting::DownloadQuality)));
  panel.dl_quality_choice->Bind(wxEVT_CHOICE, &SettingsPanel::on_download_quality_changed, &panel);
  add_row(panel, grid, quality_label, panel.dl_quality_choice);

  auto* audio_label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_dl_audio_format")));
  panel.dl_audio_choice =
      new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, audio_format_entries());
  // The same holds for the format: an unknown code shows as the first entry and is not overwritten
  // by showing it.
  panel.dl_audio_choice->SetSelection(
      audio_format_index(settings::read_text(config, settings::Setting::DownloadAudioFormat)));
  panel.dl_audio_choice->Bind(wxEVT_CHOICE, &SettingsPanel::on_audio_format_changed, &panel);
  add_row(panel, grid, audio_label, panel.dl_audio_choice);

  panel.dl_embed_metadata = new wxCheckBox(box, wxID_ANY, to_wx(_("settings_dl_embed_metadata")));
  panel.dl_embed_metadata->SetValue(settings::read_bool(config, settings::Setting::DownloadEmbedMetadata));
  panel.dl_embed_metadata->Bind(wxEVT_CHECKBOX, &SettingsPanel::on_embed_metadata_changed, &panel);
  // The empty cell takes the label column, so the check box lines up with the controls above it.
  grid->Add(empty_cell(box), 0, 0, 0);
  grid->Add(panel.dl_embed_metadata, 0, 0, 0);

  panel.dl_create_subfolder = new wxCheckBox(box, wxID_ANY, to_wx(_("settings_dl_create_subfolder")));
  panel.dl_create_subfolder->SetValue(
      settings::read_bool(config, settings::Setting::DownloadCreateSubfolder));
  panel.dl_create_subfolder->Bind(wxEVT_CHECKBOX, &SettingsPanel::on_subfolder_changed, &panel);
  grid->Add(empty_cell(box), 0, 0, 0);
  grid->Add(panel.dl_create_subfolder, 0, 0, 0);

  section->Add(grid, 0, wxEXPAND | wxALL, 5);
  add_section(parent_sizer, section);
}

void build_subtitles_section(SettingsPanel& panel, wxSizer* parent_sizer) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_subtitles"), wxVERTICAL);
  wxStaticBox* box = section->GetStaticBox();
  const RegistryConfig& config = panel.main_app_frame().app_config();
  panel.subtitle_reading_check = new wxCheckBox(box, wxID_ANY, to_wx(_("settings_subtitle_reading")));
  // `SetValue` on a check box sends no event, so the reading handler does not run while the page
  // is being built.
  panel.subtitle_reading_check->SetValue(settings::read_bool(config, settings::Setting::SubtitleReading));
  panel.subtitle_reading_check->Bind(wxEVT_CHECKBOX, &SettingsPanel::on_subtitle_reading_changed, &panel);
  section->Add(panel.subtitle_reading_check, 0, wxALL, 5);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_subtitle_language")));
  panel.subtitle_lang_text =
      new wxTextCtrl(box, wxID_ANY, to_wx(settings::read_text(config, settings::Setting::SubtitleLanguage)),
                     wxDefaultPosition, wxSize(60, -1));
  // Passed on when the focus leaves the field, not while the user types.
  panel.subtitle_lang_text->Bind(wxEVT_KILL_FOCUS, &SettingsPanel::on_subtitle_language_changed, &panel);
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(panel.subtitle_lang_text, 0, 0, 0);
  // The link is what ties the label to the field, since the two are only neighbours in a plain row
  // and not a grid row made by `add_row`.
  panel.add_label_link(label, panel.subtitle_lang_text);
  section->Add(row, 0, wxALL, 5);
  add_section(parent_sizer, section);
}

void build_playback_section(SettingsPanel& panel, wxSizer* parent_sizer) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_playback"), wxVERTICAL);
  wxStaticBox* box = section->GetStaticBox();
  const RegistryConfig& config = panel.main_app_frame().app_config();
  panel.playback_recovery_check = new wxCheckBox(box, wxID_ANY, to_wx(_("settings_playback_recovery")));
  panel.playback_recovery_check->SetValue(
      settings::read_bool(config, settings::Setting::PlaybackRecoveryEnabled));
  section->Add(panel.playback_recovery_check, 0, wxALL, 5);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_authenticated_playback_browser")));
  // Made empty on purpose: `fill_browser_choice` gives it both entries and selection, and reaches
  // it through the page's pointer, so this assignment has to come first.
  panel.authenticated_playback_browser_choice = new wxChoice(box, wxID_ANY);
  fill_browser_choice(panel, settings::read_text(config, settings::Setting::AgeRestrictedPlaybackBrowser));
  panel.authenticated_playback_browser_choice->SetToolTip(to_wx(_("settings_authenticated_playback_help")));
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(panel.authenticated_playback_browser_choice, 1, wxEXPAND, 0);
  panel.add_label_link(label, panel.authenticated_playback_browser_choice);
  section->Add(row, 0, wxEXPAND | wxALL, 5);
  add_section(parent_sizer, section);
}

void build_updates_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID channel_choice_id,
                           wxWindowID update_ytdlp_id, wxWindowID check_app_update_id) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_updates"), wxVERTICAL);
  wxStaticBox* box = section->GetStaticBox();
  const RegistryConfig& config = panel.main_app_frame().app_config();

  // The text is set with `SetLabelText` so that an ampersand would show as itself. The label is
  // kept on the page because `on_update_complete` writes the new version into it.
  panel.ytdlp_version_label = new wxStaticText(box, wxID_ANY, wxEmptyString);
  panel.ytdlp_version_label->SetLabelText(to_wx(ytdlp_version_text()));
  // The version line labels nothing: it keeps no Alt key.
  exclude_from_mnemonics(panel.ytdlp_version_label);
  section->Add(panel.ytdlp_version_label, 0, wxALL, 5);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_ytdlp_channel")));
  // The codes must stand in the order of the entries added below: stable at 0, nightly at 1. They
  // stay on the page, where `refresh_values` looks up the stored channel among them.
  panel.ytdlp_channel_codes = {std::string(services::ytdlp_runtime::CHANNEL_STABLE),
                               std::string(services::ytdlp_runtime::CHANNEL_NIGHTLY)};
  wxArrayString entries;
  entries.Add(to_wx(_("settings_ytdlp_channel_stable")));
  entries.Add(to_wx(_("settings_ytdlp_channel_nightly")));
  panel.ytdlp_channel_choice =
      new wxChoice(box, channel_choice_id, wxDefaultPosition, wxDefaultSize, entries);
  const std::vector<std::string>& codes = panel.ytdlp_channel_codes;
  const std::string stored = settings::read_text(config, settings::Setting::YTDLPChannel);
  const auto it = std::find(codes.begin(), codes.end(), stored);
  // A stored channel that is not in the list gives 0, the stable one, so `codes[channel]` below is
  // always within range.
  const std::size_t channel = it != codes.end() ? static_cast<std::size_t>(it - codes.begin()) : 0;
  panel.ytdlp_channel_choice->SetSelection(static_cast<int>(channel));
  // The tool folder follows the stored channel; the store itself is left as it is. Before the
  // first installation there is no tool folder to record it in (the installation records its
  // channel), and a channel already recorded is not written again.
  std::error_code missing;
  // The error code overload gives false for a folder that is missing or cannot be read, where the
  // other one could throw and stop the page from being built. The folder is tested first, so the
  // installed channel is asked for only when there is one. With nightly stored and stable
  // recorded, nightly is written; with both equal nothing is. The result is dropped: a failed
  // write does not hold up the page.
  if (std::filesystem::is_directory(services::ytdlp_runtime::get_ytdlp_dir(), missing) &&
      services::ytdlp_runtime::get_installed_channel() != codes[channel]) {
    (void)services::ytdlp_runtime::set_channel(codes[channel]);
  }
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(panel.ytdlp_channel_choice, 0, 0, 0);
  panel.add_label_link(label, panel.ytdlp_channel_choice);
  section->Add(row, 0, wxALL, 5);

  // The button is kept on the page because `SettingsUpdateController` disables it for a run and
  // enables it again at the end.
  panel.update_ytdlp_button = new wxButton(box, update_ytdlp_id, to_wx(_("settings_update_ytdlp")));
  panel.update_ytdlp_button->SetToolTip(to_wx(_("tooltip_update_ytdlp")));
  section->Add(panel.update_ytdlp_button, 0, wxALL | wxCENTER, 5);
  panel.check_app_update_button =
      new wxButton(box, check_app_update_id, to_wx(_("settings_check_app_update")));
  section->Add(panel.check_app_update_button, 0, wxALL | wxCENTER, 5);

  panel.check_updates_on_startup = new wxCheckBox(box, wxID_ANY, to_wx(_("settings_check_updates_startup")));
  panel.check_updates_on_startup->SetValue(
      settings::read_bool(config, settings::Setting::CheckAppUpdatesOnStartup));
  section->Add(panel.check_updates_on_startup, 0, wxALL, 5);
  panel.ask_save_update_location = new wxCheckBox(box, wxID_ANY, to_wx(_("settings_update_ask_save")));
  panel.ask_save_update_location->SetValue(
      settings::read_bool(config, settings::Setting::UpdateAskSaveLocation));
  section->Add(panel.ask_save_update_location, 0, wxALL, 5);
  add_section(parent_sizer, section);
}

void build_data_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID clear_data_id) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_app_data"), wxVERTICAL);
  // Nothing is bound here: the button carries the caller's id, by which its press can be told from
  // others. The question before clearing is asked in
  // `SettingsPanelController::clear_all_app_data`.
  panel.clear_app_data_button =
      new wxButton(section->GetStaticBox(), clear_data_id, to_wx(_("settings_clear_all_data")));
  section->Add(panel.clear_app_data_button, 0, wxALL | wxCENTER, 5);
  add_section(parent_sizer, section);
}

void build_privacy_section(SettingsPanel& panel, wxSizer* parent_sizer) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_privacy"), wxVERTICAL);
  panel.share_usage_statistics_check =
      new wxCheckBox(section->GetStaticBox(), wxID_ANY, to_wx(_("settings_share_usage_statistics")));
  // The box shows the stored flag and decides nothing itself; `refresh_values` sets it from the
  // same setting later.
  panel.share_usage_statistics_check->SetValue(
      settings::read_bool(panel.main_app_frame().app_config(), settings::Setting::ShareUsageStatistics));
  panel.share_usage_statistics_check->SetToolTip(to_wx(_("settings_share_usage_statistics_help")));
  section->Add(panel.share_usage_statistics_check, 0, wxALL, 5);
  add_section(parent_sizer, section);
}

void build_language_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID choice_id) {
  wxStaticBoxSizer* section = new_section(panel, tr_key("settings_language"), wxHORIZONTAL);
  wxStaticBox* box = section->GetStaticBox();
  auto* label = new wxStaticText(box, wxID_ANY, to_wx(_("settings_display_language")));

  // "System" is first in both lists, and the loop adds one code and one entry per language, so a
  // position means the same in both. An addition to one list alone would make every later entry
  // select the wrong language. Assigning the list afresh also drops codes from an earlier build.
  panel.language_codes = {std::string(Translator::SYSTEM_LANGUAGE_CODE)};
  wxArrayString entries;
  entries.Add(to_wx(_("settings_language_system")));
  for (const Translator::LanguageEntry& language : Translator::AVAILABLE_LANGUAGES()) {
    panel.language_codes.emplace_back(language.code);
    entries.Add(to_wx(std::string(language.name)));
  }
  panel.language_choice = new wxChoice(box, choice_id, wxDefaultPosition, wxDefaultSize, entries);

  // The stored choice when it is one of the list ("system" included), else the language in use.
  const std::vector<std::string>& codes = panel.language_codes;
  const std::string stored =
      settings::read_text(panel.main_app_frame().app_config(), settings::Setting::Language);
  // If the stored code is no longer listed but the language in use is, the latter is shown; the
  // stored value is not changed by this.
  const std::string shown =
      std::find(codes.begin(), codes.end(), stored) != codes.end() ? stored : get_language();
  const auto it = std::find(codes.begin(), codes.end(), shown);
  // When neither is listed, the first entry, "system", is selected. `refresh_language_choice`
  // differs in that case and keeps the selection it finds, which a new control does not have yet.
  panel.language_choice->SetSelection(it != codes.end() ? static_cast<int>(it - codes.begin()) : 0);

  section->Add(label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  section->Add(panel.language_choice, 0, wxALL, 5);
  panel.add_label_link(label, panel.language_choice);
  add_section(parent_sizer, section);
}

void build_player_note(SettingsPanel& panel, wxSizer* parent_sizer) {
  parent_sizer->AddSpacer(15);
  auto* note = new wxStaticText(&panel, wxID_ANY, wxEmptyString);
  note->SetLabelText(to_wx(_("settings_player_note")));
  // The note labels nothing: it keeps no Alt key.
  exclude_from_mnemonics(note);
  // `GetFont` returns a copy, so the italic style takes effect only once the font is set on the
  // note again. Size and face stay those of the page.
  wxFont font = note->GetFont();
  font.SetStyle(wxFONTSTYLE_ITALIC);
  note->SetFont(font);
  parent_sizer->Add(note, 0, wxALL, 10);
}

}  // namespace vt::ui
