// SPDX-License-Identifier: MIT
#include "support/test_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace vt::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: a loaded machine starts an X server slowly.
constexpr auto DESKTOP_START_WAIT = 30s;

bool ended(int pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

/// One entry of an X authority file: a key (an MIT-MAGIC-COOKIE-1) for `number` ("" for any) of
/// the displays of `family` at `address`, each field after its length, big-endian.
std::string display_key(std::uint16_t family, const std::string& address, const std::string& number,
                        const std::string& cookie) {
  std::string entry;
  const auto add = [&entry](std::uint16_t value) {
    entry.push_back(static_cast<char>(value >> 8));
    entry.push_back(static_cast<char>(value & 0xff));
  };
  add(family);
  for (const std::string& field : {address, number, std::string("MIT-MAGIC-COOKIE-1"), cookie}) {
    add(static_cast<std::uint16_t>(field.size()));
    entry += field;
  }
  return entry;
}

constexpr std::uint16_t ANY_ADDRESS = 0xffff;  // FamilyWild
constexpr std::uint16_t THIS_MACHINE = 256;    // FamilyLocal: the displays of this host's sockets

std::string random_cookie() {
  std::string cookie(16, '\0');
  std::random_device source;
  for (char& byte : cookie) byte = static_cast<char>(source() & 0xff);
  return cookie;
}

/// The X authority files of this process's live desktops, newest last, and what XAUTHORITY
/// named before the first: XAUTHORITY names the newest's file, else that.
struct ProcessKeys {
  std::mutex lock;
  bool found = false;
  std::optional<std::string> before;
  std::vector<std::string> live;

  void name_the_newest() const {
    if (!live.empty()) {
      ::setenv("XAUTHORITY", live.back().c_str(), 1);
    } else if (before) {
      ::setenv("XAUTHORITY", before->c_str(), 1);
    } else {
      ::unsetenv("XAUTHORITY");
    }
  }
};

ProcessKeys& process_keys() {
  static ProcessKeys keys;
  return keys;
}

void write_key_file(const std::filesystem::path& path, const std::string& keys) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << keys;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace);
}

