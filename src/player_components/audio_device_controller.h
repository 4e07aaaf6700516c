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
  void audit_playback() override {}
  void shutdown() override;
  void reset_health() override {}

  /// Switches the core to `device` (a selectable record), keeping the position and the user's
  /// pause, stores the preference and speaks the device. True when it is now the output.
  bool select(const Record& device);
  /// GUI thread: moves the output to "auto" when `missing_device` is still missing and the
  /// generation is current. True when the output was moved.
  bool fallback_to_automatic(std::uint64_t generation, const std::string& missing_device);

  [[nodiscard]] std::uint64_t device_list_generation() const { return device_list_generation_.load(); }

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

  std::atomic<std::uint64_t> device_list_generation_{0};
  std::mutex pending_mutex_;
  std::optional<std::pair<std::uint64_t, std::string>> device_fallback_pending_;
};

}  // namespace vt::player
