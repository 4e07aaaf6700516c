// SPDX-License-Identifier: MIT
// The player's keyboard as a table: which action a key press asks for, decided from the key
// code, the modifiers and whether a track is loading, with no window involved. The key
// controller runs what this answers; the menus name the same actions, so one action has one
// implementation whichever way it is chosen.
#pragma once

#include "utils/gui/shortcut_keys.h"

namespace vt::player {

class PlayerCore;

/// Everything a key or a menu item of the player can ask for.
enum class PlayerAction {
  TogglePlayPause,
  SeekBackShort,
  SeekForwardShort,
  SeekBackLong,
  SeekForwardLong,
  VolumeUp,
  VolumeDown,
  Restart,
  Close,
  TogglePlaybackMode,
  ShowAudioDevices,
  CycleAudioDevice,
  ToggleFullscreen,
  ToggleMute,
  NextTrack,
  PreviousTrack,
  ShowVideoInfo,
  GoToTime,
  ShowComments,
  AddBookmark,
  ShowBookmarks,
  OpenOnYoutube,
  AddToPlaylist,
  RateLike,
  RateDislike,
  RemoveRating,
  ToggleRepeat,
  ToggleAutoplay,
  ShowStatus,
  SpeedDown,
  SpeedUp,
  ResetSpeed,
  ToggleSubtitleReading,
  CycleSubtitleTrack,
  SelectSubtitleTrack,
  ShowLyrics,
  JumpToPercentage,
};

/// What a key press comes to.
struct KeyOutcome {
  enum class Kind {
    Pass,      ///< not the player's key: the toolkit carries on (focused control, menus)
    NotReady,  ///< refused while a track loads: "player_not_ready" is spoken, the key consumed
    Run,       ///< runs `action`
  };
  Kind kind = Kind::Pass;
  PlayerAction action = PlayerAction::TogglePlayPause;
  int percentage = 0;  ///< for JumpToPercentage
  /// The key came from the plain-key table, whose failing actions pass the key on.
  bool plain = false;

  friend bool operator==(const KeyOutcome&, const KeyOutcome&) = default;
};

/// The key table. `key_code` as the table names its keys (letters upper case, digits '0' to
/// '9', "[", "]" and the backslash, special keys by their WXK_ codes: `player_key`);
/// `modifiers` the toolkit's wxMOD_ set. While `loading`, only Esc and F6 (with any modifiers)
/// get through; modifier keys pressed alone, Tab, F10 and Alt combinations pass on silently, so
/// a screen reader's own keys and the menus' keys keep working; every other key is refused.
[[nodiscard]] KeyOutcome resolve_player_key(int key_code, int modifiers, bool loading);

/// A press as the key table reads it.
struct PlayerKey {
  int code = 0;
  int modifiers = 0;
  friend bool operator==(const PlayerKey&, const PlayerKey&) = default;
};

/// What a press on the keyboard `map` is for the key table:
/// - AltGr is no modifier: it only chose the level of the character typed;
/// - without modifiers, the character the press typed (`typed_key`): the player's key of that
///   character, else, on the digit row, its digit (AZERTY's "(" key is 5, AltGr with it types
///   "[");
/// - with Shift, a digit typed (AZERTY's digits are typed with Shift), else the key pressed as
///   a shortcut (`shortcut_key_code`: Shift+T on every layout), never the digit of a key that
///   typed none (Shift+1 on the US layout types "!");
/// - with Ctrl, the key pressed as a shortcut (Ctrl+B on every layout).
[[nodiscard]] PlayerKey player_key(const KeyPress& press, const KeyboardMap& map);

/// Runs `action` on `player` through the window's own operations; seek steps are read from the
/// player's settings now. Errors reach the caller.
void run_player_action(PlayerCore& player, PlayerAction action, int percentage = 0);

}  // namespace vt::player
