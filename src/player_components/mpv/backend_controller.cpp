// SPDX-License-Identifier: MIT
#include "player_components/mpv/backend_controller.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "base/strings.h"
#include "base/thread_starts.h"
#include "core/config.h"
#include "core/translations.h"
#include "player_components/mpv/ending_cores.h"
#include "player_components/mpv/event_thread_hold.h"
#include "player_components/player_debug.h"
#include "services/tools/browser_sessions.h"
#include "services/tools/ytdlp_runtime.h"
#include "services/youtube/access_errors.h"
#include "utils/audio_manager.h"
#include "utils/error_logger.h"
#include "utils/locale_utils.h"

namespace vt::player {

namespace {

std::string printed_value(const MpvOptionValue& value) { return mpv_option_text(value); }

/// The text with every run of white space made one blank, trimmed.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : trim_ascii_view(text)) {
    if (ASCII_WHITE_SPACE.find(c) != std::string_view::npos) {
      blank = true;
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

/// The first `count` characters of a UTF-8 text (never a part of one).
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t seen = 0; pos < text.size() && seen < count; ++seen) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

constexpr std::string_view YTDL_FAILURE_LEVELS[] = {"error", "fatal", "warn", "warning"};
constexpr std::string_view YTDL_FAILURE_MARKERS[] = {"youtube-dl failed", "yt-dlp failed",
                                                     "no supported javascript runtime"};

std::string mpv_command_word(const MpvCommandArg& arg) {
  return std::visit([](const auto& word) { return mpv_option_text(MpvOptionValue(word)); }, arg);
}

}  // namespace

MpvBackendConfig default_mpv_backend_config() {
  MpvBackendConfig config;
  // The yt-dlp the program installs and updates in its private tool folder, with Deno first on
  // the search path for it.
  config.ytdlp_path = [] {
    if (services::ytdlp_runtime::is_installed()) return services::ytdlp_runtime::get_ytdlp_path().string();
    return config::get_tool_path("yt-dlp");
  };
  config.ensure_js_runtime_on_path = [] { return services::ytdlp_runtime::ensure_js_runtime_on_path(); };
  config.ensure_c_numeric_locale = [] { return vt::ensure_c_numeric_locale(); };
  config.audio_output_chain = std::string(config::MPV_AUDIO_OUTPUT_CHAIN);
  config.warning = [](std::string_view message) { ErrorLogger::warning(message); };
  config.exception = [](std::string_view message) { ErrorLogger::exception(message); };
  return config;
}

MpvBackendController::MpvBackendController(std::weak_ptr<MpvBackendHost> player,
                                           std::shared_ptr<MpvLayer> mpv_module, MpvBackendConfig config)
    : player_(std::move(player)), mpv_module_(std::move(mpv_module)), config_(std::move(config)) {}

std::int64_t MpvBackendController::video_handle() {
  auto player = host();
  if (!player) return 0;
  try {
    return player->video_panel_handle();
  } catch (...) {
    return 0;
  }
}

std::vector<MpvOption> player_creation_options(std::int64_t wid) {
  const std::string app_name(config::APP_NAME);
  return {
      {"input-default-bindings", std::string("no")},
      // Keys belong to the player window: libmpv's window takes none either.
      {"input-vo-keyboard", std::string("no")},
      {"input-terminal", std::string("no")},
      {"osc", std::string("no")},
      // libmpv's statistics page and console are never shown (its keys are off), and a new core
      // waits for their scripts to start before it loads the first file.
      {"load-stats-overlay", std::string("no")},
      {"load-osd-console", std::string("no")},
      {"ytdl", std::string("yes")},
      {"idle", std::string("yes")},
      {"wid", std::to_string(wid)},
      // Only outputs that draw into that window. libmpv's own list goes on to SDL when the GPU
      // outputs fail (a machine without 3D drivers), and SDL opens a window of its own that takes
      // the keyboard focus from the player: keys and the screen reader's focus would be lost.
      {"vo", std::string(EMBEDDED_VIDEO_OUTPUTS)},
      {"gpu-context", std::string(EMBEDDED_GPU_CONTEXT)},
      {"keep-open", std::string("yes")},
      {"audio-client-name", app_name},
      {"title", "${media-title} - " + app_name},
      // libmpv stops at 130 by default; the player's volume runs to 200.
      {"volume-max", static_cast<std::int64_t>(config::MAX_PLAYER_VOLUME)},
  };
}

std::vector<MpvOption> MpvBackendController::creation_options(std::int64_t wid) const {
  std::vector<MpvOption> options = player_creation_options(wid);
  options.insert(options.end(), config_.extra_creation_options.begin(), config_.extra_creation_options.end());
  return options;
}

void MpvBackendController::initialize() {
  auto player = host();
  if (!player) throw Error(ErrorKind::State, "The player window is gone.");
  auto fail = [&](std::string_view message_key, std::string_view caption_key,
                  const std::string& error_prefix) {
    const std::string reason = [] {
      try {
        throw;
      } catch (const std::exception& error) {
        return std::string(error.what());
      } catch (...) {
        return std::string("unknown error");
      }
    }();
    abandon_start(*player, message_key, caption_key, reason);
    std::throw_with_nested(Error(error_prefix + reason));
  };
  try {
    initialize_core(*player);
  } catch (const MpvUnavailableError&) {
    fail(tr_key("player_init_failed_mpv"), tr_key("player_init_failed_title"),
         mpv_module_ ? mpv_module_->name() + " import failed: " : "import failed: ");
  } catch (...) {
    fail(tr_key("player_init_failed_core"), tr_key("player_error_title"), "MPV Core Init Failed: ");
  }
}

void MpvBackendController::abandon_start(MpvBackendHost& player, std::string_view message_key,
                                         std::string_view caption_key, const std::string& reason) {
  player.show_error_box(_(message_key, {{"error", reason}}), _(caption_key));
  // A core made before the failure must not call into the window that is going away.
  if (auto core = player.runtime_state().mpv.get()) {
    player.runtime_state().mpv.set(nullptr);
    terminate_core_async(std::move(core));
  }
  player.cleanup_instance();
  player.destroy_window();
}

void MpvBackendController::abandon_unanswering_core(const MpvCore* core, const std::string& reason) {
  auto player = host();
  if (!player || !player->is_window_available()) return;
  std::weak_ptr<MpvBackendHost> weak = player_;
  player->post_to_gui([weak, this, core, reason] {
    const auto target = weak.lock();
    // Only the core that refused, and only while the window still holds it.
    if (!target || target->runtime_state().core().get() != core) return;
    abandon_start(*target, tr_key("player_init_failed_core"), tr_key("player_error_title"), reason);
  });
}

void MpvBackendController::initialize_core(MpvBackendHost& player) {
  if (!mpv_module_) throw MpvUnavailableError("The mpv layer is not available.");
  const std::int64_t wid = video_handle();
  if (wid == 0) throw Error("Player video panel handle is unavailable.");
  if (config_.ensure_js_runtime_on_path) (void)config_.ensure_js_runtime_on_path();
  if (!config_.ensure_c_numeric_locale || !config_.ensure_c_numeric_locale()) {
    throw Error("Could not initialize the numeric locale for MPV.");
  }
  std::weak_ptr<MpvBackendHost> weak = player_;
  PlayerRuntimeState& state = player.runtime_state();
  // Every option the player keeps is set once, before the core starts: a started core takes
  // each set under its own lock, and the GUI thread would wait while the core is busy starting.
  auto configure = [&](MpvCore& core) {
    media_mode_core_ = nullptr;  // a new core may sit where the old one was
    authenticated_core_ = nullptr;
    const std::string ytdlp = config_.ytdlp_path ? config_.ytdlp_path() : std::string();
    debug_line("Player: Configuring MPV to use yt-dlp at: " + ytdlp);
    core.set_option("script-opts", build_script_options(ytdlp));
    core.set_option("ytdl-raw-options", build_ytdl_raw_options());
    apply_media_mode_to(core);
    set_runtime_options_on(core);
    core.set_option("volume", static_cast<std::int64_t>(state.volume.load()));
    core.set_option("speed", state.speed.load());
    core.set_option("mute", state.muted.load());
    apply_repeat_mode_to(core);
  };
  auto core = mpv_module_->create_core(
      creation_options(wid),
      [weak](const std::string& level, const std::string& component, const std::string& message) {
        if (const EventThreadHold target(weak); target) target->on_mpv_log_message(level, component, message);
      },
      configure);
  state.mpv.set(core);
  if (!state.core()) throw Error("MPV core failed to initialize");
  // Nothing waits on the started core before its first loadfile, which is also the check that
  // the core answers (`safe_command`). The events are the program's own registrations and reach
  // libmpv not at all; the property observers and the audio devices do, and wait for the core
  // while it is busy: they follow that loadfile, so the track starts loading without waiting.
  register_event_callbacks();
  core_start_pending_ = core.get();
}

void MpvBackendController::finish_core_start() {
  auto player = host();
  auto core = player ? player->runtime_state().core() : nullptr;
  if (!core || core.get() != core_start_pending_) return;
  core_start_pending_ = nullptr;
  setup_observers();
  const auto values = player->player_settings_values();
  const bool saved_device = values && values->audio_device && !values->audio_device->empty() &&
                            *values->audio_device != audio::AUTOMATIC_DEVICE;
  audio_devices_pending_ = core.get();
  if (saved_device) finish_audio_devices();
}

void MpvBackendController::finish_audio_devices() {
  auto player = host();
  auto core = player ? player->runtime_state().core() : nullptr;
  if (!core || core.get() != audio_devices_pending_) return;
  audio_devices_pending_ = nullptr;
  std::weak_ptr<MpvBackendHost> weak = player_;
  try {
    core->observe_property("audio-device-list", MpvFormat::Node,
                           [weak](const std::string& name, const MpvValue& value) {
                             if (const EventThreadHold target(weak); target)
                               target->handle_audio_device_list_change(name, value);
                           });
  } catch (const std::exception& error) {
    debug_line(std::string("Could not observe property 'audio-device-list': ") + error.what());
  }
  player->get_initial_audio_devices();
  player->apply_saved_audio_device();
}

void MpvBackendController::post_finish_audio_devices() {
  auto player = host();
  if (!player || !player->is_window_available()) return;
  std::weak_ptr<MpvBackendHost> weak = player_;
  player->post_to_gui([weak, this] {
    if (auto target = weak.lock()) finish_audio_devices();
  });
}

std::int64_t MpvBackendController::get_max_video_height() {
  auto player = host();
  const auto values = player ? player->player_settings_values() : std::nullopt;
  return normalize_max_video_height(values ? &*values : nullptr);
}

void MpvBackendController::apply_media_mode() {
  auto player = host();
  if (!player) return;
  if (auto core = player->runtime_state().core()) apply_media_mode_to(*core);
}

void MpvBackendController::apply_media_mode_to(MpvCore& core) {
  auto player = host();
  if (!player) return;
  const std::string mode = player->runtime_state().current_media_mode.get();
  const MediaModeOptions options = media_mode_options(mode, get_max_video_height());
  if (&core == media_mode_core_ && options == media_mode_applied_) return;
  try {
    core.set_option("vid", options.vid);
    core.set_option(mpv_option_name("ytdl_format"), options.ytdl_format);
    media_mode_core_ = &core;
    media_mode_applied_ = options;
  } catch (const std::exception& error) {
    media_mode_core_ = nullptr;
    debug_line("Error applying media mode '" + mode + "': " + error.what());
  }
}

void MpvBackendController::set_media_mode(std::optional<std::string_view> media_mode) {
  auto player = host();
  if (!player) return;
  auto& current = player->runtime_state().current_media_mode;
  std::string mode;
  if (!media_mode) {
    mode = current.get();
    if (mode != "audio" && mode != "video") mode = "video";
  } else {
    mode = ascii_lower(*media_mode) == "audio" ? "audio" : "video";
  }
  current.set(mode);
  apply_media_mode();
}

void MpvBackendController::set_audio_output_backend(const Record& preferred_chain) {
  auto player = host();
  if (!player) return;
  if (auto core = player->runtime_state().core()) set_audio_output_backend_on(*core, preferred_chain);
}

void MpvBackendController::set_audio_output_backend_on(MpvCore& core, const Record& preferred_chain) {
  const std::string chain = normalize_audio_output_chain(preferred_chain);
  if (chain.empty()) return;
  try {
    core.set_option("ao", chain);
    debug_line("MPV audio backend configured: " + chain);
  } catch (const std::exception& error) {
    debug_line("MPV audio backend failed '" + chain + "': " + error.what());
  }
}

void MpvBackendController::set_runtime_options() {
  auto player = host();
  if (!player) return;
  if (auto core = player->runtime_state().core()) set_runtime_options_on(*core);
}

void MpvBackendController::set_runtime_options_on(MpvCore& core) {
  auto player = host();
  if (!player) return;
  set_audio_output_backend_on(core, Record(config_.audio_output_chain));
  for (const auto& [name, value] : runtime_options(config_.runtime)) {
    try {
      core.set_option(mpv_option_name(name), value);
      debug_line("MPV option set: " + name + " = " + printed_value(value));
    } catch (const std::exception& error) {
      debug_line("MPV option failed: " + name + " = " + printed_value(value) + ", error: " + error.what());
    }
  }
  player->configure_subtitles(core);
}

void MpvBackendController::apply_repeat_mode() {
  auto player = host();
  if (!player) return;
  if (auto core = player->runtime_state().core()) apply_repeat_mode_to(*core);
}

void MpvBackendController::apply_repeat_mode_to(MpvCore& core) {
  auto player = host();
  if (!player) return;
  const std::string mode = player->runtime_state().current_repeat_mode.get();
  try {
    core.set_option("loop-file", std::string(mode == REPEAT_ONE ? "inf" : "no"));
    const PlayerSettings& settings = player->player_settings();
    if (mode == REPEAT_ONE && (settings.autoplay_next_from_app_list || settings.autoplay_next_in_playlist)) {
      // The looping file never ends, so no advance happens; the flags stay as they are.
      debug_line("Disabling autoplay due to repeat one mode");
    }
    core.set_option("loop-playlist", std::string("no"));
  } catch (const std::exception& error) {
    debug_line(std::string("Error setting repeat mode: ") + error.what());
  }
}

void MpvBackendController::setup_observers() {
  auto player = host();
  if (!player) return;
  auto core = player->runtime_state().core();
  if (!core) return;
  std::weak_ptr<MpvBackendHost> weak = player_;
  using Route = void (MpvBackendHost::*)(const std::string&, const MpvValue&);
  struct Observer {
    const char* name;
    MpvFormat format;
    Route route;
  };
  // Typed where libmpv's value has one form; the generic form for maps and lists.
  const Observer observers[] = {
      {"media-title", MpvFormat::String, &MpvBackendHost::handle_media_title},
      {"metadata", MpvFormat::Node, &MpvBackendHost::handle_metadata},
      {"playback-time", MpvFormat::Double, &MpvBackendHost::handle_playback_time},
      {"pause", MpvFormat::Flag, &MpvBackendHost::handle_pause_change},
      {"duration", MpvFormat::Double, &MpvBackendHost::handle_duration_change},
      {"eof-reached", MpvFormat::Flag, &MpvBackendHost::handle_eof_reached},
  };
  for (const Observer& observer : observers) {
    try {
      core->observe_property(observer.name, observer.format,
                             [weak, route = observer.route](const std::string& name, const MpvValue& value) {
                               if (const EventThreadHold target(weak); target)
                                 ((*target).*route)(name, value);
                             });
    } catch (const std::exception& error) {
      debug_line(std::string("Could not observe property '") + observer.name + "': " + error.what());
    }
  }
  player->setup_subtitle_observers(*core);
}

void MpvBackendController::register_event_callbacks() {
  auto player = host();
  if (!player) return;
  auto core = player->runtime_state().core();
  if (!core) return;
  std::weak_ptr<MpvBackendHost> weak = player_;
  // Each handler holds the player while it runs and lets the GUI thread end that hold
  // (event_thread_hold.h).
  try {
    core->on_event("playback-restart", [weak, this](const MpvValue& event) {
      if (const EventThreadHold target(weak); target) {
        target->on_playback_started(event);
        post_finish_audio_devices();
      }
    });
    // The backend lives as long as its player: holding the player keeps `this` valid.
    core->on_event("start-file", [weak, this](const MpvValue& event) {
      if (const EventThreadHold target(weak); target) on_start_file(event);
    });
    core->on_event("file-loaded", [weak, this](const MpvValue& event) {
      if (const EventThreadHold target(weak); target) on_file_loaded(event);
    });
    core->on_event("end-file", [weak, this](const MpvValue& event) {
      const EventThreadHold target(weak);
      if (!target || !target->is_window_available()) return;
      post_finish_audio_devices();
      target->post_to_gui([weak, event] {
        if (auto player = weak.lock()) player->handle_end_file(event);
      });
    });
    debug_line("MPV event callbacks registered");
  } catch (const std::exception& error) {
    debug_line(std::string("Could not set event callbacks: ") + error.what());
  }
}

void MpvBackendController::on_start_file(const MpvValue&) {
  auto player = host();
  if (!player) return;
  PlayerRuntimeState& state = player->runtime_state();
  state.eof_reached_flag = false;
  state.eof_handled_for_current_track = false;
  state.playback_fully_started = false;
  state.is_loading = true;
  if (player->is_window_available()) {
    std::weak_ptr<MpvBackendHost> weak = player_;
    player->post_to_gui([weak, this] {
      if (auto target = weak.lock()) apply_start_file_phase();
    });
  }
  debug_line("=== START-FILE EVENT - New media loading ===");
}

void MpvBackendController::on_file_loaded(const MpvValue&) {
  auto player = host();
  if (!player) return;
  if (player->is_window_available()) {
    std::weak_ptr<MpvBackendHost> weak = player_;
    player->post_to_gui([weak, this] {
      if (auto target = weak.lock()) apply_file_loaded_phase();
    });
  }
  debug_line("=== FILE-LOADED EVENT - Waiting for playback ===");
}

void MpvBackendController::apply_start_file_phase() {
  auto player = host();
  if (player && player->is_window_available()) player->media_loading_on_start_file();
}

void MpvBackendController::apply_file_loaded_phase() {
  auto player = host();
  if (player && player->is_window_available()) player->media_loading_on_file_loaded();
}

std::optional<MpvValue> MpvBackendController::safe_command(const std::vector<MpvCommandArg>& args) {
  auto player = host();
  auto core = player ? player->runtime_state().core() : nullptr;
  if (!core) return std::nullopt;
  // A new core's observers and audio devices follow its first loadfile, whoever issues it.
  const bool loads = !args.empty() && mpv_command_word(args.front()) == "loadfile";
  const bool first_load = loads && core.get() == core_start_pending_;
  try {
    auto reply = core->command(args);
    if (loads) finish_core_start();
    return reply;
  } catch (const std::exception& error) {
    if (loads) finish_core_start();
    if (first_load) abandon_unanswering_core(core.get(), error.what());
    if (!debug_player_enabled()) return std::nullopt;
    const auto* mpv_failure = dynamic_cast<const MpvError*>(&error);
    const std::optional<int> code = mpv_failure ? mpv_failure->code() : std::nullopt;
    const bool missing_property =
        code == MPV_PROPERTY_NOT_FOUND &&
        ascii_lower(error.what()).find("property does not exist") != std::string::npos;
    if (missing_property) {
      debug_line(std::string("MPV Warning: ") + error.what());
    } else {
      const std::string name = args.empty() ? std::string() : mpv_command_word(args.front());
      debug_line("MPV Command Error (" + name + "): " + (code ? std::to_string(*code) : std::string()) +
                 " - " + error.what());
    }
    return std::nullopt;
  }
}

std::optional<std::uint64_t> MpvBackendController::safe_command_async(
    const std::vector<MpvCommandArg>& args) {
  auto player = host();
  auto core = player ? player->runtime_state().core() : nullptr;
  if (!core) return std::nullopt;
  const std::string printed = printed_command(args);
  auto warning = config_.warning;
  try {
    return core->command_async(args,
                               [printed, warning](const std::optional<MpvError>& error, const MpvValue&) {
                                 if (error && warning)
                                   warning("Async MPV command " + printed + " failed: " + error->what());
                               });
  } catch (const std::exception& error) {
    if (warning) warning("Could not submit async MPV command " + printed + ": " + error.what());
    return std::nullopt;
  }
}

void MpvBackendController::load_file(const std::string& address) {
  const auto reply = safe_command({std::string("loadfile"), address});
  // libmpv numbers playlist entries upward from 1 for each core.
  loaded_entry_id_ = 0;
  if (reply && reply->is_object()) {
    const MpvValue id = reply->value("playlist_entry_id", MpvValue());
    if (id.is_number_integer()) loaded_entry_id_ = id.get<std::int64_t>();
  }
}

bool MpvBackendController::ends_earlier_entry(const MpvValue& end_file_event) const {
  if (loaded_entry_id_ <= 0 || !end_file_event.is_object()) return false;
  const MpvValue id = end_file_event.value("playlist_entry_id", MpvValue());
  if (!id.is_number_integer()) return false;
  const auto entry = id.get<std::int64_t>();
  // Entries a playlist address expands into come after the loaded one and are not stale.
  return entry > 0 && entry < loaded_entry_id_;
}

std::shared_ptr<SpawnedThread> MpvBackendController::shutdown_core() {
  auto player = host();
  if (!player) return nullptr;
  auto core = player->runtime_state().core();
  if (!core) return nullptr;
  player->runtime_state().mpv.set(nullptr);
  return terminate_core_async(std::move(core));
}

void MpvBackendController::log_message(const std::string& level, const std::string& component,
                                       const std::string& message) {
  if (auto player = host()) {
    // A listener's failure must not keep the message from the others.
    try {
      player->audio_device_handle_mpv_log(level, component, message);
    } catch (...) {
    }
    try {
      player->subtitle_handle_mpv_log(level, component, message);
    } catch (...) {
    }
  }
  log_ytdl_failure(level, component, message);
  if (debug_player_enabled()) {
    std::string text = message;
    while (!text.empty() && ASCII_WHITE_SPACE.find(text.back()) != std::string_view::npos) text.pop_back();
    debug_line("[MPV " + level + "] " + component + ": " + text);
  }
}

void MpvBackendController::log_ytdl_failure(std::string_view level, std::string_view component,
                                            std::string_view message) {
  // libmpv's level and module names are ASCII, and so are the markers looked for.
  const std::string folded_level = ascii_lower(level);
  const std::string normalized = collapse_white_space(message);
  if (normalized.empty() || ascii_lower(component).find("ytdl") == std::string::npos) return;
  const std::string lowered = ascii_lower(normalized);

  if (auto player = host()) {
    PlayerRuntimeState& state = player->runtime_state();
    if (services::is_age_verification_error(lowered)) {
      state.age_restricted_failure = true;
      remember_age_restricted_video(state.current_video_id.get().value_or(std::string()));
      queue_access_failure_handling();
    } else if (state.age_auth_retry_attempted.load() && services::is_browser_cookie_error(lowered)) {
      state.browser_cookie_failure = true;
      queue_access_failure_handling();
    }
  }

  const bool failure =
      std::find(std::begin(YTDL_FAILURE_LEVELS), std::end(YTDL_FAILURE_LEVELS), folded_level) !=
          std::end(YTDL_FAILURE_LEVELS) ||
      std::any_of(std::begin(YTDL_FAILURE_MARKERS), std::end(YTDL_FAILURE_MARKERS),
                  [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; });
  if (!failure || normalized == last_ytdl_log_error_) return;
  last_ytdl_log_error_ = normalized;
  if (config_.warning) config_.warning("MPV yt-dlp: " + first_characters(normalized, 1000));
}

bool MpvBackendController::recover_current_media_async() {
  auto player = host();
  if (!player) return false;
  PlayerRuntimeState& state = player->runtime_state();
  auto core = state.core();
  const std::string source_url = state.current_source_url.get();
  if (!core || source_url.empty()) return false;
  if (state.mpv_recovery_in_progress.load() || state.is_closing.load()) return false;
  // A stalled core may never answer a property read, and the GUI thread must not wait on it:
  // the position is the last whole second the playback-time observer reported.
  const std::int64_t position = state.last_known_position.load();

  state.mpv_recovery_in_progress = true;
  state.is_loading = true;
  state.playback_fully_started = false;
  player->restart_loading_deadline();
  state.mpv.set(nullptr);
  // Nothing the stalled core still reports reaches the player while it goes away.
  core->detach_handlers();

  std::weak_ptr<MpvBackendHost> weak = player_;
  auto log_failure = config_.exception;
  // The backend lives as long as its player: holding the player keeps `this` valid.
  // No thread for it: the stalled core ends here with the work that held it, and the new one is
  // built at once, so the player is never left without a core.
  core_recovery_thread_ = spawn_or_else(
      "MpvCoreRecovery",
      [core = std::move(core), weak, this, source_url, position, log_failure]() mutable {
        try {
          core->terminate();
        } catch (...) {
          if (log_failure) log_failure("Failed to terminate stalled MPV core during recovery");
        }
        core.reset();
        auto target = weak.lock();
        if (!target) return;
        // The owner taken here is let go on the GUI thread: the player never ends on this one.
        MpvBackendHost& host = *target;
        host.post_to_gui([weak, this, source_url, position, held = std::move(target)]() mutable {
          held.reset();
          if (auto alive = weak.lock()) finish_core_recovery(source_url, position);
        });
      },
      [this, source_url, position, log_failure](const std::string& reason) {
        if (log_failure) log_failure("MPV core recovery could not start: " + reason);
        finish_core_recovery(source_url, position);
      });
  // The stalled core's window stays inside the video panel until its termination returns.
  track_ending_core(core_recovery_thread_);
  return true;
}

void MpvBackendController::finish_core_recovery(const std::string& source_url, std::int64_t position) {
  core_recovery_thread_.reset();
  auto player = host();
  if (!player) return;
  PlayerRuntimeState& state = player->runtime_state();
  if (state.is_closing.load() || !player->is_window_available()) {
    state.mpv_recovery_in_progress = false;
    return;
  }
  try {
    initialize();
    state.mpv_recovery_in_progress = false;
    if (position > 1) state.seek_to_on_load.set(static_cast<double>(position));
    load_file(source_url);
    if (auto core = state.core()) core->set_option("pause", false);
    state.paused = false;
  } catch (...) {
    state.mpv_recovery_in_progress = false;
    if (config_.exception) config_.exception("Could not rebuild MPV after an audio stall");
  }
}

std::string MpvBackendController::get_authenticated_playback_browser() {
  auto player = host();
  if (!player) return {};
  const auto stored = player->read_main_setting(std::string(AGE_RESTRICTED_BROWSER_KEY));
  return stored ? services::normalize_cookie_browser(*stored) : std::string();
}

bool MpvBackendController::save_authenticated_playback_browser(std::string_view browser) {
  const std::string spec = services::normalize_cookie_browser(browser);
  if (spec.empty()) return false;
  auto player = host();
  if (!player || !player->write_main_setting(std::string(AGE_RESTRICTED_BROWSER_KEY), spec)) return false;
  player->update_download_cookie_browser(spec);
  return true;
}

bool MpvBackendController::enable_authenticated_playback(std::string_view browser) {
  const std::string spec = services::normalize_cookie_browser(browser);
  auto player = host();
  auto core = player ? player->runtime_state().core() : nullptr;
  if (spec.empty() || !core) return false;
  try {
    core->set_option("ytdl-raw-options", build_ytdl_raw_options(spec));
    authenticated_core_ = core.get();
    return true;
  } catch (const std::exception& error) {
    if (config_.warning)
      config_.warning("Could not enable authenticated playback with " + spec + ": " + error.what());
    return false;
  }
}

void MpvBackendController::disable_authenticated_playback() {
  auto player = host();
  auto core = player ? player->runtime_state().core() : nullptr;
  // A core holds the plain options from its creation until cookies are turned on: setting
  // them again before every track would only make the GUI thread wait for the core.
  if (!core || core.get() != authenticated_core_) return;
  try {
    core->set_option("ytdl-raw-options", build_ytdl_raw_options());
    authenticated_core_ = nullptr;
  } catch (const std::exception& error) {
    if (config_.warning)
      config_.warning(std::string("Could not restore normal playback extraction options: ") + error.what());
  }
}

bool MpvBackendController::prepare_access_for_video(std::optional<std::string_view> video_id) {
  const std::string id = trim_ascii(video_id.value_or(std::string_view()));
  if (!is_known_age_restricted(id)) return false;
  const std::string spec = get_authenticated_playback_browser();
  if (spec.empty() || !enable_authenticated_playback(spec)) return false;
  if (auto player = host()) player->runtime_state().age_auth_retry_attempted = true;
  return true;
}

void MpvBackendController::remember_age_restricted_video(std::optional<std::string_view> video_id) {
  const std::string id = trim_ascii(video_id.value_or(std::string_view()));
  if (id.empty()) return;
  std::lock_guard lock(age_restricted_mutex_);
  auto& known = known_age_restricted_videos_;
  known.erase(std::remove(known.begin(), known.end(), id), known.end());
  known.push_back(id);
  while (known.size() > MAX_KNOWN_AGE_RESTRICTED_VIDEOS) known.pop_front();
}

bool MpvBackendController::is_known_age_restricted(std::string_view video_id) const {
  const std::string id = trim_ascii(video_id);
  if (id.empty()) return false;
  std::lock_guard lock(age_restricted_mutex_);
  return std::find(known_age_restricted_videos_.begin(), known_age_restricted_videos_.end(), id) !=
         known_age_restricted_videos_.end();
}

void MpvBackendController::queue_access_failure_handling() {
  auto player = host();
  if (!player) return;
  PlayerRuntimeState& state = player->runtime_state();
  if (state.access_failure_handling_queued.load()) return;
  auto handler = player->access_failure_handler();
  if (!handler) return;
  // One signal per track: only the thread that moves the flag from false to true posts.
  bool expected = false;
  if (!state.access_failure_handling_queued.compare_exchange_strong(expected, true)) return;
  const std::string video_id = state.current_video_id.get().value_or(std::string());
  const std::string source_url = state.current_source_url.get();
  std::weak_ptr<MpvBackendHost> weak = player_;
  player->post_to_gui([weak, handler = std::move(handler), video_id, source_url] {
    auto target = weak.lock();
    if (target && target->is_window_available()) handler(video_id, source_url);
  });
}

std::shared_ptr<SpawnedThread> terminate_core_async(std::shared_ptr<MpvCore> core) {
  if (!core) return nullptr;
  // Detached first, so nothing the core still reports reaches the player while it goes away;
  // terminating can wait on libmpv, so it runs off the GUI thread.
  core->detach_handlers();
  auto thread = spawn("MpvShutdown", [core = std::move(core)] { core->terminate(); });
  track_ending_core(thread);
  return thread;
}

}  // namespace vt::player
