// SPDX-License-Identifier: MIT
// A stand-in for the player window as the mpv backend sees it: it owns the backend and the
// runtime state, records what the backend asks of it and queues what is posted to the GUI
// thread until the test runs it (in its own queue, or in a dispatcher a test gives it).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/dispatcher.h"
#include "player_components/mpv/backend_controller.h"

namespace vt::test {

class PlayerStandIn final : public player::MpvBackendHost {
 public:
  /// Made through `make`: the backend holds the stand-in weakly.
  static std::shared_ptr<PlayerStandIn> make(std::shared_ptr<player::MpvLayer> layer,
                                             player::MpvBackendConfig config) {
    auto stand_in = std::make_shared<PlayerStandIn>();
    player::initialize_player_runtime_state(stand_in->state, stand_in->settings);
    stand_in->backend =
        std::make_unique<player::MpvBackendController>(stand_in, std::move(layer), std::move(config));
    return stand_in;
  }
  ~PlayerStandIn() override {
    if (on_destroyed) on_destroyed();
  }

  player::PlayerRuntimeState& runtime_state() override { return state; }
  PlayerSettings& player_settings() override { return settings; }
  std::optional<PlayerSettingsValues> player_settings_values() override { return values; }
  std::int64_t video_panel_handle() override { return panel_handle; }
  bool is_window_available() override {
    pass_gate();
    return available.load();
  }
  void post_to_gui(std::function<void()> task) override {
    if (gui) {
      gui->post(std::move(task));
      return;
    }
    std::lock_guard lock(mutex);
    posted.push_back(std::move(task));
  }
  void configure_subtitles(player::MpvCore&) override { record("configure_subtitles"); }
  void setup_subtitle_observers(player::MpvCore& core) override {
    record("setup_subtitle_observers");
    if (subtitle_observers_fail) throw Error("subtitle observer refused");
    core.observe_property(
        "sub-text", player::MpvFormat::String,
        [this](const std::string& name, const player::MpvValue& value) { note(name, value); });
  }
  void get_initial_audio_devices() override { record("get_initial_audio_devices"); }
  void apply_saved_audio_device() override { record("apply_saved_audio_device"); }
  void apply_repeat_mode_to_mpv() override { backend->apply_repeat_mode(); }
  void media_loading_on_start_file() override { record("media_loading_on_start_file"); }
  void media_loading_on_file_loaded() override { record("media_loading_on_file_loaded"); }
  void on_mpv_log_message(const std::string& level, const std::string& component,
                          const std::string& message) override {
    pass_gate();
    {
      std::lock_guard lock(mutex);
      log_lines.push_back(level + " [" + component + "] " + message);
    }
    if (route_log_to_backend) backend->log_message(level, component, message);
  }
  void handle_media_title(const std::string& name, const player::MpvValue& value) override {
    note(name, value);
  }
  void handle_metadata(const std::string& name, const player::MpvValue& value) override { note(name, value); }
  void handle_playback_time(const std::string& name, const player::MpvValue& value) override {
    // As the window's observer does: the last whole second, for a core rebuild.
    if (value.is_number()) state.last_known_position = static_cast<std::int64_t>(value.get<double>());
    note(name, value);
  }
  void handle_pause_change(const std::string& name, const player::MpvValue& value) override {
    note(name, value);
  }
  void handle_duration_change(const std::string& name, const player::MpvValue& value) override {
    note(name, value);
  }
  void handle_audio_device_list_change(const std::string& name, const player::MpvValue& value) override {
    note(name, value);
  }
  void handle_eof_reached(const std::string& name, const player::MpvValue& value) override {
    note(name, value);
  }
  void on_playback_started(const player::MpvValue& event) override { note("playback-restart", event); }
  void handle_end_file(const player::MpvValue& event) override { note("end-file", event); }
  void show_error_box(const std::string& message, const std::string& caption) override {
    record("box: " + caption + " | " + message);
  }
  void cleanup_instance() override { record("cleanup_instance"); }
  void destroy_window() override { record("destroy_window"); }
  void audio_device_handle_mpv_log(const std::string&, const std::string&,
                                   const std::string& message) override {
    record("audio log: " + message);
    if (listener_fails) throw Error("listener failed");
  }
  void subtitle_handle_mpv_log(const std::string&, const std::string&, const std::string& message) override {
    record("subtitle log: " + message);
  }
  void restart_loading_deadline() override { record("restart_loading_deadline"); }
  std::function<void(const std::string&, const std::string&)> access_failure_handler() override {
    if (!has_event_controller) return {};
    return [this](const std::string& video_id, const std::string& source_url) {
      record("access failure: " + video_id + " | " + source_url);
    };
  }
  std::optional<std::string> read_main_setting(const std::string& key) override {
    if (!has_settings_store) return std::nullopt;
    auto found = settings_store.find(key);
    return found == settings_store.end() ? std::string() : found->second;
  }
  bool write_main_setting(const std::string& key, const std::string& value) override {
    if (!has_settings_store) return false;
    settings_store[key] = value;
    return true;
  }
  void update_download_cookie_browser(const std::string& spec) override {
    if (has_download_manager) record("download browser: " + spec);
  }

