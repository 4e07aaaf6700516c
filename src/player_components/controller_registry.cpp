// SPDX-License-Identifier: MIT
#include "player_components/controller_registry.h"

#include "base/errors.h"
#include "core/translations.h"
#include "player_components/controller_interfaces.h"
#include "player_components/player_core.h"

namespace vt::player {

std::string SubtitleApi::get_status_text() { return _("subtitle_status_off"); }
std::string LyricsApi::get_status_text() { return _("lyrics_status_unavailable"); }

std::size_t PlayerControllers::attached() const {
  std::size_t count = 0;
  for (const auto& slot : slots_) count += slot ? 1 : 0;
  return count;
}

void attach_player_controllers(PlayerCore& player, const std::shared_ptr<MpvLayer>& mpv_layer,
                               const ControllerFactories& factories) {
  for (std::size_t i = 0; i < CONTROLLER_COUNT; ++i) {
    const auto slot = static_cast<ControllerSlot>(i);
    if (!factories[i])
      throw Error(ErrorKind::State, "No controller for " + std::string(CONTROLLER_MEMBER_NAMES[i]));
    player.controllers.set(slot, factories[i](player, mpv_layer));
  }
}

}  // namespace vt::player
