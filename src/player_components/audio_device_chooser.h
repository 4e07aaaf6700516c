// SPDX-License-Identifier: MIT
// The audio output device chooser the player shows on F6. The dialog belongs to the dialog
// layer, which this layer cannot name: the application puts it in place at start-up, and tests
// put a fake in its place.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

class wxWindow;

namespace vt::player {

/// Shows the chooser over `parent` with `devices` (selectable device records), preselecting
/// `current_device`; the `name` of the chosen row after OK, none when it was closed.
using AudioDeviceChooser = std::function<std::optional<std::string>(
    wxWindow* parent, const std::vector<Record>& devices, const std::string& current_device)>;

/// Puts `chooser` in place and returns the one it replaces. GUI thread.
AudioDeviceChooser set_audio_device_chooser(AudioDeviceChooser chooser);
/// The chooser in place; empty until one is set (the chooser then counts as closed).
[[nodiscard]] const AudioDeviceChooser& audio_device_chooser();

}  // namespace vt::player
