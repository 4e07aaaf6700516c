// SPDX-License-Identifier: MIT
#include "player_components/navigation_controller.h"

#include <cmath>

#include "core/translations.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "services/playback/playlist_navigation.h"

namespace vt::player {

namespace {

/// A whole-number property of the core; none when there is no core or libmpv has no value.
std::optional<std::int64_t> integer_property(const PlayerCore& player, const std::string& name) {
  // integer_property() answers none in three cases: no core, an error thrown by the read, and a
  // value that is no finite number. Callers pick the fallback themselves with value_or().
  auto core = player.state.core();
  if (!core) return std::nullopt;
  MpvValue value;
  try {
    value = core->get_property(name);
  } catch (const MpvError&) {
    return std::nullopt;
  }
  // A whole number is taken as it is and a float loses its fraction, so 3.9 gives 3. NaN and
  // infinity are kept from the cast, whose result would be undefined for them.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float() && std::isfinite(value.get<double>()))
    return static_cast<std::int64_t>(value.get<double>());
  return std::nullopt;
}

/// The text of `key` in `item` when it holds one; none when missing or null.
std::optional<std::string> optional_text(const Record& item, std::string_view key) {
  const Record* value = find_value(item, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return to_text(*value);
}

// Stands in when the main window gave no list. It answers false and drops the callback uncalled,
// so request_more_results_then_next() returns false and its callers go straight on to their own
// end-of-list handling.
class InertPlayerListSource final : public PlayerListSource {
 public:
  bool request_more_for_player(std::function<void(bool)>) override { return false; }
};

}  // namespace

// One instance serves every caller: it has no state to share, and the function-local static is
// built once, on the first call.
std::shared_ptr<PlayerListSource> inert_player_list_source() {
  static const auto source = std::make_shared<InertPlayerListSource>();
  return source;
}

// The callback may be empty, and calling an empty std::function throws. The false means the
// message waits for speech under way instead of cutting it off.
void PlayerNavigationController::say(const std::string& text) {
  if (player.speak) player.speak(text, false);
}

void PlayerNavigationController::command(const std::vector<MpvCommandArg>& args) {
  (void)player.safe_mpv_command(args);
}

// Without a playlist manager there is no list context, so a known YouTube playlist is then
// followed.
bool PlayerNavigationController::has_app_collection_context() const {
  if (player.playlist_manager == nullptr) return false;
  const std::string type = get_string(player.playlist_manager->get_current_list_context(), "type");
  return type == "playlist" || type == "channel";
}

// The answer depends on the stored entries alone, not on whether a core exists. Once
// handle_youtube_playlist_end() has emptied them it is false, and Next, Previous and the end of a
// track go by the application's list.
bool PlayerNavigationController::follows_youtube_playlist() const {
  const Record entries = player.state.current_youtube_playlist_entries.get();
  return entries.is_array() && !entries.empty() && !has_app_collection_context();
}

// True means that a load was handed to the player, not that the track plays. Callers use the false
// to try their next source or to announce the end.
bool PlayerNavigationController::load_item(const std::optional<Record>& item) {
  if (!item || !item->is_object() || item->empty() || !is_set(*item, "id")) return false;
  const std::string video_id = to_text(item->at("id"));
  if (video_id.empty()) return false;
  LoadRequest request;
  // The title and channel are only hints, and a record without them still loads. The media mode is
  // the one in use now, so moving through a list does not change it.
  request.title_hint = optional_text(*item, "title");
  request.channel_hint = optional_text(*item, "channel");
  request.media_mode = player.state.current_media_mode.get();
  player.load_new_video_by_id(video_id, request);
  return true;
}

bool PlayerNavigationController::handle_youtube_playlist_end() {
  // The fallbacks decide the unreadable cases: without a count the playlist is treated as
  // finished, while a count without a position reads as -1, that is, with entries still to come.
  // With 5 entries, position 3 is below 4 and has a successor; position 4 is the last.
  const std::int64_t count = integer_property(player, "playlist-count").value_or(0);
  const std::int64_t position = integer_property(player, "playlist-pos").value_or(-1);
  if (count > 0 && position < count - 1) {
    // libmpv moves to the following entry by itself.
    if (player.player_settings().autoplay_next_in_playlist) return true;
    // The stop keeps libmpv from moving on to the next entry. Returning true also keeps the caller
    // from falling through to the application's list.
    say(_("player_end_video_no_autoplay"));
    command({std::string("stop")});
    return true;
  }
  say(_("player_end_playlist"));
  player.state.current_youtube_playlist_entries.set(Record::array());
  player.state.current_youtube_playlist_index = -1;
  if (player.state.current_repeat_mode.get() == REPEAT_ALL) {
    say(_("player_repeating_playlist"));
    // Index 0 is the playlist's first entry, since libmpv counts entries from 0.
    command({std::string("playlist-play-index"), std::int64_t{0}});
    return true;
  }
  if (!player.player_settings().autoplay_next_from_app_list) {
    say(_("player_playback_ended"));
    command({std::string("stop")});
    return true;
  }
  // Reached only with repeat "all" off and list autoplay on, so the autoplay test that follows in
  // play_next_on_eof() lets the advance go ahead.
  return false;  // the application's list follows the finished playlist
}

// The sources are tried in a fixed order: the core's playlist, the manager's next track, a further
// page of the list, a wrap to the list's start under repeat "all", and finally the end of
// playback. The first that succeeds returns, so one ended track starts at most one successor.
void PlayerNavigationController::play_next_on_eof() {
  PlayerRuntimeState& state = player.state;
  if (!player.is_window_available() || state.is_loading.load() ||
      state.current_repeat_mode.get() == REPEAT_ONE)
    return;  // with repeat "one" libmpv loops the file itself

  if (follows_youtube_playlist()) {
    try {
      // An exception here is logged and not passed on; the code below then treats the track as one
      // of the application's list.
      if (handle_youtube_playlist_end()) return;
    } catch (const std::exception& error) {
      debug_line(std::string("Error handling YouTube playlist EOF: ") + error.what());
    }
  }

  // Repeat "all" allows the advance by itself, even with list autoplay off.
  const bool repeat_all = state.current_repeat_mode.get() == REPEAT_ALL;
  if (!player.player_settings().autoplay_next_from_app_list && !repeat_all) {
    say(_("player_end_video_no_autoplay"));
    return;
  }

  services::PlaylistManager* manager = player.playlist_manager;
  // The manager is refreshed with the ended track's id, or an empty text when there is none,
  // before it is asked for the next track; that next track is to come from the refreshed list.
  if (manager != nullptr) {
    (void)manager->refresh_from_active_source(state.current_video_id.get().value_or(""));
    if (load_item(manager->get_next_track())) return;
  }
  // True means the answer is still on its way and continue_after_load() will finish the job. Going
  // on from here would wrap the list or stop playback while the page is being fetched.
  if (request_more_results_then_next(false)) return;

  // The wrap is tried only when no further page could be requested, so a list that can still grow
  // is not restarted early. It needs search results to return to and is left out in queue-only
  // mode.
  if (repeat_all && manager != nullptr &&
      manager->get_current_playback_mode() != config::PLAYBACK_MODE_QUEUE_ONLY &&
      !manager->current_search_results().empty()) {
    say(_("player_repeating_list"));
    // The index goes to -1, one before the first result, before the manager is asked again for its
    // next track.
    manager->set_current_search_index(-1);
    if (load_item(manager->get_next_track())) return;
  }
  end_of_list(false);
}

// Next ignores the autoplay and repeat settings, since the user asked for the move. While a track
// is loading it only says so, which keeps a second load from starting over the first.
void PlayerNavigationController::play_next_manual() {
  if (player.state.is_loading.load()) {
    say(_("player_loading"));
    return;
  }
  // The playlist commands need a core; without one the key falls back to the application's list.
  if (follows_youtube_playlist() && player.state.core()) {
    // At the playlist's last entry libmpv has nothing to move to: say so, or the key would
    // seem dead.
    const std::int64_t count = integer_property(player, "playlist-count").value_or(0);
    const std::int64_t position = integer_property(player, "playlist-pos").value_or(-1);
    // With 3 entries, position 2 is the last and gives the message. When the count cannot be read
    // it is 0, the test fails and the command is sent anyway.
    if (count > 0 && position >= count - 1) {
      say(_("player_no_next"));
      return;
    }
    command({std::string("playlist-next")});
    return;
  }
  if (player.playlist_manager != nullptr && load_item(player.playlist_manager->get_next_track())) return;
  if (request_more_results_then_next(true)) return;
  say(_("player_no_next"));
}

// The application's list is searched backwards from the current video's id. No further page is
// requested in this direction.
void PlayerNavigationController::play_previous_manual() {
  if (player.state.is_loading.load()) {
    say(_("player_loading"));
    return;
  }
  if (follows_youtube_playlist() && player.state.core()) {
    command({std::string("playlist-prev")});
    return;
  }
  std::optional<Record> previous;
  if (player.playlist_manager != nullptr) {
    previous = player.playlist_manager->get_previous_track(player.state.current_video_id.get().value_or(""));
  }
  // No manager, no earlier track and a record without an id all arrive here as a false from
  // load_item() and share one message.
  if (!load_item(previous)) say(_("player_no_previous"));
}

bool PlayerNavigationController::request_more_results_then_next(bool manual) {
  if (player.main_app_frame == nullptr || !player.list_source) return false;
  // A weak pointer, so that a request still waiting for its page does not keep a closed player
  // alive.
  std::weak_ptr<PlayerCore> weak = player.self_ref;
  // The main window calls this later, on the GUI thread; the player may be gone by then.
  auto continuation = [weak, manual](bool loaded_any) {
    auto live = weak.lock();
    if (!live || !live->is_window_available()) return;
    // The controller is looked up again when the page arrives; a captured `this` could be dangling
    // by then.
    if (auto* navigation =
            live->controllers.get_as<PlayerNavigationController>(ControllerSlot::NavigationController)) {
      navigation->continue_after_load(manual, loaded_any);
    }
  };
  return player.list_source->request_more_for_player(std::move(continuation));
}

// A failed load does not ask for yet another page, so each ended track or key press sends at most
// one request and cannot loop on pages that bring nothing playable.
void PlayerNavigationController::continue_after_load(bool manual, bool loaded_any) {
  if (loaded_any && player.playlist_manager != nullptr &&
      load_item(player.playlist_manager->get_next_track()))
    return;
  end_of_list(manual);
}

// After a Next by hand the current track simply plays on. After an automatic advance there is
// nothing left to play, so the core is stopped too.
void PlayerNavigationController::end_of_list(bool manual) {
  if (manual) {
    say(_("player_no_next"));
    return;
  }
  say(_("player_playback_ended_no_more"));
  command({std::string("stop")});
}

void PlayerNavigationController::toggle_repeat_mode() {
  PlayerSettings& settings = player.player_settings();
  const std::string old_mode = player.state.current_repeat_mode.get();
  std::string new_mode;
  if (old_mode == REPEAT_OFF) {
    new_mode = REPEAT_ONE;
    player.state.current_repeat_mode.set(new_mode);
    // Repeating one track and moving on to the next exclude each other, so autoplay is switched
    // off here, and a single message tells of both changes. Later steps of the cycle do not switch
    // it back on.
    if (settings.autoplay_next_from_app_list) {
      settings.autoplay_next_from_app_list = false;
      say(_("repeat_one_autoplay_off"));
    } else {
      say(_("repeat_one"));
    }
  } else if (old_mode == REPEAT_ONE) {
    new_mode = REPEAT_ALL;
    player.state.current_repeat_mode.set(new_mode);
    say(_("repeat_all"));
  } else {
    // Any mode other than "off" and "one" lands here, so an unknown stored text returns to "off".
    new_mode = REPEAT_OFF;
    player.state.current_repeat_mode.set(new_mode);
    say(_("repeat_off"));
  }
  // The state must hold the new mode before these two calls, because the save reads the mode from
  // it.
  player.apply_repeat_mode_to_mpv();
  player.save_player_settings_to_main_app();
  if (debug_player_enabled()) debug_line("Repeat mode changed: " + old_mode + " -> " + new_mode);
}

void PlayerNavigationController::toggle_autoplay() {
  PlayerSettings& settings = player.player_settings();
  const bool old_value = settings.autoplay_next_from_app_list;
  settings.autoplay_next_from_app_list = !old_value;
  if (settings.autoplay_next_from_app_list) {
    const std::string old_mode = player.state.current_repeat_mode.get();
    // Only a repeat that was on is cleared and announced. Switching autoplay off leaves the repeat
    // mode alone.
    if (old_mode != REPEAT_OFF) {
      player.state.current_repeat_mode.set(std::string(REPEAT_OFF));
      player.apply_repeat_mode_to_mpv();
      say(_("autoplay_on_repeat_off"));
      if (debug_player_enabled())
        debug_line("Disabled repeat mode (" + old_mode + ") due to autoplay activation");
    } else {
      say(_("autoplay_on"));
    }
  } else {
    say(_("autoplay_off"));
  }
  // Comes last so that the save carries both the new autoplay value and a repeat mode that may
  // just have been cleared.
  player.save_player_settings_to_main_app();
  if (debug_player_enabled()) {
    debug_line(std::string("Autoplay changed: ") + (old_value ? "True" : "False") + " -> " +
               (settings.autoplay_next_from_app_list ? "True" : "False"));
  }
}

}  // namespace vt::player
