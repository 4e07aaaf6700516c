// SPDX-License-Identifier: MIT
#include "player_components/view_builder.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <exception>

#include "base/errors.h"
#include "core/translations.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::player {

namespace {

using A = PlayerAction;
constexpr PlayerMenuItem SEPARATOR{};

}  // namespace

const std::vector<PlayerMenu>& player_menus() {
  static const std::vector<PlayerMenu> menus = {
      {tr_key("menu_media"),
       {{tr_key("menu_show_info"), "I", A::ShowVideoInfo},
        {tr_key("menu_view_comments"), "C", A::ShowComments},
        {tr_key("menu_open_on_youtube"), "Ctrl+Y", A::OpenOnYoutube},
        {tr_key("menu_add_to_playlist"), {}, A::AddToPlaylist},
        SEPARATOR,
        {tr_key("interaction_like"), {}, A::RateLike},
        {tr_key("interaction_dislike"), {}, A::RateDislike},
        {tr_key("interaction_remove_rating"), {}, A::RemoveRating},
        SEPARATOR,
        {tr_key("menu_add_bookmark"), "B", A::AddBookmark},
        {tr_key("menu_show_bookmarks"), "Ctrl+B", A::ShowBookmarks},
        SEPARATOR,
        {tr_key("menu_close_player"), "Esc", A::Close}}},
      {tr_key("menu_playback"),
       {{tr_key("menu_play_pause"), "Space", A::TogglePlayPause},
        {tr_key("menu_next_track"), "N", A::NextTrack},
        {tr_key("menu_prev_track"), "P", A::PreviousTrack},
        SEPARATOR,
        {tr_key("menu_restart"), "Home", A::Restart},
        {tr_key("menu_go_to_time"), "G", A::GoToTime},
        {tr_key("menu_seek_forward"), "Right", A::SeekForwardShort},
        {tr_key("menu_seek_backward"), "Left", A::SeekBackShort},
        {tr_key("menu_seek_forward_long"), "Shift+Right", A::SeekForwardLong},
        {tr_key("menu_seek_backward_long"), "Shift+Left", A::SeekBackLong}}},
      {tr_key("menu_audio"),
       {{tr_key("menu_volume_up"), "Up", A::VolumeUp},
        {tr_key("menu_volume_down"), "Down", A::VolumeDown},
        {tr_key("menu_mute"), "M", A::ToggleMute},
        SEPARATOR,
        {tr_key("menu_speed_up"), "]", A::SpeedUp},
        {tr_key("menu_speed_down"), "[", A::SpeedDown},
        {tr_key("menu_reset_speed"), "\\", A::ResetSpeed},
        SEPARATOR,
        {tr_key("menu_audio_devices"), "F6", A::ShowAudioDevices},
        {tr_key("menu_cycle_audio"), "Shift+F6", A::CycleAudioDevice}}},
      {tr_key("menu_options"),
       {{tr_key("menu_repeat_mode"), "R", A::ToggleRepeat},
        {tr_key("menu_autoplay_list"), "A", A::ToggleAutoplay},
        {tr_key("menu_playlist_manager"), "F1", A::TogglePlaybackMode},
        {tr_key("menu_toggle_fullscreen"), "F11", A::ToggleFullscreen},
        SEPARATOR,
        {tr_key("menu_player_status"), "S", A::ShowStatus}}},
  };
  return menus;
}

const PlayerMenu& subtitle_menu() {
  static const PlayerMenu menu{tr_key("menu_subtitles"),
                               {{tr_key("menu_toggle_subtitle_reading"), "T", A::ToggleSubtitleReading},
                                {tr_key("menu_cycle_subtitle_track"), "Shift+T", A::CycleSubtitleTrack},
                                {tr_key("menu_select_subtitle_track"), "Ctrl+T", A::SelectSubtitleTrack}}};
  return menu;
}

const PlayerMenu& lyrics_menu() {
  static const PlayerMenu menu{tr_key("menu_lyrics"), {{tr_key("menu_show_lyrics"), "L", A::ShowLyrics}}};
  return menu;
}

std::string player_menu_label(const PlayerMenuItem& item) {
  std::string label = _(item.label_key);
  if (!item.accelerator.empty()) label += "\t" + std::string(item.accelerator);
  return label;
}

