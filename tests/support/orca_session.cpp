// SPDX-License-Identifier: MIT
#include "support/orca_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace vt::test {

namespace {

using namespace std::chrono_literals;

constexpr const char* START_MESSAGE = "Screen reader on.";

bool contains_after(const std::vector<std::string>& lines, std::size_t from, const std::string& text) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return true;
  }
  return false;
}

/// The one child of process `pid` (polled until it has one, `timeout` at most); -1 when none.
int only_child_of(int pid, std::chrono::milliseconds timeout) {
  const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  const auto deadline = OrcaSession::Clock::now() + timeout;
  while (true) {
    std::ifstream children(path);
    int child = -1;
    if (children >> child && child > 0) return child;
    if (OrcaSession::Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace

OrcaSession::OrcaSession(const TestDesktop& desktop, const SpeechdSandbox& speech,
                         const std::string& language)
    : speech_(speech), dir_("vt-orca") {
  if (!desktop.ok()) {
    error_ = "no desktop for Orca: " + desktop.error();
    return;
  }
  // Orca's own settings and caches stay in our folder; SPEECHD_ADDRESS (set by the speech
  // server) leads its speech there.
  std::vector<std::string> environment = desktop.environment();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    environment.push_back(std::string(name) + "=" + (dir_.path() / name).string());
  }
  // Orca's catalogue is chosen by LANGUAGE first, whatever locales the machine has.
  if (!language.empty()) {
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("LANGUAGE=", 0) == 0; });
    environment.push_back("LANGUAGE=" + language);
  }
  const std::string prefs = (dir_.path() / "prefs").string();
  const std::string debug = debug_path().string();
  const std::string output = (dir_.path() / "orca-output.txt").string();
  // Orca refuses to start beside another Orca of the same user anywhere on the machine: each
  // runs in a process namespace of its own, where it is the only one, so the tests that
  // listen to Orca run beside each other. It still hears its own desktop's accessibility bus
  // only, and the programs under test still see it as a running screen reader. The namespace
  // ends with Orca: whatever it started goes with it. Outside root, the user's own id is kept
  // inside (the D-Bus sessions check it).
  // unshare itself ends when the test process does (a test killed at its time limit included),
  // and Orca with it.
  std::vector<std::string> args = {
      "/usr/bin/setpriv", "--pdeathsig",         "KILL", "/usr/bin/unshare", "--pid", "--fork",
      "--mount-proc",     "--kill-child=SIGKILL"};
  if (::geteuid() != 0) args.emplace_back("--map-current-user");
  for (const char* arg : {"/usr/bin/orca", "-u", prefs.c_str(), "--debug-file", debug.c_str()})
    args.emplace_back(arg);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error_ = "cannot start /usr/bin/setpriv and /usr/bin/unshare (package util-linux)";
    return;
  }
  namespace_pid_ = pid;
  pid_ = only_child_of(pid, 10s);
  if (pid_ <= 0) {
    error_ = "Orca did not start in a namespace of its own: " + read_file(output);
    stop();
    return;
  }
  // It says so first, in its language: there the first line is awaited.
  const std::string started = language.empty() ? START_MESSAGE : "";
  const auto lines = wait_for_speech(started, 0, 60s);
  if (!contains_after(lines, 0, started)) {
    error_ = "Orca did not say it is on: " + read_file(output);
  }
}

OrcaSession::~OrcaSession() { stop(); }

std::filesystem::path OrcaSession::debug_path() const { return dir_.path() / "orca-debug.txt"; }

std::string OrcaSession::debug_log() const { return read_file(debug_path()); }

void OrcaSession::stop() {
  if (namespace_pid_ <= 0) return;
  // Orca is the first process of its namespace: a terminate reaches its own handler, and a
  // kill from out here ends it and the namespace; unshare then ends too.
  const int target = pid_ > 0 ? pid_ : namespace_pid_;
  ::kill(target, SIGTERM);
  const auto deadline = Clock::now() + 5s;
  while (::waitpid(namespace_pid_, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(target, SIGKILL);
      ::kill(namespace_pid_, SIGKILL);
      ::waitpid(namespace_pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  namespace_pid_ = -1;
  pid_ = -1;
}

std::vector<std::string> OrcaSession::wait_for_speech(const std::string& text, std::size_t from,
                                                      std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  auto lines = speech_.spoken();
  while (!contains_after(lines, from, text) && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    lines = speech_.spoken();
  }
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())),
                                  lines.end());
}

std::vector<std::string> OrcaSession::wait_until_quiet(std::chrono::milliseconds quiet,
                                                       std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  auto lines = speech_.spoken();
  auto changed_at = Clock::now();
  while (Clock::now() < deadline && Clock::now() - changed_at < quiet) {
    std::this_thread::sleep_for(50ms);
    auto now_lines = speech_.spoken();
    if (now_lines.size() != lines.size()) {
      lines = std::move(now_lines);
      changed_at = Clock::now();
    }
  }
  return lines;
}

}  // namespace vt::test