  /// Runs what was posted so far (and what that posts), on the calling thread.
  std::size_t run_posted() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex);
        if (posted.empty()) return ran;
        task = std::move(posted.front());
        posted.pop_front();
      }
      task();
      ++ran;
    }
  }
  /// Runs posted work until `done` answers true; false after a generous bound.
  bool wait_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      run_posted();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run_posted();
    return done();
  }

  std::vector<std::string> calls_copy() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::vector<std::pair<std::string, player::MpvValue>> notes_copy() {
    std::lock_guard lock(mutex);
    return notes;
  }
  std::size_t count_notes(const std::string& name) {
    std::lock_guard lock(mutex);
    std::size_t count = 0;
    for (const auto& entry : notes) count += entry.first == name ? 1 : 0;
    return count;
  }
  bool has_note(const std::string& name, const player::MpvValue& value) {
    std::lock_guard lock(mutex);
    for (const auto& entry : notes) {
      if (entry.first == name && entry.second == value) return true;
    }
    return false;
  }
  std::size_t count_calls(const std::string& call) {
    std::lock_guard lock(mutex);
    std::size_t count = 0;
    for (const auto& entry : calls) count += entry == call ? 1 : 0;
    return count;
  }
  bool has_call(const std::string& call) {
    std::lock_guard lock(mutex);
    for (const auto& entry : calls) {
      if (entry == call) return true;
    }
    return false;
  }
  std::size_t pending_posts() {
    std::lock_guard lock(mutex);
    return posted.size();
  }

  player::PlayerRuntimeState state;
  PlayerSettings settings;
  std::optional<PlayerSettingsValues> values = PlayerSettingsValues{};
  std::int64_t panel_handle = 4242;
  std::atomic<bool> available{true};
  bool subtitle_observers_fail = false;
  bool route_log_to_backend = false;
  bool listener_fails = false;
  bool has_event_controller = true;
  bool has_settings_store = true;
  bool has_download_manager = true;
  std::map<std::string, std::string> settings_store;
  std::unique_ptr<player::MpvBackendController> backend;
  std::vector<std::string> log_lines;
  /// Where posted work goes instead of the stand-in's own queue: a task there may hold the
  /// stand-in's last owner.
  std::shared_ptr<Dispatcher> gui;
  /// Runs once, in the first call of a core handler that reaches the stand-in (a note, a log
  /// line or the window check), on the thread that makes it: a test holds the handler there.
  std::function<void()> gate;
  /// Runs as the stand-in ends, on the thread that ends it.
  std::function<void()> on_destroyed;

 private:
  void pass_gate() {
    std::function<void()> once;
    {
      std::lock_guard lock(mutex);
      once = std::move(gate);
      gate = nullptr;
    }
    if (once) once();
  }
  void record(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
  void note(const std::string& name, const player::MpvValue& value) {
    pass_gate();
    std::lock_guard lock(mutex);
    notes.emplace_back(name, value);
  }

  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, player::MpvValue>> notes;
  std::deque<std::function<void()>> posted;
};

}  // namespace vt::test
