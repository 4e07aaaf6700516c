// SPDX-License-Identifier: MIT
// What the player window shows of itself: the black panel libmpv draws into, the menu bar
// with its six menus, the window title that follows the track, the title text the player
// shows and speaks, and full screen. Every menu item runs a player action, the same one its
// key runs (player_keys.h), and shows that key after a tab.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "player_components/controller_interfaces.h"
#include "player_components/player_keys.h"

class wxFrame;
class wxMenuBar;

namespace vt::player {

/// One item of a player menu: its label key, the key that runs the same action (none for the
/// items without one) and the action. An empty label key is a separator.
struct PlayerMenuItem {
  std::string_view label_key;
  std::string_view accelerator;
  PlayerAction action = PlayerAction::TogglePlayPause;
};

struct PlayerMenu {
  std::string_view title_key;
  std::vector<PlayerMenuItem> items;
};

/// Media, Playback, Audio and Options, in the order the view appends them to the bar.
[[nodiscard]] const std::vector<PlayerMenu>& player_menus();
/// The Subtitles and Lyrics menus, each inserted just before the bar's last menu.
[[nodiscard]] const PlayerMenu& subtitle_menu();
[[nodiscard]] const PlayerMenu& lyrics_menu();

/// The label a menu item shows: its text, then a tab and the key when it has one.
[[nodiscard]] std::string player_menu_label(const PlayerMenuItem& item);

/// Builds `menu` into a new toolkit menu through the player's `add_menu_item`, its title and
/// items labelled with their keys, and inserts it into `bar` at `position` (appends when past
/// the end).
void add_player_menu(PlayerCore& player, wxMenuBar& bar, const PlayerMenu& menu, std::size_t position);
/// The subtitles' and the lyrics' menus, each placed just before the bar's last menu.
void build_subtitle_menu(PlayerCore& player, wxMenuBar& bar);
void build_lyrics_menu(PlayerCore& player, wxMenuBar& bar);

class PlayerViewBuilder final : public ViewBuilderApi {
 public:
  using ViewBuilderApi::ViewBuilderApi;

  void build() override;
  void build_menus() override;
  void add_menu_item(wxMenu* menu, const std::string& label, std::function<void()> handler) override;
  /// Sets the window title from the display title; nothing once the window is closing.
  void update_title() override;
  /// The current track's title, never one of the placeholders a load starts with.
  [[nodiscard]] std::string get_display_title() override;
  void toggle_fullscreen() override;
  [[nodiscard]] wxWindow* video_panel() override { return video_panel_; }

 private:
  wxFrame* frame_ = nullptr;
  wxWindow* video_panel_ = nullptr;
};

}  // namespace vt::player
