// SPDX-License-Identifier: MIT
// The audio device controller's watch over audible output: a starting track is confirmed only
// when its position advances with an audio output open, established playback is audited, and
// silent output is repaired along a ladder of three stages, each tried once per track, before the
// track is given up. Everything here runs on the GUI thread except `handle_mpv_log`, which only
// reads the generation and posts.
#include <cmath>
#include <sstream>

#include "core/translations.h"
#include "player_components/audio_device_controller.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/player_core.h"
#include "player_components/player_port.h"
#include "utils/error_logger.h"
#include "utils/unicode_text.h"

namespace vt::player {

namespace {

/// libmpv's answer for `name`, or null when it has none (or no core).
MpvValue read_property(const std::shared_ptr<MpvCore>& core, const char* name) {
  // A missing core and a failed read both become null, so the checks below can read properties
  // without a handler of their own.
  if (!core) return MpvValue();
  try {
    return core->get_property(name);
  } catch (...) {
    return MpvValue();
  }
}

/// "aid" that selects no audio track: empty, false, 0 or "no".
bool no_audio_track(const MpvValue& aid) {
  if (aid.is_null()) return true;
  if (aid.is_boolean()) return !aid.get<bool>();
  if (aid.is_number()) return aid.get<double>() == 0;
  if (aid.is_string()) {
    const std::string text = aid.get<std::string>();
    return text.empty() || text == "no";
  }
  // A value of another type, such as an array or object, is not taken as "no track".
  return false;
}

// An entry without a "selected" field counts as expected; where the field is there it must be the
// boolean true. So an audio entry with "selected" false is passed over, as is a video entry.
bool is_expected_audio(const MpvValue& entry) {
  if (!entry.is_object()) return false;
  const auto type = entry.find("type");
  if (type == entry.end() || !type->is_string() || type->get<std::string>() != "audio") return false;
  const auto selected = entry.find("selected");
  return selected == entry.end() || (selected->is_boolean() && selected->get<bool>());
}

// Strict on purpose of type: a number 1 or the text "yes" is not true here, and neither is null
// from a failed read.
bool truthy(const MpvValue& value) { return value.is_boolean() && value.get<bool>(); }

// Strings come out without the quotes that dump would add; other values use their JSON form, so
// the number 2 becomes "2", and null becomes empty text.
std::string value_text(const MpvValue& value) {
  if (value.is_null()) return {};
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

// Without a clock the time is constantly 0, so no stage ever outlasts its grace period and silence
// alone starts no recovery.
double AudioDeviceController::now_seconds() const {
  return player.clock ? std::chrono::duration<double>(player.clock->now()).count() : 0.0;
}

bool AudioDeviceController::health_is_current(std::uint64_t generation) const {
  // reset_health and shutdown raise the generation, which makes checks armed or posted before them
  // stale.
  return generation == health_generation_.load() && player.state.core() && !player.state.is_closing.load() &&
         player.is_window_available();
}

void AudioDeviceController::schedule_health_check(int delay_ms) {
  // At most one check is armed at a time. The generation is stored with it, so a reset before the
  // timer fires can be told apart.
  stop_health_timer();
  pending_check_ = health_generation_.load();
  if (PlayerTimer* timer = player.window_port ? player.window_port->health_timer() : nullptr)
    timer->start(delay_ms, true);
}

void AudioDeviceController::stop_health_timer() {
  const bool had = pending_check_.has_value();
  // Cleared before the timer is touched: even if stopping it fails, a late timer event finds no
  // pending check and does nothing.
  pending_check_.reset();
  if (!had) return;
  try {
    if (PlayerTimer* timer = player.window_port ? player.window_port->health_timer() : nullptr;
        timer != nullptr && timer->running())
      timer->stop();
  } catch (...) {
  }
}

void AudioDeviceController::on_health_timer() {
  if (!pending_check_) return;
  const std::uint64_t generation = *pending_check_;
  // Cleared before the check runs, because the check may arm the next one, which must not be wiped
  // afterwards.
  pending_check_.reset();
  verify_output(generation);
}

// Sets the zero point of the grace period and the baseline position; the first comparison against
// that baseline comes one check interval later.
void AudioDeviceController::start_stage() {
  stage_started_at_ = now_seconds();
  last_position_ = read_position();
  schedule_health_check(HEALTH_CHECK_MS);
}

void AudioDeviceController::reset_health() {
  stop_health_timer();
  // Besides clearing the flags, the reset makes recoveries posted from the log watch stale, so a
  // failure of the previous track cannot use up a stage of the next one.
  ++health_generation_;
  recovery_attempted_ = false;
  media_reload_attempted_ = false;
  core_reload_attempted_ = false;
  stage_started_at_.reset();
  last_position_.reset();
  player.state.audio_output_failed = false;
}

bool AudioDeviceController::begin_readiness_check() {
  // False means no check was armed, because no selected audio track is known (or there is no
  // core), not that the output failed.
  if (!audio_track_expected()) return false;
  // Repeated playback starts while loading keep the stage clock running.
  if (pending_check_ && player.state.is_loading.load()) return true;
  start_stage();
  return true;
}

void AudioDeviceController::audit_playback() {
  // Only established, unpaused playback is audited, and a check already armed is left to finish,
  // since a new stage would restart its grace period.
  if (!player.state.core() || player.state.is_loading.load() || !player.state.playback_fully_started.load() ||
      playback_is_paused() || pending_check_ || !audio_track_expected())
    return;
  start_stage();
}

void AudioDeviceController::on_pause_changed(bool paused) {
  if (paused) {
    // Stopping also forgets the pending check, so resuming starts a fresh stage with a new clock
    // and baseline. The recovery flags stay: a pause does not give back used stages.
    stop_health_timer();
  } else if (player.state.is_loading.load()) {
    (void)begin_readiness_check();
  } else if (player.state.playback_fully_started.load()) {
    audit_playback();
  }
}

bool AudioDeviceController::check_settles(std::uint64_t generation, double grace_seconds) {
  pending_check_.reset();
  if (!health_is_current(generation)) return true;
  // A position that stands still while paused or buffering says nothing about the output, so the
  // check is only put off.
  if (playback_is_paused()) {
    schedule_health_check(HEALTH_CHECK_MS);
    return true;
  }
  // A track without expected audio counts as ready too; otherwise a silent video would be sent
  // through recovery.
  if (!audio_track_expected() || sample_is_audible()) {
    mark_ready();
    return true;
  }
  // With a grace of 2.0 s and checks every 500 ms, the checks at about 0.5, 1.0 and 1.5 s arm
  // another; from 2.0 s on, the method returns false and the caller acts.
  if (stage_elapsed() < grace_seconds) {
    schedule_health_check(HEALTH_CHECK_MS);
    return true;
  }
  return false;
}

void AudioDeviceController::verify_output(std::uint64_t generation) {
  if (check_settles(generation, STARTUP_GRACE_SECONDS)) return;
  // The first silent result of a track reloads its audio; once that was tried, later ones move on
  // to the media restart and the core rebuild.
  if (recovery_attempted_) {
    verify_recovery(generation);
  } else {
    recover_output(generation);
  }
}

bool AudioDeviceController::sample_is_audible() {
  const std::optional<double> position = read_position();
  const std::optional<double> previous = last_position_;
  // Stored before the tests, so each sample is compared with the one just before it. After a seek
  // backwards one comparison fails, and the next works from the new position.
  last_position_ = position;
  if (!position || !previous) return false;
  // From 1.00 s to 1.02 s is too little to count, while 1.00 s to 1.50 s passes. The output must
  // be active as well, because the position can advance without sound.
  return *position > *previous + AUDIBLE_PROGRESS_SECONDS && output_is_active();
}

std::optional<double> AudioDeviceController::read_position() const {
  const MpvValue value = read_property(player.state.core(), "time-pos");
  if (!value.is_number()) return std::nullopt;
  const double position = value.get<double>();
  // NaN and infinity count as no position, so they cannot enter the comparisons.
  return std::isfinite(position) ? std::optional<double>(position) : std::nullopt;
}

double AudioDeviceController::stage_elapsed() const {
  if (!stage_started_at_) return 0.0;
  return std::max(0.0, now_seconds() - *stage_started_at_);
}

void AudioDeviceController::mark_ready() {
  stop_health_timer();
  player.state.audio_output_failed = false;
  // Confirms only a track still loading; an audit of established playback has nothing to confirm,
  // and during a core recovery the confirmation is held back.
  if (player.state.is_loading.load() && !player.state.mpv_recovery_in_progress.load()) {
    if (auto* property = player.controllers.get_as<PropertyApi>(ControllerSlot::PropertyController))
      property->confirm_playback_ready();
  }
}

bool AudioDeviceController::audio_track_expected() const {
  const MpvValue tracks = read_property(player.state.core(), "track-list");
  if (!tracks.is_array()) return false;
  for (const MpvValue& entry : tracks) {
    if (is_expected_audio(entry)) return true;
  }
  return false;
}

bool AudioDeviceController::playback_is_paused() const {
  const auto core = player.state.core();
  // Waiting for the cache counts as paused, so slow loading is not mistaken for a broken output.
  return truthy(read_property(core, "pause")) || truthy(read_property(core, "paused-for-cache"));
}

bool AudioDeviceController::output_is_active() const {
  const auto core = player.state.core();
  if (no_audio_track(read_property(core, "aid"))) return false;
  // All three conditions are needed: a selected track, an output driver other than mpv's "null",
  // which plays nothing, and non-empty output parameters, which are there only while an output is
  // open.
  const std::string ao = unicode::casefold(value_text(read_property(core, "current-ao")));
  if (ao.empty() || ao == "null") return false;
  const MpvValue params = read_property(core, "audio-out-params");
  return !params.is_null() && !params.empty();
}

// The recovery ladder.

void AudioDeviceController::recover_output(std::uint64_t generation) {
  if (!health_is_current(generation) || recovery_attempted_) return;
  // Set before any step, so a reload that fails is not tried again for this track.
  recovery_attempted_ = true;
  try {
    const auto core = player.state.core();
    if (!core) throw std::runtime_error("the core went away");
    const MpvValue aid = read_property(core, "aid");
    std::vector<MpvCommandArg> reload{std::string("audio-reload")};
    // With no track selected, the core is told to choose one and the reload carries no id. An aid
    // of 2 gives the command "audio-reload" with 2, which reloads that very track.
    if (no_audio_track(aid)) {
      core->set_option("aid", std::string("auto"));
    } else if (aid.is_number_integer()) {
      reload.emplace_back(aid.get<std::int64_t>());
    } else {
      reload.emplace_back(value_text(aid));
    }
    // Applied before the reload, so that the reloaded track opens on the preferred device, or on
    // the automatic one when that is gone.
    apply_saved();
    (void)player.safe_mpv_command_async(reload);
    // A new stage, so the recovery grace period counts from the reload and not from the start of
    // the track.
    start_stage();
    ErrorLogger::warning("MPV playback did not become audibly ready; reloading the selected audio track. " +
                         diagnostic_context());
  } catch (const std::exception& error) {
    ErrorLogger::warning(std::string("MPV audio output recovery failed: ") + error.what() + ". " +
                         diagnostic_context());
  }
}

void AudioDeviceController::verify_recovery(std::uint64_t generation) {
  if (check_settles(generation, RECOVERY_GRACE_SECONDS)) return;
  // The order runs from the milder step to the heavier one: the core is rebuilt only when the
  // media restart declines, and the track is given up only when both decline.
  if (restart_stalled_media_once() || restart_mpv_core_once()) return;
  mark_failed();
}

bool AudioDeviceController::restart_stalled_media_once() {
  if (media_reload_attempted_) return false;
  const std::optional<double> position = read_position();
  // An unreadable position counts as 0. A track stuck at 0.3 s is restarted; one silent at 4.2 s
  // is not, since a restart would lose its place, and goes on to the core rebuild.
  if (position.value_or(0.0) > STALLED_START_SECONDS || player.state.current_source_url.get().empty())
    return false;
  media_reload_attempted_ = true;
  player.state.audio_output_failed = false;
  // Back to the loading state, so that mark_ready confirms playback anew once sound is heard.
  player.state.is_loading = true;
  player.state.playback_fully_started = false;
  if (auto* loading = player.controllers.get_as<MediaLoadingApi>(ControllerSlot::MediaLoadingController))
    loading->restart_loading_deadline();
  // Debian 12's libmpv (0.35) takes "current" as the index and "preserve-options" as the flag.
  (void)player.safe_mpv_command_async(
      {std::string("playlist-play-index"), std::string("current"), std::string("preserve-options")});
  try {
    if (const auto core = player.state.core()) core->set_option("pause", false);
  } catch (...) {
  }
  player.state.paused = false;
  ErrorLogger::warning(
      "MPV remained stalled at startup after audio-track recovery; restarting the current media entry "
      "once. " +
      diagnostic_context());
  return true;
}

bool AudioDeviceController::restart_mpv_core_once() {
  if (core_reload_attempted_) return false;
  core_reload_attempted_ = true;
  // Taken before the rebuild, while the properties still describe the core that went silent.
  const std::string diagnostics = diagnostic_context();
  player.state.audio_output_failed = false;
  auto* backend_slot = player.controllers.get_as<BackendSlot>(ControllerSlot::BackendController);
  bool started = false;
  try {
    started = backend_slot != nullptr && backend_slot->backend().recover_current_media_async();
  } catch (const std::exception&) {
    ErrorLogger::exception("Could not rebuild playback after silent audio output");
  }
  if (!started) return false;
  ErrorLogger::warning("MPV remained stalled after media recovery; rebuilding the playback core once. " +
                       diagnostics);
  return true;
}

void AudioDeviceController::mark_failed() {
  stop_health_timer();
  // Set before the track is marked unplayable; retry_output acts only while this flag is set.
  player.state.audio_output_failed = true;
  ErrorLogger::warning("MPV audio output remained unusable after bounded track, media, and core recovery. " +
                       diagnostic_context());
  if (auto* events = player.controllers.get_as<EventApi>(ControllerSlot::EventController))
    events->mark_track_unplayable("audio-output", _("player_playback_error"));
}

void AudioDeviceController::recover_if_expected(std::uint64_t generation) {
  // A failure reported in the log starts recovery at once, without waiting for the grace period,
  // but only for a current track that should have sound.
  if (!health_is_current(generation) || !audio_track_expected()) return;
  stage_started_at_ = now_seconds();
  last_position_ = read_position();
  recover_output(generation);
}

void AudioDeviceController::retry_output() {
  if (!player.state.core() || !player.state.audio_output_failed.load()) return;
  stop_health_timer();
  // Only the first stage is given back. The media restart and core rebuild flags keep their
  // values, so a retry reloads the audio track again without repeating those heavier steps.
  recovery_attempted_ = false;
  player.state.audio_output_failed = false;
  stage_started_at_ = now_seconds();
  last_position_ = read_position();
  recover_output(health_generation_.load());
}

void AudioDeviceController::handle_mpv_log(const std::string&, const std::string& component,
                                           const std::string& message) {
  // Tests the start of the component name: "ao" and "ao/pulse" pass, "cplayer" does not.
  if (unicode::casefold(component).rfind("ao", 0) != 0) return;
  const std::string text = unicode::casefold(message);
  bool failure = false;
  for (const char* marker : {"failed", "could not", "error opening"}) {
    if (text.find(marker) != std::string::npos) {
      failure = true;
      break;
    }
  }
  if (!failure) return;
  // Read when the message arrives, not when the posted task runs, so a reset in between makes the
  // task stale.
  const std::uint64_t generation = health_generation_.load();
  PlayerCore::post_if_available(player.self_ref,
                                [this, generation](PlayerCore&) { recover_if_expected(generation); });
}

std::string AudioDeviceController::diagnostic_context() const {
  try {
    const auto core = player.state.core();
    if (!core) throw std::runtime_error("no playback core");
    std::ostringstream ids;
    ids << '[';
    bool first = true;
    // Read directly, so a failure here turns the whole line into the "unavailable" text, whereas a
    // failed read in the fields below only leaves that field empty.
    const MpvValue tracks = core->get_property("track-list");
    if (tracks.is_array()) {
      for (const MpvValue& entry : tracks) {
        if (!is_expected_audio(entry)) continue;
        // The separator goes before each id but the first: ids 1 and 3 give "[1, 3]", and no match
        // gives "[]".
        ids << (first ? "" : ", ") << value_text(entry.value("id", MpvValue()));
        first = false;
      }
    }
    ids << ']';
    const auto field = [&core](const char* name) { return value_text(read_property(core, name)); };
    return "video=" + player.state.current_video_id.get().value_or("") + ", aid=" + field("aid") +
           ", selected_audio=" + ids.str() + ", ao=" + field("current-ao") +
           ", audio_out_params=" + field("audio-out-params") + ", device=" + field("audio-device") +
           ", paused=" + field("pause") + ", paused_for_cache=" + field("paused-for-cache") +
           ", time_pos=" + field("time-pos");
  } catch (const std::exception& error) {
    return std::string("audio diagnostics unavailable: ") + error.what();
  }
}

}  // namespace vt::player
