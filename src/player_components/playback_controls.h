// SPDX-License-Identifier: MIT
// What the user asks of the track in the player window: play or pause (a replay from the start
// once the track has ended), mute, volume 0..200, speed 0.25..4.0, relative seeks, jumps to a
// percentage, restart, and going to a typed time. Every outcome is spoken without cutting off
// speech under way; the state lives on the player and its libmpv core, none here.
#pragma once

#include "player_components/controller_interfaces.h"

namespace vt::player {

class PlaybackControls final : public PlaybackControlsApi {
 public:
  using PlaybackControlsApi::PlaybackControlsApi;

  void toggle_play_pause() override;
  void toggle_mute() override;
  /// Posts `announce_volume`, so the volume is spoken after the key or menu event is done.
  void change_volume(int amount) override;
  /// Speaks the volume the core holds now; nothing without a core or a volume.
  void announce_volume();
  void change_speed(double delta) override;
  void reset_speed() override;
  void seek_relative(double offset_seconds) override;
  void jump_to_percentage(int percentage) override;
  void restart() override;
  /// Asks for a time in the go-to-time dialog and seeks there when it lies within the track.
  void show_go_to_time_dialog() override;

 private:
  void say(const std::string& text);
};

}  // namespace vt::player
