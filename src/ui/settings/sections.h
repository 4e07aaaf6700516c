// SPDX-License-Identifier: MIT
// The section builders of the Settings page, called by the page in its fixed order while it lays
// itself out. Each builds one titled box on the page: its controls are children of the box (so a
// screen reader names the group as the focus enters it), created in Tab order, with their
// initial values read from the main window; the controls other code reaches are kept as members
// of the page. A builder binds no event, sets no Alt key and writes nothing: the page binds and
// labels everything once all sections exist.
#pragma once

#include <wx/defs.h>

#include <string>

#include "services/sign_in/oauth_client_source.h"

class wxSizer;

namespace vt::ui {

class SettingsPanel;

/// The sign-in and sign-out buttons side by side, then which OAuth client sign-in uses.
void build_account_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID login_id,
                           wxWindowID logout_id);
/// Results per page (spin) and the search cache's clear button.
void build_search_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID results_id,
                          wxWindowID clear_cache_id);
/// The highest video height the player asks for.
void build_quality_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID choice_id);
/// The download folder (read-only, with a Browse button), the quality and audio format of new
/// downloads, and the metadata and subfolder boxes. Binds its own events.
void build_downloads_section(SettingsPanel& panel, wxSizer* parent_sizer);
/// Reading subtitles aloud, and the preferred subtitle language (passed on when the focus
/// leaves the field). Binds its own events.
void build_subtitles_section(SettingsPanel& panel, wxSizer* parent_sizer);
/// Playback recovery, and the browser session whose cookies open age-restricted videos.
void build_playback_section(SettingsPanel& panel, wxSizer* parent_sizer);
/// The installed yt-dlp version, its release channel and update button, the program's own update
/// check and its two preferences. Records the stored channel in the tool folder when that
/// folder exists and holds another.
void build_updates_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID channel_choice_id,
                           wxWindowID update_ytdlp_id, wxWindowID check_app_update_id);
/// The button that clears all stored application data.
void build_data_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID clear_data_id);
/// The usage-statistics check box.
void build_privacy_section(SettingsPanel& panel, wxSizer* parent_sizer);
/// The display language: the system's, then each language with a pack, by its own name.
void build_language_section(SettingsPanel& panel, wxSizer* parent_sizer, wxWindowID choice_id);
/// The italic closing note about the player, after a 15-pixel space.
void build_player_note(SettingsPanel& panel, wxSizer* parent_sizer);

/// The download folder field's text: the stored folder, else the default download folder
/// (made when missing; empty when it cannot be made).
[[nodiscard]] std::string shown_download_folder(const std::string& stored);
/// "yt-dlp version: ..." with the installed version, or "Not installed" without one.
[[nodiscard]] std::string ytdlp_version_text();
/// Fills the browser choice and its parallel list of specs for the stored spec and selects its
/// entry. The builder and the page's refresh share it.
void fill_browser_choice(SettingsPanel& panel, const std::string& stored);

/// What the Account section says about sign-in's OAuth client: which source is in use, and
/// what to do when it does not work.
[[nodiscard]] std::string sign_in_client_text(const services::ClientConfigStatus& status);

}  // namespace vt::ui