void add_player_menu(PlayerCore& player, wxMenuBar& bar, const PlayerMenu& menu, std::size_t position) {
  // Each label is made with its key, as `apply_mnemonics_to_menubar` would give it (distinct
  // keys within the menu and among the titles): labelling the made items again costs the
  // toolkit a new label and accelerator per item, in the window's construction before the load.
  auto* built = new wxMenu();
  UsedKeys used;
  for (const PlayerMenuItem& item : menu.items) {
    if (item.label_key.empty()) {
      built->AppendSeparator();
      continue;
    }
    PlayerCore* target = &player;
    const PlayerAction action = item.action;
    player.add_menu_item(built, apply_mnemonic(player_menu_label(item), {}, &used),
                         [target, action] { run_player_action(*target, action); });
  }
  // The titles answer across the whole window: each takes a key no other title has.
  UsedKeys titles;
  for (std::size_t i = 0; i < bar.GetMenuCount(); ++i) {
    if (std::string key = mnemonic_key(from_wx(bar.GetMenuLabel(i))); !key.empty())
      titles.insert(std::move(key));
  }
  const wxString title = to_wx(apply_mnemonic(_(menu.title_key), {}, &titles));
  if (position >= bar.GetMenuCount()) {
    bar.Append(built, title);
  } else {
    bar.Insert(position, built, title);
  }
}

void build_subtitle_menu(PlayerCore& player, wxMenuBar& bar) {
  add_player_menu(player, bar, subtitle_menu(), bar.GetMenuCount() - 1);
}

void build_lyrics_menu(PlayerCore& player, wxMenuBar& bar) {
  add_player_menu(player, bar, lyrics_menu(), bar.GetMenuCount() - 1);
}

void PlayerViewBuilder::build() {
  wxFrame* frame = player.window_port ? player.window_port->frame() : nullptr;
  if (frame == nullptr) throw Error(ErrorKind::State, "The player view needs its frame.");
  frame_ = frame;
  frame->SetBackgroundColour(*wxBLACK);
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
  panel->SetBackgroundColour(*wxBLACK);
  // The only control of the window: named, so a screen reader has something to announce when
  // the player opens with the focus on it.
  set_accessible_name(panel, _("player_video_panel"));
  video_panel_ = panel;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel, 1, wxEXPAND);
  frame->SetSizer(sizer);
}

void PlayerViewBuilder::build_menus() {
  if (frame_ == nullptr || frame_->GetMenuBar() != nullptr) return;
  // The menus show their keys after a tab, which also makes them the toolkit's accelerators;
  // the key handler sees every key first and consumes what it runs, so a key runs once.
  auto* bar = new wxMenuBar();
  for (const PlayerMenu& menu : player_menus()) add_player_menu(player, *bar, menu, bar->GetMenuCount());
  build_subtitle_menu(player, *bar);
  build_lyrics_menu(player, *bar);
  frame_->SetMenuBar(bar);
  apply_mnemonics_to_window(frame_);
  frame_->Layout();
}

void PlayerViewBuilder::add_menu_item(wxMenu* menu, const std::string& label, std::function<void()> handler) {
  if (menu == nullptr || frame_ == nullptr) return;
  wxMenuItem* item = menu->Append(wxID_ANY, to_wx(label));
  frame_->Bind(
      wxEVT_MENU, [handler = std::move(handler)](wxCommandEvent&) { handler(); }, item->GetId());
}

void PlayerViewBuilder::update_title() {
  if (frame_ == nullptr || !player.is_window_available()) return;
  try {
    frame_->SetTitle(to_wx(_("player_window_title_with_track", {{"title", get_display_title()}})));
  } catch (const std::exception& error) {
    debug_line(std::string("Error updating title: ") + error.what());
  }
}

std::string PlayerViewBuilder::get_display_title() {
  const std::string title = player.state.current_title.get();
  const std::string video_id = player.state.current_video_id.get().value_or(std::string());
  const bool placeholder = title == _("streaming_media") ||
                           title == _("player_video_id_title", {{"video_id", video_id}}) ||
                           title == "Streaming Media";
  if (!title.empty() && !placeholder) return title;
  const std::string resolved = player.state.mpv_resolved_title.get();
  if (!resolved.empty()) return resolved;
  return _("player_loading_media");
}

void PlayerViewBuilder::toggle_fullscreen() {
  if (frame_ == nullptr) return;
  try {
    const bool on = !frame_->IsFullScreen();
    frame_->ShowFullScreen(on);
    if (player.speak) player.speak(_(on ? "player_fullscreen_on" : "player_fullscreen_off"), false);
  } catch (const std::exception& error) {
    debug_line(std::string("Fullscreen toggle error: ") + error.what());
  }
}

}  // namespace vt::player
