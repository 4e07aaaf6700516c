// SPDX-License-Identifier: MIT
#include "player_components/player_keys.h"

#include <wx/defs.h>
#include <wx/frame.h>

#include <optional>

#include "player_components/player_core.h"

namespace vt::player {

namespace {

using A = PlayerAction;

// Takes `plain` before `percentage`, while the braces follow the field order of `KeyOutcome`,
// percentage first. Swapping either order would still compile for some arguments, since bool
// converts to int.
KeyOutcome run(PlayerAction action, bool plain = false, int percentage = 0) {
  return {KeyOutcome::Kind::Run, action, percentage, plain};
}

/// Keys that only modify others. A screen-reader user presses Ctrl alone to silence speech.
bool is_modifier_key(int key_code) {
  switch (key_code) {
    case WXK_SHIFT:
    case WXK_CONTROL:
    case WXK_ALT:
    case WXK_WINDOWS_LEFT:
    case WXK_WINDOWS_RIGHT:
      return true;
    default:
      return false;
  }
}

// Takes character codes only: the numeric keypad's digits have WXK_ codes of their own and fall
// outside this range.
constexpr bool is_digit(int key_code) { return key_code >= '0' && key_code <= '9'; }

// Looks up a key pressed with Shift alone; an empty result means the player has no such key. The
// digit jump is marked plain, just as in `plain_key`, while the other outcomes here are not. For
// '7' the percentage is (55 - 48) * 10 = 70.
std::optional<KeyOutcome> shift_key(int key_code) {
  // A digit typed with Shift, as AZERTY types its digits, jumps as the digit does.
  if (is_digit(key_code)) return run(A::JumpToPercentage, true, (key_code - '0') * 10);
  switch (key_code) {
    case WXK_F6:
      return run(A::CycleAudioDevice);
    case WXK_LEFT:
      return run(A::SeekBackLong);
    case WXK_RIGHT:
      return run(A::SeekForwardLong);
    case 'T':
      return run(A::CycleSubtitleTrack);
    default:
      return std::nullopt;
  }
}

// Looks up a key pressed with Ctrl alone. No outcome here is marked plain, so a caller can tell
// these from the plain keys.
std::optional<KeyOutcome> ctrl_key(int key_code) {
  switch (key_code) {
    case 'T':
      return run(A::SelectSubtitleTrack);
    case 'B':
    case 'b':
      return run(A::ShowBookmarks);
    case 'Y':
    case 'y':
      return run(A::OpenOnYoutube);
    default:
      return std::nullopt;  // Ctrl+L included: the lyrics claim no Ctrl key
  }
}

// Serves two callers: `resolve_player_key` takes the action from it, and `player_key` asks it
// whether a typed character is a player key. Adding a character here therefore also makes it win
// over the digit of the key that types it.
std::optional<KeyOutcome> plain_key(int key_code) {
  // '0' jumps to 0 percent, '5' to 50 and '9' to 90; no digit reaches 100.
  if (is_digit(key_code)) return run(A::JumpToPercentage, true, (key_code - '0') * 10);
  switch (key_code) {
    case WXK_SPACE:
      return run(A::TogglePlayPause, true);
    case WXK_LEFT:
      return run(A::SeekBackShort, true);
    case WXK_RIGHT:
      return run(A::SeekForwardShort, true);
    case WXK_UP:
      return run(A::VolumeUp, true);
    case WXK_DOWN:
      return run(A::VolumeDown, true);
    case WXK_HOME:
      return run(A::Restart, true);
    case WXK_ESCAPE:
      return run(A::Close, true);
    case WXK_F1:
      return run(A::TogglePlaybackMode, true);
    case WXK_F6:
      return run(A::ShowAudioDevices, true);
    case WXK_F11:
      return run(A::ToggleFullscreen, true);
    case 'M':
      return run(A::ToggleMute, true);
    case 'N':
      return run(A::NextTrack, true);
    case 'P':
      return run(A::PreviousTrack, true);
    case 'I':
      return run(A::ShowVideoInfo, true);
    case 'G':
      return run(A::GoToTime, true);
    case 'C':
      return run(A::ShowComments, true);
    case 'B':
      return run(A::AddBookmark, true);
    case 'R':
      return run(A::ToggleRepeat, true);
    case 'A':
      return run(A::ToggleAutoplay, true);
    case 'S':
      return run(A::ShowStatus, true);
    case '[':
      return run(A::SpeedDown, true);
    case ']':
      return run(A::SpeedUp, true);
    case '\\':
      return run(A::ResetSpeed, true);
    case 'T':
      return run(A::ToggleSubtitleReading, true);
    case 'L':
      return run(A::ShowLyrics, true);
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyOutcome resolve_player_key(int key_code, int modifiers, bool loading) {
  // Esc and F6 skip this block and go through the same tables as when a track is loaded, so
  // Shift+F6 still cycles the device, while Ctrl+F6 finds nothing and passes on. The Alt test is a
  // mask, so Alt together with other modifiers passes too.
  if (loading && key_code != WXK_ESCAPE && key_code != WXK_F6) {
    // Refusing these would take the screen reader's and the menus' keys from the user while
    // every track loads.
    if (is_modifier_key(key_code) || key_code == WXK_TAB || key_code == WXK_F10 ||
        (modifiers & wxMOD_ALT) != 0)
      return {};
    return {KeyOutcome::Kind::NotReady};
  }
  std::optional<KeyOutcome> found;
  // The modifier sets are compared whole, not bit by bit: Ctrl+Shift+T matches no branch, leaves
  // `found` empty and is passed on, rather than acting as Ctrl+T or Shift+T.
  if (modifiers == wxMOD_SHIFT) {
    found = shift_key(key_code);
  } else if (modifiers == wxMOD_CONTROL) {
    found = ctrl_key(key_code);
  } else if (modifiers == wxMOD_NONE) {
    found = plain_key(key_code);
  }
  // A default `KeyOutcome` has the kind Pass, so a key that no table knows goes on to the toolkit.
  return found.value_or(KeyOutcome{});
}

PlayerKey player_key(const KeyPress& press, const KeyboardMap& map) {
  // wxMOD_ALTGR is the Ctrl and Alt bits together, so both are cleared while Shift stays. Left in
  // place they would match none of the key tables, and a "[" typed with AltGr would be lost.
  const int modifiers = typed_with_altgr(press, map) ? press.modifiers & ~wxMOD_ALTGR : press.modifiers;
  if (modifiers == wxMOD_NONE) {
    const TypedKey typed = typed_key(press, map);
    // The character is tried before the digit. On AZERTY's 5 key, "(" is no player key, so the
    // code becomes '5' and jumps to 50 percent; "[" from the same key with AltGr is one and stays.
    // A `digit` of 0 means there is none, unlike the character '0'.
    if (plain_key(typed.code) || typed.digit == 0) return {typed.code, modifiers};
    return {typed.digit, modifiers};
  }
  if (modifiers == wxMOD_SHIFT) {
    const TypedKey typed = typed_key(press, map);
    if (is_digit(typed.code)) return {typed.code, modifiers};
    const int key_code = shortcut_key_code(press, map);
    // Shift+1 on a US layout has the shortcut code '1' but typed "!", so "!" is returned and
    // `shift_key` finds nothing. Returning '1' would make it jump to 10 percent.
    return {is_digit(key_code) ? typed.code : key_code, modifiers};
  }
  return {shortcut_key_code(press, map), modifiers};
}

void run_player_action(PlayerCore& player, PlayerAction action, int percentage) {
  using S = ControllerSlot;
  const PlayerSettings& settings = player.player_settings();
  // Has no default case, so a compiler that checks switches over enums can point out an action
  // added without a case here. Only JumpToPercentage reads `percentage`.
  switch (action) {
    case A::TogglePlayPause:
      return player.toggle_play_pause();
    case A::SeekBackShort:
      return player.seek_relative(-settings.seek_step_short);
    case A::SeekForwardShort:
      return player.seek_relative(settings.seek_step_short);
    case A::SeekBackLong:
      return player.seek_relative(-settings.seek_step_long);
    case A::SeekForwardLong:
      return player.seek_relative(settings.seek_step_long);
    case A::VolumeUp:
      return player.change_volume(5);
    case A::VolumeDown:
      return player.change_volume(-5);
    case A::Restart:
      return player.restart_playback();
    case A::Close:
      if (player.window_port != nullptr) {
        // Without a window port or a frame the action does nothing. `Close()` sends the frame a
        // close event instead of destroying it here, so the window's own close handling runs.
        if (wxFrame* frame = player.window_port->frame()) frame->Close();
      }
      return;
    case A::TogglePlaybackMode:
      return player.toggle_player_playback_mode();
    case A::ShowAudioDevices:
      return player.show_audio_devices_dialog();
    case A::CycleAudioDevice:
      return player.cycle_audio_device();
    case A::ToggleFullscreen:
      return player.toggle_fullscreen();
    case A::ToggleMute:
      return player.toggle_mute();
    case A::NextTrack:
      return player.play_next_manual();
    case A::PreviousTrack:
      return player.play_previous_manual();
    case A::ShowVideoInfo:
      return player.show_current_video_info();
    case A::GoToTime:
      return player.go_to_time_dialog();
    case A::ShowComments:
      return player.show_comments_dialog();
    case A::AddBookmark:
      return player.add_current_bookmark();
    case A::ShowBookmarks:
      return player.show_bookmarks_dialog();
    case A::OpenOnYoutube:
      return player.open_current_video_on_youtube();
    // Neither this action nor the three ratings below have a key in the tables above; they run
    // only for a caller that names them.
    case A::AddToPlaylist:
      return player.add_current_video_to_playlist();
    case A::RateLike:
      return player.rate_current_video("like");
    case A::RateDislike:
      return player.rate_current_video("dislike");
    case A::RemoveRating:
      return player.rate_current_video("none");
    case A::ToggleRepeat:
      return player.toggle_repeat_mode();
    case A::ToggleAutoplay:
      return player.toggle_autoplay_app_list();
    case A::ShowStatus:
      return player.show_player_status();
    case A::SpeedDown:
      return player.change_speed(-0.25);
    case A::SpeedUp:
      return player.change_speed(0.25);
    case A::ResetSpeed:
      return player.reset_speed();
    case A::ToggleSubtitleReading:
      return player.controller<SubtitleApi>(S::SubtitleManager).toggle_reading();
    case A::CycleSubtitleTrack:
      return player.controller<SubtitleApi>(S::SubtitleManager).cycle_track();
    case A::SelectSubtitleTrack:
      return player.controller<SubtitleApi>(S::SubtitleManager).show_track_selector();
    case A::ShowLyrics:
      return player.controller<LyricsApi>(S::LyricsManager).show_lyrics_dialog();
    case A::JumpToPercentage:
      return player.jump_to_percentage(percentage);
  }
}

}  // namespace vt::player
