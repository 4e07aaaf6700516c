// SPDX-License-Identifier: MIT
// The browser chooser the player shows when a video asks for the viewer's age. The dialog
// belongs to the dialog layer, which this layer cannot name: the application puts it in place
// at start-up, and tests put a fake in its place.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace vt::player {

/// Shows the chooser over `parent`, starting on `selected_browser` (empty: the system's default
/// browser); `open_browser` runs on each press of its open-the-site button. Gives the chosen
/// session's spec ("BROWSER[:PROFILE]") after Retry, empty text when it was closed.
using AgeVerificationChooser = std::function<std::string(
    wxWindow* parent, const std::string& selected_browser, std::function<void()> open_browser)>;

/// Puts `chooser` in place and returns the one it replaces. GUI thread.
AgeVerificationChooser set_age_verification_chooser(AgeVerificationChooser chooser);
/// The chooser in place; empty until one is set (the player then counts the chooser as closed).
[[nodiscard]] const AgeVerificationChooser& age_verification_chooser();

}  // namespace vt::player