/// Runs `args` to its end with `environment`; what it printed, or none when it failed.
std::optional<std::string> output_of(const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int pid = spawn_in_own_group(args, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n = 0; pid > 0 && (n = ::read(pipe_fds[0], buffer, sizeof(buffer))) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

}  // namespace

std::vector<std::string> TestDesktop::environment() const {
  // The accessibility bus is found through the session bus (or the display), never inherited.
  std::vector<std::string> out = environment_with(
      {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "XAUTHORITY=" + keys_});
  std::erase_if(out, [](const std::string& entry) { return entry.rfind("AT_SPI_BUS_ADDRESS=", 0) == 0; });
  return out;
}

std::string TestDesktop::set_keyboard_layouts(const std::string& layouts, const std::string& options) const {
  const std::vector<std::string> environment = this->environment();
  // An empty -option first clears the options of an earlier call.
  std::vector<std::string> command = {"/usr/bin/setxkbmap", "-layout", layouts, "-option", ""};
  if (!options.empty()) command.insert(command.end(), {"-option", options});
  if (!output_of(command, environment))
    return "setxkbmap could not set the layouts " + layouts + " (package x11-xkb-utils)";
  const std::string query = output_of({"/usr/bin/setxkbmap", "-query"}, environment).value_or("");
  if (query.find("layout:     " + layouts + "\n") == std::string::npos)
    return "the desktop's keyboard is not " + layouts + ":\n" + query;
  if (!options.empty() && query.find("options:    " + options + "\n") == std::string::npos)
    return "the desktop's keyboard options are not " + options + ":\n" + query;
  return {};
}

TestDesktop::TestDesktop() : dir_("vt-desktop") {
  start_display();
  if (ok()) start_session_bus();
  if (ok()) start_window_manager();
  if (ok()) settle_keyboard_map();
}

TestDesktop::~TestDesktop() {
  stop_process_group(manager_pid_);
  stop_process_group(bus_pid_);
  stop_process_group(server_pid_);
  if (keys_.empty()) return;
  ProcessKeys& process = process_keys();
  const std::lock_guard<std::mutex> hold(process.lock);
  std::erase(process.live, keys_);
  process.name_the_newest();
}

void TestDesktop::pause_window_manager() const {
  if (manager_pid_ > 0) ::kill(manager_pid_, SIGSTOP);
}

void TestDesktop::resume_window_manager() const {
  if (manager_pid_ > 0) ::kill(manager_pid_, SIGCONT);
}

std::string TestDesktop::active_window_title() const {
  std::string title =
      output_of({"/usr/bin/xdotool", "getactivewindow", "getwindowname"}, environment()).value_or("");
  while (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

void TestDesktop::start_session_bus() {
  // The daemon prints its address once it listens, on a socket in this desktop's folder (the
  // session's own settings would put it in /tmp); services it starts (the accessibility bus)
  // inherit this desktop's display.
  const auto started = start_reporting_daemon(
      {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3",
       "--address=unix:dir=" + dir_.path().string()},
      environment_with({"DISPLAY=" + display_, "XAUTHORITY=" + keys_}), dir_.path() / "dbus.log");
  bus_pid_ = started.pid;
  if (!started.error.empty()) {
    error_ = started.error;
    return;
  }
  bus_address_ = started.first_line;
}

void TestDesktop::start_display() {
  // The server picks a free display number and writes it to the pipe once it accepts clients,
  // clients that show its key.
  const std::string cookie = random_cookie();
  const std::filesystem::path server_key = dir_.path() / "server-key";
  write_key_file(server_key, display_key(ANY_ADDRESS, "", "", cookie));
  const auto started =
      start_reporting_daemon({"/usr/bin/Xvfb", "-displayfd", "3", "-auth", server_key.string(), "-screen",
                              "0", "1280x1024x24", "-nolisten", "tcp"},
                             environment_with({}), dir_.path() / "xvfb.log");
  server_pid_ = started.pid;
  if (!started.error.empty()) {
    error_ = started.error;
    return;
  }
  display_ = ":" + started.first_line;
  // Its key first, for this machine's socket of its number alone: a key the file had for a
  // display of that number once (a stale one of the home's) is not found before it.
  char host[256] = {};
  (void)::gethostname(host, sizeof host - 1);
  ProcessKeys& process = process_keys();
  const std::lock_guard<std::mutex> hold(process.lock);
  const char* inherited = std::getenv("XAUTHORITY");
  if (!process.found) {
    process.found = true;
    if (inherited != nullptr) process.before = inherited;
  }
  keys_ = (dir_.path() / "xauthority").string();
  write_key_file(keys_,
                 display_key(THIS_MACHINE, host, started.first_line, cookie) +
                     (inherited != nullptr && *inherited != '\0' ? read_file(inherited) : std::string()));
  process.live.push_back(keys_);
  process.name_the_newest();
}

void TestDesktop::start_window_manager() {
  // Openbox runs its start-up command once it manages the screen.
  const std::filesystem::path ready = dir_.path() / "wm-ready";
  const std::string log = (dir_.path() / "openbox.log").string();
  std::vector<std::string> environment = this->environment();
  environment.push_back("HOME=" + dir_.path().string());
  environment.push_back("XDG_CONFIG_HOME=" + (dir_.path() / "config").string());
  environment.push_back("XDG_CACHE_HOME=" + (dir_.path() / "cache").string());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  manager_pid_ = spawn_in_own_group(
      {"/usr/bin/openbox", "--sm-disable", "--startup", "/usr/bin/touch " + ready.string()}, environment,
      &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (manager_pid_ <= 0) {
    error_ = "cannot start /usr/bin/openbox (package openbox)";
    return;
  }
  const auto deadline = Clock::now() + DESKTOP_START_WAIT;
  while (!std::filesystem::exists(ready)) {
    if (ended(manager_pid_)) {
      manager_pid_ = -1;
      error_ = "openbox ended at start: " + read_file(log);
      return;
    }
    if (Clock::now() >= deadline) {
      error_ = "openbox did not start in time: " + read_file(log);
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

void TestDesktop::settle_keyboard_map() {
  // The X server changes the keyboard map once, at the first synthetic key (the test keyboard's
  // map takes the core keyboard's place), and openbox then grabs its key bindings again. A
  // test's first shortcut for the window manager (Alt+F4 most often) that comes while it does
  // reaches the window instead, and the window stays open. So the first key is pressed here, a
  // Shift with no window to take it, and the desktop is ready once openbox has taken the change:
  // it answers a change of the desktop count asked after the key only once it handled the key's
  // map change, and it handles its events in order.
  const std::vector<std::string> environment = this->environment();
  if (!output_of({"/usr/bin/xdotool", "key", "shift"}, environment)) {
    error_ = "xdotool could not press a key on the test display (package xdotool)";
    return;
  }
  const std::string desktops = output_of({"/usr/bin/xdotool", "get_num_desktops"}, environment).value_or("");
  const int count = std::atoi(desktops.c_str());
  if (count <= 0) {
    error_ = "openbox gives no desktop count: " + desktops;
    return;
  }
  // One more desktop, then the count it had.
  for (const int wanted : {count + 1, count}) {
    const std::string text = std::to_string(wanted);
    (void)output_of({"/usr/bin/xdotool", "set_num_desktops", text}, environment);
    const auto deadline = Clock::now() + DESKTOP_START_WAIT;
    while (output_of({"/usr/bin/xdotool", "get_num_desktops"}, environment).value_or("") != text + "\n") {
      if (Clock::now() >= deadline) {
        error_ = "openbox did not take the desktop count " + text + " in time";
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
}

}  // namespace vt::test
