// SPDX-License-Identifier: MIT
// Puts the dialog layer's player dialogs in the player's place for them (the player sits
// beside the dialogs in the layer order and cannot name them itself).
#pragma once

#include "services/tools/browser_sessions.h"

namespace vt {

/// Gives the player its dialogs (age-verification browser chooser, audio device chooser, lyrics,
/// bookmark label prompt, video information and comments), and starts the background lookup of
/// the default browser the chooser preselects, read from `browser_sources`. Start-up calls it
/// once, on the GUI thread, before a player window opens.
void install_player_dialogs(
    services::DefaultBrowserSources browser_sources = services::default_browser_sources_from_environment());

}  // namespace vt
