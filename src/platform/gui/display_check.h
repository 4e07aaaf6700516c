// SPDX-License-Identifier: MIT
// Whether the toolkit will find a display to open, asked before the program makes anything. GTK
// started without one (a console, an ssh session without X forwarding, another user's desktop
// that lets no one else in) fails to open the display, and the toolkit then ends the process in
// a crash of its own while it tries to show why. The check follows GTK's own choice: the
// backends GDK_BACKEND allows (every one when it is not set), Wayland first, on the socket
// WAYLAND_DISPLAY names (wayland-0 when unset) in XDG_RUNTIME_DIR, then X11, on the display
// DISPLAY names, either one replaced by the toolkit's own --display argument. It connects to
// each as the toolkit would and lets go at once; it makes nothing on disk.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vt::platform {

/// Why no display answers, as the end of a sentence naming what was read ("neither
/// WAYLAND_DISPLAY nor DISPLAY is set", "it cannot connect to DISPLAY=:5"); none when one answers,
/// or when the toolkit is told to use what this cannot look for (a Broadway server, a Wayland
/// socket handed over in WAYLAND_SOCKET). `arguments` is the command line, the program's name
/// first.
[[nodiscard]] std::optional<std::string> unreachable_display(const std::vector<std::string>& arguments);

}  // namespace vt::platform
