// SPDX-License-Identifier: MIT
#include "support/orca_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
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

/// Whether a live process named "orca" runs. Orca refuses to start beside another one of the
/// same user, wherever that one runs.
bool other_orca_runs() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) == 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ...": a zombie no longer counts.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
    if (line.compare(open + 1, close - open - 1, "orca") == 0 && line[close + 2] != 'Z') {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

}  // namespace

OrcaSession::OrcaSession(const TestDesktop& desktop, const SpeechdSandbox& speech)
    : speech_(speech), dir_("vt-orca") {
  if (!desktop.ok()) {
    error_ = "no desktop for Orca: " + desktop.error();
    return;
  }
  if (std::getenv("VT_OUTSIDE_ORCA_QUEUE") != nullptr) {
    error_ =
        "this test starts Orca but runs outside the screen reader's queue: name its suite for "
        "Orca (see tests/e2e/CMakeLists.txt)";
    return;
  }
  // One Orca at a time on this machine (Orca refuses to start beside another of the same
  // user, wherever it runs): the lock orders the test programs that want one, and an Orca left
  // by something else is waited for. Each hears its own desktop's accessibility bus only.
  lock_fd_ = ::open("/tmp/vt-orca.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  const auto lock_deadline = Clock::now() + 300s;
  while (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (Clock::now() >= lock_deadline) {
      error_ = "another test held Orca for too long";
      return;
    }
    std::this_thread::sleep_for(100ms);
  }
  const auto alone_deadline = Clock::now() + 30s;
  while (other_orca_runs()) {
    if (Clock::now() >= alone_deadline) {
      error_ = "another Orca runs on this machine";
      return;
    }
    std::this_thread::sleep_for(100ms);
  }
  // Orca's own settings and caches stay in our folder; SPEECHD_ADDRESS (set by the speech
  // server) leads its speech there.
  std::vector<std::string> environment = desktop.environment();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    environment.push_back(std::string(name) + "=" + (dir_.path() / name).string());
  }
  const std::string prefs = (dir_.path() / "prefs").string();
  const std::string debug = (dir_.path() / "orca-debug.txt").string();
  const std::string output = (dir_.path() / "orca-output.txt").string();
  std::vector<std::string> args = {"/usr/bin/orca", "-u", prefs, "--debug-file", debug};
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
    error_ = "cannot start /usr/bin/orca (package orca)";
    return;
  }
  pid_ = pid;
  const auto lines = wait_for_speech(START_MESSAGE, 0, 60s);
  if (!contains_after(lines, 0, START_MESSAGE)) {
    error_ = "Orca did not say it is on: " + read_file(output);
  }
}

OrcaSession::~OrcaSession() {
  stop();
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void OrcaSession::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + 5s;
  while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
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
