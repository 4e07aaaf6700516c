// SPDX-License-Identifier: MIT
#include "player_components/playback_controls.h"

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "core/config.h"
#include "core/translations.h"
#include "player_components/go_to_time_dialog.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "utils/gui/modal.h"

namespace vt::player {

namespace {

using S = ControllerSlot;

// Limits for change_speed(), which clamps to them instead of refusing a step that goes too far.
constexpr double MIN_SPEED = 0.25;
constexpr double MAX_SPEED = 4.0;

/// A property as the controls see it: whether the core has it at all, and its value (null
/// while the core cannot supply it).
struct PropertyRead {
  // The default, false, also serves as the answer when there is no core, so change_volume() and
  // change_speed() need only one test.
  bool exists = false;
  MpvValue value;
};

// Only "property not found" counts as missing. Any other error gives an existing property with a
// null value, which callers replace by a fallback instead of reporting the control as unavailable.
PropertyRead read_control(MpvCore& core, const std::string& name) {
  try {
    return {true, core.get_property(name)};
  } catch (const MpvError& error) {
    return {error.code() != MPV_PROPERTY_NOT_FOUND, MpvValue()};
  }
}

// Null and other kinds that are no number give none, so each caller can choose its own substitute.
std::optional<double> control_number(const MpvValue& value) {
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

std::optional<bool> flag_of(const MpvValue& value) {
  if (value.is_boolean()) return value.get<bool>();
  return std::nullopt;
}

// Shared by the replay after the end and by restart(); "absolute" makes the 0 a place in the
// track, not an offset from the current one.
const std::vector<MpvCommandArg> SEEK_TO_START = {std::string("seek"), std::int64_t{0},
                                                  std::string("absolute")};

}  // namespace

void PlaybackControls::say(const std::string& text) {
  if (player.speak) player.speak(text, false);
}

// Does one of two things: after the end of the track it replays from the start, otherwise it flips
// the pause state.
void PlaybackControls::toggle_play_pause() {
  auto core = player.state.core();
  if (!core) return;
  PlayerRuntimeState& state = player.state;
  try {
    if (state.eof_reached_flag.load()) {
      // While this flag is set each press means a replay, so it is cleared here to let the next
      // press pause. The other marks belong to the finished run and are dropped before the seek
      // starts a new one.
      state.eof_reached_flag = false;
      state.eof_handled_for_current_track = false;
      state.unplayable_current_track = false;
      state.unplayable_announced = false;
      player.safe_mpv_command(SEEK_TO_START);
      // The core may still be paused at the end of the track; without this write the replay would
      // stand still at 0.
      core->set_option("pause", false);
      state.paused = false;
      say(_("player_replaying"));
      return;
    }
    const PropertyRead pause = read_control(*core, "pause");
    // The remembered state is used only when the core lacks the property. If the property exists
    // but cannot be read, the track counts as playing and the press pauses it.
    const std::optional<bool> paused = pause.exists ? flag_of(pause.value) : state.paused.load();
    const bool target = !paused.value_or(false);
    // The core is written first. If it refuses, the exception skips the lines below, so the
    // remembered state and the speech do not claim a change that did not happen.
    core->set_option("pause", target);
    state.paused = target;
    // The audio output is tried again only on resuming, when sound is needed.
    if (!target) player.controller<AudioDeviceApi>(S::AudioDeviceController).retry_output();
    say(_(target ? "player_paused" : "player_resumed"));
  } catch (const std::exception& error) {
    debug_line(std::string("Error toggling pause: ") + error.what());
  }
}

void PlaybackControls::toggle_mute() {
  auto core = player.state.core();
  if (!core) return;
  try {
    const PropertyRead mute = read_control(*core, "mute");
    // Works as for pause: the remembered flag stands in for a missing property, and an unreadable
    // one counts as not muted, so the press mutes.
    const std::optional<bool> muted = mute.exists ? flag_of(mute.value) : player.state.muted.load();
    const bool target = !muted.value_or(false);
    core->set_option("mute", target);
    player.state.muted = target;
    say(_(target ? "muted" : "unmuted"));
  } catch (const std::exception& error) {
    debug_line(std::string("Error toggling mute: ") + error.what());
  }
}

void PlaybackControls::change_volume(int amount) {
  auto core = player.state.core();
  // Having no core and having no volume property give the same result and the same message.
  const PropertyRead volume = core ? read_control(*core, "volume") : PropertyRead{};
  if (!volume.exists) {
    say(_("player_audio_unavailable"));
    return;
  }
  try {
    // The step starts from the core's volume, which may have a fraction; the remembered whole
    // number is used only when the core's cannot be read.
    const double current = control_number(volume.value).value_or(player.state.volume.load());
    // A step past a limit stops at it: at a maximum of 200, 195 plus 10 gives 200, and 3 minus 5
    // gives 0.
    const double changed =
        std::max(std::min(current + amount, static_cast<double>(config::MAX_PLAYER_VOLUME)), 0.0);
    // A refused write stops here: nothing is saved or announced.
    core->set_option("volume", changed);
    // The state keeps whole numbers, so 72.6 is remembered as 72. It is set before the save, which
    // takes the volume from the state.
    player.state.volume = static_cast<int>(std::trunc(changed));
    player.save_player_settings_to_main_app();
    // The posted call may run after the player has gone, so it holds a weak pointer and looks the
    // controller up again.
    std::weak_ptr<PlayerCore> self = player.self_ref;
    auto announce = [self] {
      if (auto live = self.lock()) {
        if (auto* controls = live->controllers.get_as<PlaybackControls>(S::PlaybackControls))
          controls->announce_volume();
      }
    };
    if (player.dispatcher) {
      player.dispatcher->post(std::move(announce));
    } else {
      // Without a dispatcher nothing can be posted, so the volume is spoken at once.
      announce_volume();
    }
  } catch (const std::exception& error) {
    debug_line(std::string("Error changing volume: ") + error.what());
  }
}

// Speaks what the core holds at this moment, not the amount a key press worked out, so after two
// quick presses both announcements can give the final volume. The state is brought into line with
// the core as well.
void PlaybackControls::announce_volume() {
  try {
    auto core = player.state.core();
    if (!core) return;
    const std::optional<double> volume = control_number(read_control(*core, "volume").value);
    if (!volume) return;
    const int whole = static_cast<int>(std::trunc(*volume));
    player.state.volume = whole;
    say(_("volume_set", {{"volume", whole}}));
  } catch (const std::exception& error) {
    debug_line(std::string("Error announcing volume: ") + error.what());
  }
}

void PlaybackControls::change_speed(double delta) {
  auto core = player.state.core();
  const PropertyRead speed = core ? read_control(*core, "speed") : PropertyRead{};
  if (!speed.exists) {
    say(_("player_audio_unavailable"));
    return;
  }
  try {
    // 1.0 is normal speed, the starting point when the current speed cannot be read.
    const double current = control_number(speed.value).value_or(1.0);
    // From 3.9 a step of 0.25 gives 4.0, not 4.15; from 0.3 a step of -0.25 gives 0.25, not 0.05.
    const double changed = std::max(std::min(current + delta, MAX_SPEED), MIN_SPEED);
    core->set_option("speed", changed);
    // Must precede the save below, which reads the speed from the state.
    player.state.speed = changed;
    // The answer first: the save hands the preferences on and applies them to the window.
    say(_("speed_set", {{"speed", decimal_text(changed, 2)}}));
    player.save_player_settings_to_main_app();
  } catch (const std::exception& error) {
    debug_line(std::string("Error changing speed: ") + error.what());
  }
}

void PlaybackControls::reset_speed() {
  auto core = player.state.core();
  // Only the property's existence matters here; its present value is about to be overwritten.
  if (!core || !read_control(*core, "speed").exists) {
    say(_("player_audio_unavailable"));
    return;
  }
  try {
    core->set_option("speed", 1.0);
    player.state.speed = 1.0;
    say(_("speed_set", {{"speed", decimal_text(1.0, 2)}}));
  } catch (const std::exception& error) {
    debug_line(std::string("Error resetting speed: ") + error.what());
  }
}

// The offset is signed, and a negative one goes back. Nothing is said on success, and a call
// during loading or without a core is dropped silently.
void PlaybackControls::seek_relative(double offset_seconds) {
  auto core = player.state.core();
  if (player.state.is_loading.load() || !core) return;
  try {
    const std::optional<double> duration = control_number(read_control(*core, "duration").value);
    // A track with an unknown or zero length is treated as one that cannot be sought in.
    if (!duration || *duration == 0) {
      say(_("player_not_available"));
      return;
    }
    player.safe_mpv_command({std::string("seek"), offset_seconds, std::string("relative")});
  } catch (const std::exception& error) {
    debug_line(std::string("Error seeking: ") + error.what());
  }
}

void PlaybackControls::jump_to_percentage(int percentage) {
  auto core = player.state.core();
  if (player.state.is_loading.load() || !core) return;
  try {
    // The duration only shows whether seeking makes sense; libmpv turns the percentage into a time
    // itself.
    const std::optional<double> duration = control_number(read_control(*core, "duration").value);
    if (!duration || *duration == 0) {
      say(_("player_not_available"));
      return;
    }
    player.safe_mpv_command(
        {std::string("seek"), static_cast<std::int64_t>(percentage), std::string("absolute-percent")});
    // Reuses the position message with percentages in place of times: a jump to 50 reads as "50%"
    // of "100%".
    say(_("player_position", {{"position", std::to_string(percentage) + "%"}, {"duration", "100%"}}));
  } catch (const std::exception& error) {
    debug_line(std::string("Error jumping to percentage: ") + error.what());
  }
}

// Only seeks: the pause state is left alone, so a paused track goes back to its start and stays
// paused.
void PlaybackControls::restart() {
  if (player.state.is_loading.load() || !player.state.core()) return;
  try {
    player.safe_mpv_command(SEEK_TO_START);
    say(_("player_restarting"));
  } catch (const std::exception& error) {
    debug_line(std::string("Error restarting: ") + error.what());
  }
}

void PlaybackControls::show_go_to_time_dialog() {
  auto core = player.state.core();
  if (player.state.is_loading.load() || !core) {
    say(_("player_loading"));
    return;
  }
  try {
    const double duration = control_number(read_control(*core, "duration").value).value_or(0.0);
    // Written as a negated comparison so that NaN is refused along with 0 and negative lengths.
    if (!(duration > 0)) {
      say(_("player_not_available"));
      return;
    }
    // The position only fills the field in advance, cut to whole seconds: 65.8 appears as "1:05".
    const double position = control_number(read_control(*core, "time-pos").value).value_or(0.0);
    wxWindow* parent = player.window_port ? player.window_port->frame() : nullptr;
    // Destroyed however this scope ends.
    std::unique_ptr<GoToTimeDialog, void (*)(GoToTimeDialog*)> dialog(
        new GoToTimeDialog(parent, format_seconds(std::trunc(position))),
        [](GoToTimeDialog* shown) { shown->Destroy(); });
    dialog->CentreOnParent();
    // The focus call runs later, from the event loop, when the dialog may already be gone; the
    // weak reference is null by then.
    wxWeakRef<wxTextCtrl> field(dialog->time_field);
    dialog->CallAfter([field] {
      if (field) field->SetFocus();
    });
    // Cancelling ends here without a message, and the unique_ptr still destroys the dialog.
    if (show_modal(*dialog) != wxID_OK) return;
    const std::optional<long long> target = parse_time_string(dialog->time_text());
    // The end itself is allowed: in a track of 90.0 seconds "1:30" is accepted, and in one of 89.5
    // it is refused. The parser accepts signs, so a negative total has to be caught here.
    if (!target || *target < 0 || static_cast<double>(*target) > duration) {
      say(_("player_invalid_time"));
      return;
    }
    player.safe_mpv_command(
        {std::string("seek"), static_cast<std::int64_t>(*target), std::string("absolute")});
    say(_("player_jumped_to", {{"time", format_seconds(static_cast<double>(*target))}}));
  } catch (const std::exception& error) {
    // Alone among these controls, this one also speaks a caught failure; the others only log it.
    say(_("error_goto_time"));
    debug_line(std::string("Go to time error: ") + error.what());
  }
}

}  // namespace vt::player
