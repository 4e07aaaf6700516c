// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/threads.h"

extern char** environ;

namespace vt::platform {

namespace {

std::atomic<Shell*> g_replacement{nullptr};

/// How long a starting xdg-open may take to say it failed. After that it is taken to have
/// handed the address over (some handlers stay in the foreground with their application).
constexpr auto XDG_OPEN_VERDICT_WAIT = std::chrono::milliseconds(1500);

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
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  const bool opened = uri != nullptr && open_uri(uri);
  g_free(uri);
  g_object_unref(file);
  return opened;
}

}  // namespace vt::platform
