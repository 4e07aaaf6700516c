// SPDX-License-Identifier: MIT
#include "player_components/audio_device_controller.h"

#include <wx/frame.h>

#include "base/errors.h"
#include "core/config.h"
#include "core/translations.h"
#include "player_components/audio_device_chooser.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "player_components/player_port.h"
#include "utils/audio_manager.h"
#include "utils/error_logger.h"
#include "utils/unicode_text.h"

namespace vt::player {

namespace {

// The slot is built on first use, so it is ready whichever other static objects run their
// constructors first.
AudioDeviceChooser& device_chooser_slot() {
  static AudioDeviceChooser chooser;
  return chooser;
}

// Copies the entries, so the result stays valid when the shared list is replaced. Anything but an
// array gives an empty vector, and callers need only test for that.
std::vector<Record> device_records(const Record& list) {
  std::vector<Record> devices;
  if (!list.is_array()) return devices;
  for (const Record& device : list) devices.push_back(device);
  return devices;
}

// A record that is no object, or whose name is missing or not a string, gives empty text; reading
// it directly as a string would throw.
std::string name_of(const Record& device) {
  if (!device.is_object()) return {};
  const auto it = device.find("name");
  return it != device.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The comparison is exact. An empty name would match a record without a name, so the
// missing-device check and apply_saved rule out empty names before they ask.
bool is_listed(const std::vector<Record>& devices, const std::string& name) {
  for (const Record& device : devices) {
    if (name_of(device) == name) return true;
  }
  return false;
}

/// Whether the core offers the "audio-device" property at all.
bool has_device_property(MpvCore& core) {
  try {
    (void)core.get_property("audio-device");
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

AudioDeviceChooser set_audio_device_chooser(AudioDeviceChooser chooser) {
  // A moved-from std::function has an unspecified content, so the slot is assigned again straight
  // after the move.
  AudioDeviceChooser previous = std::move(device_chooser_slot());
  device_chooser_slot() = std::move(chooser);
  return previous;
}

const AudioDeviceChooser& audio_device_chooser() { return device_chooser_slot(); }

void AudioDeviceController::say(const std::string& text) const {
  if (player.speak) player.speak(text, false);
}

// Empty text stands for three cases: no core, a property that could not be read, and a value that
// is not a string. Callers must not take it for the name of a device.
std::string AudioDeviceController::current_device() const {
  const auto core = player.state.core();
  if (!core) return {};
  try {
    const MpvValue value = core->get_property("audio-device");
    return value.is_string() ? value.get<std::string>() : std::string();
  } catch (...) {
    return {};
  }
}

void AudioDeviceController::load_initial_list() {
  const auto core = player.state.core();
  if (!core) return;
  Record list = Record::array();
  try {
    for (Record& device :
         audio::selectable_devices(core->get_property("audio-device-list"), config::MPV_AUDIO_OUTPUT_CHAIN))
      list.push_back(std::move(device));
  } catch (...) {
    // A failure part-way through drops what was gathered, so the state gets a whole list or an
    // empty one. This path leaves the generation alone and posts no missing-device check.
    list = Record::array();
  }
  if (debug_player_enabled() && !list.empty()) debug_line("Initial audio devices: " + list.dump());
  player.state.audio_device_list.set(std::move(list));
}

void AudioDeviceController::update_list(const MpvValue& devices) {
  Record list = Record::array();
  for (Record& device : audio::selectable_devices(devices, config::MPV_AUDIO_OUTPUT_CHAIN))
    list.push_back(std::move(device));
  // Counted before the move below, after which the list's content can no longer be relied on for
  // the debug line.
  const std::size_t count = list.size();
  player.state.audio_device_list.set(std::move(list));
  // The list is stored before the generation goes up, so a check that finds its generation current
  // reads this list or a newer one. When two changes come quickly, say generations 5 and 6, the
  // check posted for 5 ends at its first test and only 6 is acted on.
  const std::uint64_t generation = ++device_list_generation_;
  const std::string selected = current_device();
  // The saved device lives in the main window's preferences, which only the GUI thread touches:
  // the rest of the check runs there.
  PlayerCore::post_if_available(player.self_ref, [this, generation, selected](PlayerCore&) {
    check_missing_device(generation, selected);
  });
  if (debug_player_enabled()) debug_line("Audio devices updated: " + std::to_string(count) + " devices");
}

void AudioDeviceController::check_missing_device(std::uint64_t generation, const std::string& selected) {
  if (generation != device_list_generation_.load()) return;
  const std::vector<Record> devices = device_records(player.state.audio_device_list.get());
  std::string saved;
  if (player.main_app_frame != nullptr)
    saved = player.main_app_frame->player_settings_values().audio_device.value_or("");
  const std::string automatic(audio::AUTOMATIC_DEVICE);
  std::string missing;
  // An unreadable device (empty text) takes neither branch. The second branch covers a core
  // already on the automatic device while the preference names an absent one: with selected
  // "auto", saved "usb" and no "usb" in the list, the missing device is "usb".
  if (!selected.empty() && selected != automatic && !is_listed(devices, selected)) {
    missing = selected;
  } else if (selected == automatic && !saved.empty() && saved != automatic && !is_listed(devices, saved)) {
    missing = saved;
  }
  if (missing.empty()) return;
  {
    // The lock covers only the compare and the store. It has to be released before the fallback
    // runs, because fallback_to_automatic takes the same non-recursive mutex.
    std::lock_guard lock(pending_mutex_);
    const auto pair = std::make_pair(generation, missing);
    if (device_fallback_pending_ == pair) return;
    device_fallback_pending_ = pair;
  }
  (void)fallback_to_automatic(generation, missing);
}

bool AudioDeviceController::fallback_to_automatic(std::uint64_t generation,
                                                  const std::string& missing_device) {
  {
    // Only this call's own marker is cleared; one left by a newer generation or for another device
    // stays.
    std::lock_guard lock(pending_mutex_);
    if (device_fallback_pending_ == std::make_pair(generation, missing_device))
      device_fallback_pending_.reset();
  }
  const auto core = player.state.core();
  // The state is tested again here because this method is public and can be called with a
  // generation that has since been replaced, or while the player is closing.
  if (generation != device_list_generation_.load() || !core || player.state.is_closing.load() ||
      !player.is_window_available())
    return false;
  if (is_listed(device_records(player.state.audio_device_list.get()), missing_device)) return false;
  const std::string automatic(audio::AUTOMATIC_DEVICE);
  auto* backend_slot = player.controllers.get_as<BackendSlot>(ControllerSlot::BackendController);
  // Turns a missing backend or a thrown standard exception into false, so the caller can go on to
  // its next way of recovering.
  const auto rebuild = [&](const char* failure_text) {
    try {
      return backend_slot != nullptr && backend_slot->backend().recover_current_media_async();
    } catch (const std::exception&) {
      ErrorLogger::exception(failure_text);
      return false;
    }
  };
  bool persisted = false;
  try {
    const std::string now = current_device();
    // If the core is on some third device by now, that choice stands and nothing is saved. A
    // device that cannot be read ends here too.
    if (now != missing_device && now != automatic) return false;
    // Ends the armed check and starts a new health generation, so the new output has every
    // recovery stage available again.
    reset_health();
    // Saved before the rebuild, so that apply_saved, when run on a new core, reads the automatic
    // device and not the one that vanished.
    persist_automatic_device();
    persisted = true;
    // With a source loaded, a rebuild is tried first. Without one, or when the rebuild does not
    // start, the running core is switched in place and its audio reloaded.
    if (!player.state.current_source_url.get().empty() &&
        rebuild("Could not rebuild playback after audio device removal")) {
      say(_("player_audio_device_disconnected"));
      return true;
    }
    core->set_option("audio-device", automatic);
    (void)player.safe_mpv_command_async({std::string("audio-reload")});
    say(_("player_audio_device_disconnected"));
    if (player.state.is_loading.load()) {
      (void)begin_readiness_check();
    } else if (player.state.playback_fully_started.load()) {
      audit_playback();
    }
    return true;
  } catch (const std::exception&) {
    ErrorLogger::exception(
        "Could not return MPV to the automatic audio device after the selected endpoint disappeared: '" +
        missing_device + "'");
    // The flag tells whether the failure came before the preference was stored; if so it is stored
    // now, so the absent device does not remain the saved one.
    if (!persisted) {
      try {
        persist_automatic_device();
      } catch (const std::exception&) {
        ErrorLogger::exception("Could not save automatic audio output after device removal");
      }
    }
    const bool started = rebuild("Could not recover playback after audio device removal");
    if (started) say(_("player_audio_device_disconnected"));
    return started;
  }
}

void AudioDeviceController::persist_automatic_device() {
  if (player.main_app_frame == nullptr) return;
  player.main_app_frame->player_settings_values().audio_device = std::string(audio::AUTOMATIC_DEVICE);
  player.main_app_frame->save_player_settings();
}

std::optional<std::vector<Record>> AudioDeviceController::devices_to_offer() const {
  const auto core = player.state.core();
  if (!core || !has_device_property(*core)) {
    say(_("player_audio_unavailable"));
    return std::nullopt;
  }
  std::vector<Record> devices = device_records(player.state.audio_device_list.get());
  if (devices.empty()) {
    say(_("player_no_audio_devices"));
    return std::nullopt;
  }
  return devices;
}

void AudioDeviceController::cycle() {
  const auto offered = devices_to_offer();
  if (!offered) return;
  const std::vector<Record>& devices = *offered;
  try {
    const auto core = player.state.core();
    if (!core) throw Error(ErrorKind::State, "the core went away");
    const MpvValue value = core->get_property("audio-device");
    const std::string current = value.is_string() ? value.get<std::string>() : std::string();
    // A current device that is not in the list leaves this at 0, so cycling begins with the first
    // entry.
    std::size_t next = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (name_of(devices[i]) == current) {
        // Wraps at the end: with three devices, index 2 gives (2 + 1) % 3 = 0. The list is never
        // empty here, because devices_to_offer refuses an empty one, so the modulo is valid.
        next = (i + 1) % devices.size();
        break;
      }
    }
    (void)select(devices[next]);
  } catch (const std::exception& error) {
    say(_("error_audio_device"));
    if (debug_player_enabled()) debug_line(std::string("Audio device cycle error: ") + error.what());
  }
}

void AudioDeviceController::show_dialog() {
  const auto offered = devices_to_offer();
  if (!offered) return;
  const std::vector<Record>& devices = *offered;
  const AudioDeviceChooser& chooser = audio_device_chooser();
  if (!chooser) return;
  wxWindow* parent = player.window_port ? player.window_port->frame() : nullptr;
  const std::optional<std::string> chosen = chooser(parent, devices, current_device());
  if (!chosen || chosen->empty()) return;
  // A list change may have replaced the list while the dialog was open.
  for (const Record& device : device_records(player.state.audio_device_list.get())) {
    // Matching by name against the current list means a device that went away during the dialog is
    // simply not found, and the output stays as it is.
    if (name_of(device) == *chosen) {
      (void)select(device);
      return;
    }
  }
}

bool AudioDeviceController::select(const Record& device) {
  const auto core = player.state.core();
  const std::string name = unicode::trim_utf8(name_of(device));
  if (!device.is_object() || !core || name.empty()) {
    say(_("player_audio_error"));
    return false;
  }
  bool paused_for_switch = false;
  try {
    const std::string spoken = _("player_audio_device", {{"device", audio::display_name(device)}});
    // Read here, not through current_device(): a device that cannot be read fails the switch
    // rather than counting as another device.
    const MpvValue in_use = core->get_property("audio-device");
    // The device is already in use: it is spoken again, without a pause, a seek or a save.
    if (in_use.is_string() && in_use.get<std::string>() == name) {
      say(spoken);
      return true;
    }
    const bool was_paused = player.state.paused.load();
    std::optional<double> position;
    try {
      const MpvValue pos = core->get_property("time-pos");
      // Stays unset when the core has no numeric position, for example with nothing loaded, and
      // the seek below is then left out.
      if (pos.is_number()) position = pos.get<double>();
    } catch (...) {
    }
    // Playback is held during the switch so that it does not run on past the saved position. The
    // flag records that the pause was made here; a pause of the user's own is never lifted.
    if (!was_paused) {
      core->set_option("pause", true);
      paused_for_switch = true;
    }
    core->set_option("audio-device", name);
    if (position) (void)player.safe_mpv_command({std::string("seek"), *position, std::string("absolute")});
    if (paused_for_switch) {
      core->set_option("pause", false);
      // Cleared only after the unpause succeeded: if that call throws, the handler tries it once
      // more, while a later failure in saving or speaking leaves the pause state alone.
      paused_for_switch = false;
    }
    // Reached only when the core accepted the device, so a refused one does not get as far as the
    // settings.
    player.save_player_settings_to_main_app();
    say(spoken);
    return true;
  } catch (const std::exception& error) {
    // What was playing before the switch plays on, on whichever device the core kept.
    if (paused_for_switch) {
      try {
        core->set_option("pause", false);
      } catch (const std::exception&) {
        ErrorLogger::exception("Could not resume playback after a failed audio device switch");
      }
    }
    say(_("error_audio_device"));
    if (debug_player_enabled()) debug_line(std::string("Audio device selection error: ") + error.what());
    return false;
  }
}

void AudioDeviceController::apply_saved() {
  const auto core = player.state.core();
  if (!core) return;
  try {
    std::string saved(audio::AUTOMATIC_DEVICE);
    if (player.main_app_frame != nullptr) {
      if (const auto& value = player.main_app_frame->player_settings_values().audio_device) saved = *value;
    }
    std::string device(audio::AUTOMATIC_DEVICE);
    bool fallback = false;
    if (!saved.empty() && saved != audio::AUTOMATIC_DEVICE) {
      std::vector<Record> available;
      try {
        // Asks the core itself, since the list in the player state may come from an earlier core.
        // If the read fails, the list stays empty and a saved device counts as unavailable.
        available = audio::selectable_devices(core->get_property("audio-device-list"),
                                              config::MPV_AUDIO_OUTPUT_CHAIN);
      } catch (...) {
      }
      if (is_listed(available, saved)) {
        device = saved;
      } else {
        // Only the device applied to this core changes; the saved preference is left as it is, so
        // a later call can pick the device up once it is listed.
        fallback = true;
        // A failure to speak must not keep the device from being set below.
        try {
          if (player.speak) player.speak(_("player_audio_device_unavailable"), true);
        } catch (...) {
        }
      }
    }
    // A core already on the wanted device is not told again. One whose device cannot be read
    // compares as different and is set.
    if (current_device() != device) {
      try {
        core->set_option("audio-device", device);
      } catch (...) {
        // A refused device leaves the core on the one it has.
      }
    }
    if (debug_player_enabled())
      debug_line("Audio device: saved='" + saved + "', applied='" + device +
                 "', fallback=" + (fallback ? "True" : "False"));
  } catch (const std::exception& error) {
    if (debug_player_enabled()) debug_line(std::string("Error applying saved audio device: ") + error.what());
  }
}

void AudioDeviceController::shutdown() {
  // Checks already posted or armed carry the old numbers, so they end at their generation test
  // instead of acting on a player that is shutting down.
  ++device_list_generation_;
  ++health_generation_;
  stop_health_timer();
  std::lock_guard lock(pending_mutex_);
  device_fallback_pending_.reset();
}

}  // namespace vt::player
