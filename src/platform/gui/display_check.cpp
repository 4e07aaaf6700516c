// SPDX-License-Identifier: MIT
#include "platform/gui/display_check.h"

#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace vt::platform {

namespace {

/// The value of `name`, or none when it is unset or empty.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

/// `text` as it can be shown on a terminal: a bounded length, control characters as '?'.
std::string printable(std::string_view text) {
  constexpr std::size_t MAX_SHOWN = 200;
  std::string shown;
  for (const char c : text.substr(0, MAX_SHOWN)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  if (text.size() > MAX_SHOWN) shown += "...";
  return shown;
}

/// The toolkit's --display argument ("--display NAME" or "--display=NAME"), read as GTK reads
/// it: up to a "--" that ends its options.
std::optional<std::string> display_argument(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") break;
    if (argument == "--display" && i + 1 < arguments.size()) return arguments[i + 1];
    if (argument.rfind("--display=", 0) == 0) return argument.substr(10);
  }
  return std::nullopt;
}

bool x11_answers(const std::optional<std::string>& name) {
  xcb_connection_t* connection = xcb_connect(name ? name->c_str() : nullptr, nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

bool wayland_answers(const std::optional<std::string>& name) {
  // GTK does not try Wayland without a runtime folder, where its sockets lie.
  if (!variable("XDG_RUNTIME_DIR")) return false;
  wl_display* display = wl_display_connect(name ? name->c_str() : nullptr);
  if (display == nullptr) return false;
  wl_display_disconnect(display);
  return true;
}

/// What was read for one backend that did not answer: "VARIABLE is not set", or "it cannot
/// connect to VARIABLE=value" (nothing is there, or what is there refuses this user).
std::string unanswered(const char* name, const std::optional<std::string>& value) {
  if (!value) return std::string(name) + " is not set";
  return "it cannot connect to " + std::string(name) + "=" + printable(*value);
}

}  // namespace

std::optional<std::string> unreachable_display(const std::vector<std::string>& arguments) {
  // A socket handed over is taken by the first connection made on it, which must be the
  // toolkit's.
  if (variable("WAYLAND_SOCKET")) return std::nullopt;
  const std::optional<std::string> argument = display_argument(arguments);
  const std::optional<std::string> backends = variable("GDK_BACKEND");
  bool wayland = !backends;
  bool x11 = !backends;
  for (std::string_view rest = backends.value_or(""); !rest.empty();) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (name == "broadway") return std::nullopt;
    wayland = wayland || name == "*" || name == "wayland";
    x11 = x11 || name == "*" || name == "x11";
  }
  if ((wayland && wayland_answers(argument)) || (x11 && x11_answers(argument))) return std::nullopt;

  const std::optional<std::string> wayland_display = variable("WAYLAND_DISPLAY");
  const std::optional<std::string> x11_display = variable("DISPLAY");
  std::string why;
  if (!wayland && !x11) {
    why = "GDK_BACKEND=" + printable(*backends) + " names no display the program can use";
  } else if (argument) {
    // The argument names the display for every backend.
    why = "it cannot connect to " + printable(*argument) + ", the display --display names";
  } else if (wayland && x11 && !wayland_display && !x11_display) {
    why = "neither WAYLAND_DISPLAY nor DISPLAY is set";
  } else {
    if (wayland) why = unanswered("WAYLAND_DISPLAY", wayland_display);
    if (wayland && x11) why += ", and ";
    if (x11) why += unanswered("DISPLAY", x11_display);
  }
  if (backends && (wayland || x11)) why += " (GDK_BACKEND=" + printable(*backends) + ")";
  if (wayland && wayland_display && !argument && !variable("XDG_RUNTIME_DIR"))
    why += "; XDG_RUNTIME_DIR, where its socket lies, is not set";
  return why;
}

}  // namespace vt::platform
