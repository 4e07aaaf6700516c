// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/threads.h"

extern char** environ;

namespace vt::platform {

namespace {

std::atomic<Shell*> g_replacement{nullptr};

/// How long a starting xdg-open may take to say it failed. After that it is taken to have
/// handed the address over (some handlers stay in the foreground with their application).
constexpr auto XDG_OPEN_VERDICT_WAIT = std::chrono::milliseconds(1500);

/// How long the file manager may take to accept a reveal before its folder is opened instead.
constexpr int FILE_MANAGER_CALL_TIMEOUT_MS = 2000;

/// The file:// address of `path`, as file managers take it; empty when GIO cannot make one.
std::string file_uri(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return text;
}

/// A session bus is there to ask: its address is given, or the user's runtime folder holds
/// its socket. Without one GLib would try to start a bus of its own.
bool has_session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime != nullptr && *runtime != '\0' &&
         std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

/// Asks the session's file manager to show `uri` selected; true when it accepted.
bool show_in_file_manager(const std::string& uri) {
  if (!has_session_bus()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  const gchar* items[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      FILE_MANAGER_CALL_TIMEOUT_MS, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

/// Runs `xdg-open uri` without a shell; true when it reported success or is still running.
bool run_xdg_open(const std::string& uri) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::string program = "xdg-open";
  std::string argument = uri;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  const auto deadline = std::chrono::steady_clock::now() + XDG_OPEN_VERDICT_WAIT;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: it found a handler that stays in the foreground. Reap it later.
  (void)vt::spawn("ShellOpenReaper", [pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  });
  return true;
}

}  // namespace

Shell& shell() {
  static DesktopShell desktop;
  Shell* replacement = g_replacement.load();
  return replacement != nullptr ? *replacement : desktop;
}

Shell* set_shell(Shell* replacement) { return g_replacement.exchange(replacement); }

bool DesktopShell::open_uri(const std::string& uri) {
  // A text beginning with "-" is no address, and xdg-open would take it for an option.
  if (uri.empty() || uri.front() == '-') return false;
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
  g_clear_error(&error);
  return run_xdg_open(uri);
}

bool DesktopShell::open_path(const std::filesystem::path& path) {
  const std::string uri = file_uri(path);
  return !uri.empty() && open_uri(uri);
}

bool DesktopShell::reveal_path(const std::filesystem::path& path) {
  const std::string uri = file_uri(path);
  if (uri.empty()) return false;
  if (show_in_file_manager(uri)) return true;
  // No file manager on the bus speaks the interface: its folder is the next best thing.
  return open_path(path.parent_path().empty() ? path : path.parent_path());
}

}  // namespace vt::platform
