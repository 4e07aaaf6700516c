// SPDX-License-Identifier: MIT
// The player's audio output device: the selectable list kept current from libmpv's
// "audio-device-list", cycling (Shift+F6) and the chooser (F6), the device preference of this
// program run applied to every new core, and the move to libmpv's automatic device when the
// device in use (or the saved one) disappears.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player_components/controller_interfaces.h"

namespace vt::player {

class AudioDeviceController final : public AudioDeviceApi {
 public:
  explicit AudioDeviceController(PlayerCore& player) : AudioDeviceApi(player) {}

  void cycle() override;
  void show_dialog() override;
  void apply_saved() override;
  void load_initial_list() override;
  /// libmpv's event thread: replaces the list whole and posts the missing-device check.
  void update_list(const MpvValue& devices) override;
  static constexpr int HEALTH_CHECK_MS = 500;
  static constexpr double STARTUP_GRACE_SECONDS = 2.0;
  static constexpr double RECOVERY_GRACE_SECONDS = 2.0;
  /// How far the position must advance between two samples to count as sound (seconds).
  static constexpr double AUDIBLE_PROGRESS_SECONDS = 0.03;
  /// The media restart is tried only while the track is stalled at its very start (seconds).
  static constexpr double STALLED_START_SECONDS = 0.5;

  void audit_playback() override;
  void shutdown() override;
  void reset_health() override;
  void retry_output() override;
  bool begin_readiness_check() override;
  void on_pause_changed(bool paused) override;
  void on_health_timer() override;
  void handle_mpv_log(const std::string& level, const std::string& component,
                      const std::string& message) override;

  /// Switches the core to `device` (a selectable record), keeping the position and the user's
  /// pause, stores the preference and speaks the device. True when it is now the output.
  bool select(const Record& device);
  /// GUI thread: moves the output to "auto" when `missing_device` is still missing and the
  /// generation is current. True when the output was moved.
  bool fallback_to_automatic(std::uint64_t generation, const std::string& missing_device);

  [[nodiscard]] std::uint64_t device_list_generation() const { return device_list_generation_.load(); }
  [[nodiscard]] std::uint64_t health_generation() const { return health_generation_.load(); }
  [[nodiscard]] bool check_pending() const { return pending_check_.has_value(); }
  /// Which recovery stages ran for this track: audio-track reload, media restart, core rebuild.
  [[nodiscard]] bool recovery_attempted() const { return recovery_attempted_; }
  [[nodiscard]] bool media_reload_attempted() const { return media_reload_attempted_; }
  [[nodiscard]] bool core_reload_attempted() const { return core_reload_attempted_; }
  /// The one line of audio diagnostics the recovery warnings end with.
  [[nodiscard]] std::string diagnostic_context() const;

 private:
  /// GUI thread: what `update_list` posts; decides the missing device against the saved one.
  void check_missing_device(std::uint64_t generation, const std::string& selected_device);
  void persist_automatic_device();
  /// The selectable devices for cycling or the chooser; none, after saying why, without a core
  /// that has an output device or without devices.
  [[nodiscard]] std::optional<std::vector<Record>> devices_to_offer() const;
  /// The core's "audio-device", empty when it cannot be read.
  [[nodiscard]] std::string current_device() const;
  void say(const std::string& text) const;

  // The audible-output monitor (GUI thread).
  void schedule_health_check(int delay_ms);
  void stop_health_timer();
  void start_stage();
  [[nodiscard]] bool health_is_current(std::uint64_t generation) const;
  /// One check's common steps: true when it ended (stale, paused, audible or within
  /// `grace_seconds`, re-armed as needed), false when the output is silent past the grace.
  bool check_settles(std::uint64_t generation, double grace_seconds);
  void verify_output(std::uint64_t generation);
  bool sample_is_audible();
  [[nodiscard]] std::optional<double> read_position() const;
  [[nodiscard]] double now_seconds() const;
  [[nodiscard]] double stage_elapsed() const;
  void mark_ready();
  [[nodiscard]] bool audio_track_expected() const;
  [[nodiscard]] bool playback_is_paused() const;
  [[nodiscard]] bool output_is_active() const;
  // The recovery ladder (GUI thread).
  void recover_output(std::uint64_t generation);
  void verify_recovery(std::uint64_t generation);
  bool restart_stalled_media_once();
  bool restart_mpv_core_once();
  void mark_failed();
  void recover_if_expected(std::uint64_t generation);

  std::atomic<std::uint64_t> device_list_generation_{0};
  std::mutex pending_mutex_;
  std::optional<std::pair<std::uint64_t, std::string>> device_fallback_pending_;

  std::atomic<std::uint64_t> health_generation_{0};  // read by the log watch on libmpv's thread
  std::optional<std::uint64_t> pending_check_;       // the generation of the armed check
  std::optional<double> stage_started_at_;
  std::optional<double> last_position_;
  bool recovery_attempted_ = false;
  bool media_reload_attempted_ = false;
  bool core_reload_attempted_ = false;
};

}  // namespace vt::player
