// SPDX-License-Identifier: MIT
// The property controller in its slot: libmpv's property notifications and its
// "playback-restart" event reach the controller, which sees the player through a small host.
#pragma once

#include <memory>

#include "player_components/controller_interfaces.h"
#include "player_components/property_controller.h"

namespace vt::player {

class PropertySlot final : public PropertyApi {
 public:
  explicit PropertySlot(PlayerCore& player);
  ~PropertySlot() override;

  void handle_media_title(const std::string& name, const MpvValue& value) override;
  void handle_metadata(const std::string& name, const MpvValue& value) override;
  void handle_playback_time(const std::string& name, const MpvValue& value) override;
  void handle_pause_change(const std::string& name, const MpvValue& value) override;
  void handle_duration_change(const std::string& name, const MpvValue& value) override;
  void schedule_playback_started(const MpvValue& event) override;
  void update_position() override;
  void confirm_playback_ready() override;

 private:
  class Host;
  std::shared_ptr<Host> host_;
  std::unique_ptr<MpvPropertyController> controller_;
};

}  // namespace vt::player
