// SPDX-License-Identifier: MIT
#include "player_components/media_loading_controller.h"

#include <algorithm>
#include <cmath>

#include "base/strings.h"
#include "base/thread_starts.h"
#include "core/translations.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/player_core.h"
#include "player_components/player_debug.h"
#include "utils/error_logger.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"

namespace vt::player {

namespace {

std::string placeholder_title() { return _("streaming_media"); }

bool is_empty_hint(const std::optional<std::string>& hint) { return !hint || hint->empty(); }

/// The cleaned hint, or `fallback` when there is none (an empty hint stays empty).
std::string cleaned_hint(const std::optional<std::string>& hint, const std::string& fallback) {
  return hint ? clean_display_text(*hint) : fallback;
}

std::optional<double> whole_seconds(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return 0.0;
  return std::trunc(*seconds);
}

/// A text field of yt-dlp's record: null, a missing key or a value of another kind gives "",
/// so the hint stays.
std::string text_value(const Record& info, const char* key) {
  return clean_display_text(get_string(info, key));
}

}  // namespace

MediaLoadingController::MediaLoadingController(PlayerCore& player,
                                               std::shared_ptr<MediaInfoSource> info_source)
    : MediaLoadingApi(player),
      liveness_(std::make_shared<Liveness>(Liveness{this})),
      info_source_(std::move(info_source)) {}

MediaLoadingController::~MediaLoadingController() { liveness_->owner = nullptr; }

void MediaLoadingController::speak(const std::string& text) {
  if (player.speak) player.speak(text, false);
}

std::chrono::milliseconds MediaLoadingController::now() const {
  return player.clock ? player.clock->now() : steady_player_clock()->now();
}

void MediaLoadingController::play_url(const std::string& url, const LoadRequest& request) {
  if (!player.state.core()) {
    speak(_("player_core_error"));
    return;
  }
  const std::string address = normalize_youtube_playback_url(url);
  if (!is_playable_site_address(address)) {
    // Nothing of the previous track changes: the refused address never reaches libmpv.
    speak(_("player_address_refused"));
    return;
  }
  player.set_media_mode(request.media_mode);
  reset_playback_state();
  player.state.current_source_url.set(address);
  player.state.current_title.set(cleaned_hint(request.title_hint, placeholder_title()));
  player.state.current_channel.set(cleaned_hint(request.channel_hint, ""));
  player.state.seek_to_on_load.set(whole_seconds(request.resume_from_seconds));

  const bool is_playlist = extract_youtube_id(address, "playlist").has_value();
  if (is_playlist) {
    speak(_("player_loading_playlist", {{"title", player.state.current_title.get()}}));
    if (player.state.current_title.get() == placeholder_title())
      start_info_lookup(address, std::nullopt, true);
  } else {
    extract_video_id(address);
    const auto video_id = player.state.current_video_id.get();
    if (video_id && !video_id->empty()) {
      if (is_empty_hint(request.title_hint) || request.title_hint == placeholder_title() ||
          is_empty_hint(request.channel_hint)) {
        defer_info_lookup(address, video_id);
      }
      prepare_access_for_video(*video_id);
      if (player.history) {
        player.history->add_playback_item(*video_id, player.state.current_title.get(),
                                          player.state.current_channel.get(),
                                          player.state.seek_to_on_load.get().value_or(0.0));
      }
    }
  }
  start_track(address, request, is_playlist);
}

void MediaLoadingController::load_video_by_id(const std::string& video_id, const LoadRequest& request) {
  if (!player.state.core()) {
    speak(_("player_core_error"));
    return;
  }
  const std::string id(trim_ascii_view(video_id));
  if (id.empty() || !is_probable_youtube_video_id(id)) {
    // An empty or malformed id would write a history row without a video and load a bare
    // watch page: refused before anything of the previous track changes.
    speak(_("player_invalid_video_id"));
    return;
  }
  player.set_media_mode(request.media_mode);
  reset_playback_state();
  player.state.current_video_id.set(id);
  const std::string address = canonical_youtube_video_url(id);
  player.state.current_source_url.set(address);
  player.state.current_title.set(cleaned_hint(request.title_hint, placeholder_title()));
  player.state.current_channel.set(cleaned_hint(request.channel_hint, ""));
  player.state.seek_to_on_load.set(whole_seconds(request.resume_from_seconds));
  if (is_empty_hint(request.title_hint) || is_empty_hint(request.channel_hint))
    defer_info_lookup(address, id);
  prepare_access_for_video(id);
  if (player.history) {
    player.history->add_playback_item(id, player.state.current_title.get(),
                                      player.state.current_channel.get(),
                                      player.state.seek_to_on_load.get().value_or(0.0));
  }
  start_track(address, request, false);
}

void MediaLoadingController::start_track(const std::string& address, const LoadRequest&, bool) {
  // libmpv gets the address first: resolving it takes longest, and the snapshot, the title and
  // the announcement are made while it runs ("Playing" is said later on this thread, so it
  // always follows "Loading").
  if (MpvBackendController* mpv_backend = backend()) {
    mpv_backend->load_file(address);
    // Queued behind the load rather than set: a set waits for the core, which is busy starting
    // the load. A core that refuses the unpause still plays the new file from its own state.
    (void)mpv_backend->safe_command_async({std::string("set"), std::string("pause"), std::string("no")});
  }
  player.state.paused = false;
  player.save_recovery_state();
  player.update_display_title();
  const std::string title = player.state.current_title.get();
  if (title == placeholder_title() || title == "Streaming Media") {
    speak(_("player_loading_media"));
  } else {
    speak(_("player_loading_title", {{"title", title}}));
  }
}

MpvBackendController* MediaLoadingController::backend() {
  auto* slot = player.controllers.get_as<BackendSlot>(ControllerSlot::BackendController);
  return slot != nullptr ? &slot->backend() : nullptr;
}

void MediaLoadingController::prepare_access_for_video(const std::string& video_id) {
  if (MpvBackendController* mpv_backend = backend()) (void)mpv_backend->prepare_access_for_video(video_id);
}

void MediaLoadingController::reset_playback_state() {
  invalidate_pending_lookup();
  // Every track starts without the browser's cookies: only a video already known to be
  // age-restricted (prepare_access_for_video) or the one retry turns them on again.
  if (MpvBackendController* mpv_backend = backend()) mpv_backend->disable_authenticated_playback();
  PlayerRuntimeState& state = player.state;
  state.is_loading = true;
  state.playback_fully_started = false;
  state.current_video_id.set(std::nullopt);
  state.current_source_url.set({});
  state.mpv_resolved_title.set({});
  state.current_youtube_playlist_entries.set(Record::array());
  state.current_youtube_playlist_index = -1;
  state.announced_current_track = false;
  state.eof_handled_for_current_track = false;
  state.unplayable_current_track = false;
  state.unplayable_announced = false;
  state.external_playback_prompted = false;
  state.age_restricted_failure = false;
  state.age_auth_retry_attempted = false;
  state.browser_cookie_failure = false;
  state.access_failure_handling_queued = false;
  if (auto* audio = player.controllers.get_as<AudioDeviceApi>(ControllerSlot::AudioDeviceController))
    audio->reset_health();
  load_started_at_ = now();
  file_loaded_ = false;
  resolution_timeout_ms_ = player.loading_timeout_ms;
  if (auto* subtitles = player.controllers.get_as<SubtitleApi>(ControllerSlot::SubtitleManager))
    subtitles->reset();
  if (auto* lyrics = player.controllers.get_as<LyricsApi>(ControllerSlot::LyricsManager)) lyrics->reset();
  restart_loading_timer(player.loading_timeout_ms);
}

void MediaLoadingController::extract_video_id(const std::string& url) {
  try {
    player.state.current_video_id.set(extract_youtube_id(url, "video"));
  } catch (const std::exception& error) {
    ErrorLogger::warning("Could not extract player video ID from " + url + ": " + error.what());
  }
}

void MediaLoadingController::attempt_resume_seek() {
  const auto pending = player.state.seek_to_on_load.get();
  auto core = player.state.core();
  if (!pending || *pending <= 0 || !core || !player.state.playback_fully_started.load()) return;
  try {
    double duration = 0.0;
    try {
      const MpvValue value = core->get_property("duration");
      if (value.is_number()) duration = value.get<double>();
    } catch (const MpvError&) {
      duration = 0.0;
    }
    if (duration > 0) {
      if (*pending < duration - 1) {
        speak(_("player_resume_at", {{"time", PlayerCore::format_seconds_to_time_str(*pending)}}));
        (void)player.safe_mpv_command(
            {std::string("seek"), static_cast<std::int64_t>(*pending), std::string("absolute")});
      } else {
        speak(_("player_resume_too_close"));
      }
    } else {
      speak(_("player_cannot_resume"));
    }
    player.state.seek_to_on_load.set(std::nullopt);
  } catch (const std::exception& error) {
    ErrorLogger::exception(std::string("Player resume seek failed: ") + error.what());
    player.state.seek_to_on_load.set(std::nullopt);
  }
}

// Loading phases and deadlines

void MediaLoadingController::restart_loading_timer(int milliseconds) {
  PlayerTimer* timer = player.window_port ? player.window_port->loading_timeout_timer() : nullptr;
  if (timer == nullptr) return;
  if (timer->running()) timer->stop();
  timer->start(milliseconds, true);
}

void MediaLoadingController::restart_loading_deadline() {
  load_started_at_ = now();
  file_loaded_ = false;
  restart_loading_timer(resolution_timeout_ms_);
}

void MediaLoadingController::on_start_file() { restart_loading_deadline(); }

void MediaLoadingController::on_file_loaded() {
  if (!player.is_window_available() || !player.state.is_loading.load()) return;
  file_loaded_ = true;
  resolution_timeout_ms_ = player.loading_timeout_ms;
  restart_loading_timer(player.stream_start_timeout_ms);
}

void MediaLoadingController::restart_authenticated_loading_deadline() {
  resolution_timeout_ms_ = player.authenticated_loading_timeout_ms;
  restart_loading_deadline();
}

std::pair<std::string, double> MediaLoadingController::loading_diagnostics() const {
  double elapsed = 0.0;
  if (load_started_at_) {
    elapsed = std::max(0.0, std::chrono::duration<double>(now() - *load_started_at_).count());
  }
  return {file_loaded_ ? "stream-start" : "resolution", elapsed};
}

// Information lookup

void MediaLoadingController::start_info_lookup(const std::string& source_url,
                                               const std::optional<std::string>& expected_video_id,
                                               bool is_playlist) {
  LookupSignature signature{source_url, expected_video_id, is_playlist};
  if (active_signature_ == signature) return;
  const std::uint64_t generation = ++lookup_generation_;
  active_signature_ = std::move(signature);
  std::weak_ptr<Liveness> weak = liveness_;
  std::shared_ptr<Dispatcher> dispatcher = player.dispatcher;
  std::shared_ptr<MediaInfoSource> source = info_source_;
  spawn_or_else(
      "PlayerInfoLookup",
      [weak, dispatcher, source, source_url, expected_video_id, is_playlist, generation] {
        std::optional<Record> info;
        try {
          if (!source) throw Error(ErrorKind::State, "no information source");
          info = is_playlist ? source->extract_info(source_url) : source->get_video_info(source_url);
        } catch (const std::exception& error) {
          ErrorLogger::warning("Player metadata lookup failed for " + source_url + ": " + error.what());
          info.reset();
        }
        if (weak.expired() || !dispatcher) return;
        dispatcher->post(
            [weak, source_url, expected_video_id, info = std::move(info), is_playlist, generation] {
              auto live = weak.lock();
              if (!live || live->owner == nullptr) return;
              live->owner->apply_info_result(source_url, expected_video_id, info, is_playlist, generation);
            });
      },
      [this, source_url](const std::string& reason) {
        // No thread, no answer: the signature is forgotten, so the next load of it looks again.
        ErrorLogger::warning("Player metadata lookup could not start for " + source_url + ": " + reason);
        active_signature_.reset();
      });
}

void MediaLoadingController::defer_info_lookup(const std::string& source_url,
                                               const std::optional<std::string>& expected_video_id) {
  deferred_ = std::make_pair(source_url, expected_video_id);
}

void MediaLoadingController::start_deferred_info_lookup() {
  auto deferred = std::move(deferred_);
  deferred_.reset();
  if (!deferred || !player.is_window_available()) return;
  start_info_lookup(deferred->first, deferred->second, false);
}

void MediaLoadingController::invalidate_pending_lookup() {
  ++lookup_generation_;
  active_signature_.reset();
  deferred_.reset();
}

void MediaLoadingController::apply_info_result(const std::string& expected_source_url,
                                               const std::optional<std::string>& expected_video_id,
                                               const std::optional<Record>& info, bool is_playlist,
                                               std::optional<std::uint64_t> generation) {
  if (generation) {
    if (*generation != lookup_generation_) return;
    active_signature_.reset();
  }
  if (!player.is_window_available()) return;
  if (!info || info->is_null() || info->empty()) return;
  if (!expected_source_url.empty() && player.state.current_source_url.get() != expected_source_url) return;
  if (expected_video_id && !expected_video_id->empty() &&
      player.state.current_video_id.get() != expected_video_id)
    return;

  if (is_playlist) {
    const std::string title = text_value(*info, "title");
    if (!title.empty()) player.state.current_title.set(title);
    const auto entries = info->find("entries");
    if (entries != info->end() && entries->is_array() && !entries->empty())
      player.state.current_youtube_playlist_entries.set(*entries);
    player.update_display_title();
    return;
  }
  const std::string title = text_value(*info, "title");
  const std::string channel = text_value(*info, "channel");
  if (!title.empty()) player.state.current_title.set(title);
  if (!channel.empty()) player.state.current_channel.set(channel);
  if (auto* lyrics = player.controllers.get_as<LyricsApi>(ControllerSlot::LyricsManager))
    lyrics->on_metadata_updated();
  player.update_display_title();
  const auto video_id = player.state.current_video_id.get();
  if (video_id && !video_id->empty()) {
    // The resume seek has already cleared the pending position by now: the row keeps where
    // playback is (or is about to start), so a finished lookup never resets it to 0.
    const auto pending = player.state.seek_to_on_load.get();
    const double position =
        pending && *pending > 0
            ? *pending
            : static_cast<double>(std::max<std::int64_t>(0, player.state.last_known_position.load()));
    if (player.history)
      player.history->add_playback_item(*video_id, player.state.current_title.get(),
                                        player.state.current_channel.get(), position);
    player.save_recovery_state();
  }
}

}  // namespace vt::player
