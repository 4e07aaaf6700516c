// SPDX-License-Identifier: MIT
// The stand-ins of the player controllers whose subsystems are not built yet, one class each,
// named for what it waits for: each accepts its calls and does nothing (no status, no device,
// no bookmark), so the window runs with the rest. Building one of these subsystems means giving
// its slot a real factory in default_player_controller_factories and deleting its stand-in.
#pragma once

#include "player_components/controller_registry.h"

namespace vt::player {

/// The factory of the stand-in for `slot`; none for a slot whose controller is built.
[[nodiscard]] ControllerFactory controller_stand_in_factory(ControllerSlot slot);

}  // namespace vt::player
