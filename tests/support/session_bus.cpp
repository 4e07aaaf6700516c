// SPDX-License-Identifier: MIT
#include "support/session_bus.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include "support/reporting_daemon.h"

namespace vt::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* ADDRESS_VARIABLE = "DBUS_SESSION_BUS_ADDRESS";
constexpr auto END_WAIT = 3s;

/// The display DISPLAY names and its root window; closed when it goes.
class RootWindow {
 public:
  RootWindow() {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem > 0) root_ = screens.data->root;
  }
  ~RootWindow() { xcb_disconnect(connection_); }
  RootWindow(const RootWindow&) = delete;
  RootWindow& operator=(const RootWindow&) = delete;

  /// The property `name`; nullopt when the window has none, or the display cannot be reached.
  [[nodiscard]] std::optional<RootProperty> read(const std::string& name) const {
    const xcb_atom_t atom = atom_of(name);
    if (atom == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 20),
        nullptr);
    if (reply == nullptr) return std::nullopt;
    std::optional<RootProperty> property;
    if (reply->type != XCB_ATOM_NONE) {
      const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
      property =
          RootProperty{reply->type, reply->format,
                       std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply)))};
    }
    std::free(reply);
    return property;
  }

  /// Sets the property `name` to `property`, or removes it with nullopt.
  void write(const std::string& name, const std::optional<RootProperty>& property) const {
    const xcb_atom_t atom = atom_of(name);
    if (atom == XCB_ATOM_NONE) return;
    if (property) {
      const auto items = static_cast<std::uint32_t>(property->value.size() / (property->format / 8));
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom, property->type,
                          static_cast<std::uint8_t>(property->format), items, property->value.data());
    } else {
      xcb_delete_property(connection_, root_, atom);
    }
    // A round trip: the server has taken the change before the connection closes.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  [[nodiscard]] xcb_atom_t atom_of(const std::string& name) const {
    if (root_ == XCB_WINDOW_NONE) return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

// What a program of ours and the accessibility bus it has started put on the display's root
// window: the bus's address, which its launcher publishes (and takes back as it ends, another's
// value with it), and the toolkit's record of the display's visuals.
constexpr const char* ACCESSIBILITY_BUS_PROPERTY = "AT_SPI_BUS";
constexpr std::array<const char*, 2> KEPT_PROPERTIES = {ACCESSIBILITY_BUS_PROPERTY, "GDK_VISUALS"};

/// Whether a process of the group `group` is still running (one that ended and waits for its
/// parent to read its status counts as ended: an orphan's may never be read).
bool group_running(int group) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    std::getline(stat_file, stat);
    // "pid (name) state ppid group ...": the name may hold spaces and parentheses.
    const std::size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    int process_group = 0;
    if (std::sscanf(stat.c_str() + after_name + 1, " %c %d %d", &state, &parent, &process_group) == 3 &&
        process_group == group && state != 'Z' && state != 'X')
      return true;
  }
  return false;
}

bool wait_for_child(int pid, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

OwnSessionBus::OwnSessionBus() {
  if (const char* given = std::getenv(ADDRESS_VARIABLE); given != nullptr && *given != '\0') return;
  const RootWindow display;
  for (const char* name : KEPT_PROPERTIES) found_.push_back(display.read(name));
  dir_ = std::make_unique<TempDir>("vt-bus");
  // What the bus starts (the accessibility bus's launcher among them) keeps its sockets beside
  // the bus's, and its output in the bus's log.
  const StartedDaemon started = start_reporting_daemon(
      {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3",
       "--address=unix:dir=" + dir_->path().string()},
      environment_with({"XDG_RUNTIME_DIR=" + dir_->path().string()}), dir_->path() / "bus.log");
  pid_ = started.pid;
  if (!started.error.empty()) {
    error_ = started.error;
    return;
  }
  ::setenv(ADDRESS_VARIABLE, started.first_line.c_str(), 1);
}

OwnSessionBus::~OwnSessionBus() {
  if (!dir_) return;
  // GLib ends a program by SIGTERM when the bus of its shared session connection goes (the
  // connection the toolkit, a file dialog or the settings back end made): the program would end
  // so after its tests, their status lost. The bus it is given outlives it; this one does not.
  if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); shared != nullptr) {
    g_dbus_connection_set_exit_on_close(shared, FALSE);
    g_object_unref(shared);
  }
  if (pid_ > 0) {
    // The bus first: the accessibility bus's launcher sees it go and ends, taking its own bus
    // with it; what is still running is told to end, then killed.
    ::kill(pid_, SIGTERM);
    if (!wait_for_child(pid_, END_WAIT)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + END_WAIT;
    while (group_running(pid_) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ::kill(-pid_, SIGKILL);
  }
  ::unsetenv(ADDRESS_VARIABLE);
  // The display's properties as they were; an accessibility bus that another program published
  // meanwhile stays.
  const RootWindow display;
  for (std::size_t i = 0; i < KEPT_PROPERTIES.size(); ++i) {
    const std::optional<RootProperty> now = display.read(KEPT_PROPERTIES[i]);
    if (now == found_[i]) continue;
    const bool anothers_bus = KEPT_PROPERTIES[i] == std::string_view(ACCESSIBILITY_BUS_PROPERTY) && now &&
                              now->value.find(dir_->path().string()) == std::string::npos;
    if (!anothers_bus) display.write(KEPT_PROPERTIES[i], found_[i]);
  }
}

}  // namespace vt::test
