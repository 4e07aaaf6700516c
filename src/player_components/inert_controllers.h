// SPDX-License-Identifier: MIT
// Stand-ins for the controllers that are not built yet: each accepts its calls and does
// nothing (a key is passed on to the toolkit), so the window runs with the rest.
#pragma once

#include "player_components/controller_registry.h"

namespace vt::player {

/// The factory of an inert controller for `slot`; none for the lifecycle and backend slots,
/// which always have real controllers.
[[nodiscard]] ControllerFactory inert_controller_factory(ControllerSlot slot);

}  // namespace vt::player
