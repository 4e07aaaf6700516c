// SPDX-License-Identifier: MIT
#include "support/test_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "support/x_access.h"

namespace vt::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: a loaded machine starts an X server slowly.
constexpr auto DESKTOP_START_WAIT = 30s;

bool ended(int pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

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

/// What stands at `path`, for a message: "a link of uid 1901's stands there (to /tmp/x)".
std::string what_stands_at(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? "nothing stands there now" : std::string(std::strerror(errno));
  const std::string owner =
      info.st_uid == ::geteuid() ? "this user's" : "uid " + std::to_string(info.st_uid) + "'s";
  if (!S_ISLNK(info.st_mode))
    return std::string(S_ISDIR(info.st_mode) ? "a folder" : "a file") + " of " + owner + " stands there";
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return "a link of " + owner + " stands there" + (target.empty() ? "" : " (to " + target + ")");
}

/// Why Xvfb, whose output `log` holds, ended at start. An X server run by any user but root
/// writes its keyboard map to a fixed name in /tmp (/tmp/server-<display>.xkm) and ends when
/// xkbcomp cannot make it there, its log leading with other lines.
std::string why_the_server_ended(const std::string& log) {
  static const std::regex refused(R"re(Cannot open "([^"\n]+\.xkm)" to write keyboard description)re");
  std::smatch found;
  if (!std::regex_search(log, found, refused)) return log;
  const std::string path = found[1];
  return "it could not write its keyboard map to " + path + ": " + what_stands_at(path) +
         ". An X server run by any user but root writes its keyboard map to that fixed name in /tmp, "
         "which another user of the machine may take first; behind a wall (tools/test_wall) the run has "
         "a /tmp of its own. Its log: " +
         log;
}

}  // namespace

std::vector<std::string> TestDesktop::environment() const {
  // The accessibility bus is found through the session bus (or the display), never inherited.
  std::vector<std::string> out =
      environment_with({"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_});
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
}

void TestDesktop::end_display() { stop_process_group(server_pid_); }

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
  const auto started =
      start_reporting_daemon({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3",
                              "--address=unix:dir=" + dir_.path().string()},
                             environment_with({"DISPLAY=" + display_}), dir_.path() / "dbus.log");
  bus_pid_ = started.pid;
  if (!started.error.empty()) {
    error_ = started.error;
    return;
  }
  bus_address_ = started.first_line;
}

void TestDesktop::start_display() {
  // The server lets in no one without its key, which serves once to let in this user's
  // processes (x_access.h). It never resets: a reset, when its last client goes, would forget
  // whom it lets in.
  const std::filesystem::path key_file = dir_.path() / "xkey";
  std::string key;
  if (error_ = write_x_key(key_file, key); !error_.empty()) return;
  // The server picks a free display number and writes it to the pipe once it accepts clients.
  const std::filesystem::path log = dir_.path() / "xvfb.log";
  const auto started =
      start_reporting_daemon({"/usr/bin/Xvfb", "-displayfd", "3", "-auth", key_file.string(), "-noreset",
                              "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                             environment_with({}), log);
  server_pid_ = started.pid;
  if (!started.error.empty()) {
    const std::string output = read_file(log);
    error_ = output.empty() ? started.error : "Xvfb did not start: " + why_the_server_ended(output);
    return;
  }
  display_ = ":" + started.first_line;
  error_ = admit_user(std::atoi(started.first_line.c_str()), key, ::geteuid());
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
