// SPDX-License-Identifier: MIT
#include "support/test_runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/c_strings.h"
#include "support/stranger.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vt::test {

namespace {

constexpr const char* RUNNER_RUNTIME = "VT_RUNNER_RUNTIME_DIR";
// Set in a test program that made its own temporary folder, for the programs it starts.
constexpr const char* PROGRAM_FOLDER = "VT_TEST_PROGRAM_FOLDER";

bool alive(int pid) { return ::kill(pid, 0) == 0; }

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

OwnFolder::OwnFolder(const fs::path& folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    refused_ = std::string("cannot be opened without following a link: ") + std::strerror(errno);
  } else if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    refused_ = "is not this user's alone (owner uid " + std::to_string(info.st_uid) + ", mode " +
               mode_text(info.st_mode) + ")";
  }
  if (!refused_.empty() && fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

OwnFolder::~OwnFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// Read with plain system calls: a process that ends while it is read makes read() fail with
// ESRCH, which a stream turns into an exception, and this runs in a destructor at the end of a
// test program.
std::vector<std::string> arguments_of(int pid) {
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\0', start);
    args.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

std::optional<fs::path> runner_runtime_folder() {
  const char* folder = std::getenv(RUNNER_RUNTIME);
  if (folder == nullptr) folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return fs::path(folder);
}

std::vector<int> speech_dispatchers_inside(const fs::path& folder) {
  const std::string inside = folder.string() + "/";
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    const std::vector<std::string> args = arguments_of(std::stoi(pid));
    if (args.empty() || fs::path(args.front()).filename() != "speech-dispatcher") continue;
    for (const std::string& arg : args) {
      if (arg.rfind(inside, 0) == 0) {
        found.push_back(std::stoi(pid));
        break;
      }
    }
  }
  return found;
}

TestHomeFolder::TestHomeFolder() : dir_("vt-home") {
  const auto set = [this](const char* name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  };
  // An X client with no XAUTHORITY reads the key in the home: the display stays reachable.
  if (const char* home = std::getenv("HOME"); home != nullptr && std::getenv("XAUTHORITY") == nullptr) {
    std::error_code unreadable;
    if (const fs::path key = fs::path(home) / ".Xauthority"; fs::exists(key, unreadable))
      set("XAUTHORITY", key.string());
  }
  const fs::path& home = dir_.path();
  set("HOME", home.string());
  set("XDG_CONFIG_HOME", (home / ".config").string());
  set("XDG_DATA_HOME", (home / ".local" / "share").string());
  set("XDG_CACHE_HOME", (home / ".cache").string());
  set("XDG_STATE_HOME", (home / ".local" / "state").string());
  set("APPDATA", std::nullopt);
  set("VELLUMTIDE_CONFIG_DIR", std::nullopt);
}

LeftFoldersWatch::LeftFoldersWatch() {
  for (const char* inside : {"VT_TEST_RUN", PROGRAM_FOLDER}) {
    if (const char* value = std::getenv(inside); value != nullptr && *value != '\0') return;
  }
  std::string pattern = (fs::temp_directory_path() / "vt-program-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make the test program's temporary folder %s: %s\n", pattern.c_str(),
                 std::strerror(errno));
    return;
  }
  folder_ = pattern;
  // A socket rather than a pipe: a write to a watcher that has gone fails, with no signal, and
  // the watcher's end closes as it ends.
  int to_watcher[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, to_watcher) != 0) return;
  const std::vector<std::string> command = {
      "/usr/bin/python3", "-I", std::string(VT_TEST_SOURCE_DIR) + "/tools/run_folders.py", "watch"};
  const std::vector<char*> argv = c_strings(command);
  // Not a child of the program's, in a session of its own: ctest, at its time limit, kills the
  // program's children with it, and a key at the terminal its whole process group.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setsid() >= 0 && ::fork() == 0 && ::dup2(to_watcher[0], STDIN_FILENO) == STDIN_FILENO)
      ::execv(argv[0], argv.data());
    ::_exit(0);
  }
  ::close(to_watcher[0]);
  if (child < 0 || ::waitpid(child, nullptr, 0) != child) {
    std::fprintf(stderr, "cannot start the watcher of the test program's folders\n");
    ::close(to_watcher[1]);
    return;
  }
  to_watcher_ = to_watcher[1];
  remove_at_end(*folder_);
  // The stranger passes through it to the folders a test shares with it, as through a run's
  // scratch (tools/run_tests), and every process of the program plays the same stranger.
  const std::string stranger = std::to_string(stranger_uid());
  if (const OwnFolder own(*folder_); own.fd() < 0 || !grant_to_stranger(own.fd(), 1).empty())
    std::fprintf(stderr,
                 "%s takes no access-control entry: the tests that play another user cannot reach it\n",
                 folder_->c_str());
  for (const auto& [name, value] : {std::pair<const char*, std::string>{"TMPDIR", folder_->string()},
                                    {PROGRAM_FOLDER, folder_->string()},
                                    {"VT_STRANGER_UID", stranger}})
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

LeftFoldersWatch::~LeftFoldersWatch() {
  if (!folder_) return;
  env_.clear();
  remove_tree(*folder_);
  if (to_watcher_ < 0) return;
  // The watcher's input ends, it finds nothing left to remove, and its end of the socket closes
  // as it ends: then nothing of the program's is left running.
  ::shutdown(to_watcher_, SHUT_WR);
  pollfd ended{to_watcher_, POLLIN, 0};
  char byte;
  while (::poll(&ended, 1, 10000) > 0 && ::read(to_watcher_, &byte, 1) > 0) {
  }
  ::close(to_watcher_);
}

void LeftFoldersWatch::remove_at_end(const fs::path& folder) const {
  if (to_watcher_ < 0) return;
  const std::string entry = folder.string() + '\0';
  for (std::size_t sent = 0; sent < entry.size();) {
    const ssize_t n = ::send(to_watcher_, entry.data() + sent, entry.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

TestRuntimeFolder::TestRuntimeFolder() {
  if (const char* current = std::getenv("XDG_RUNTIME_DIR"); current != nullptr && *current != '\0')
    previous_ = current;
  // In a runtime folder another user may write to, or owns, that user could swap the folder made
  // there for a link, and what the test's programs make in it (their sockets, a bus, the
  // toolkit's settings) would go where they chose.
  const bool inside = previous_ && OwnFolder(*previous_).refused().empty();
  const fs::path base = inside ? fs::path(*previous_) : fs::temp_directory_path();
  std::string pattern = (base / "vt-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
  if (const OwnFolder made(path_); made.fd() < 0 || ::fchmod(made.fd(), 0700) != 0)
    throw std::runtime_error(path_.string() + " " + made.refused());
  // Empty when there was none: the folder made here is this process's, never the run's.
  if (std::getenv(RUNNER_RUNTIME) == nullptr)
    runner_ = std::make_unique<ScopedEnv>(RUNNER_RUNTIME, inside ? *previous_ : std::string());
  ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

TestRuntimeFolder::~TestRuntimeFolder() {
  std::vector<int> daemons = speech_dispatchers_inside(path_);
  for (int pid : daemons) ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  for (int pid : daemons) {
    while (alive(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (alive(pid)) ::kill(pid, SIGKILL);
  }
  runner_.reset();
  if (previous_) {
    ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  remove_tree(path_);
}

}  // namespace vt::test
