// SPDX-License-Identifier: MIT
#include "support/speechd_sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vt::test {

SpeechdSandbox::SpeechdSandbox(std::chrono::milliseconds hold, bool stamped) : dir_("vt-speechd") {
  fs::create_directories(dir_.path() / "home");
  fs::create_directories(dir_.path() / "config" / "modules");
  fs::create_directories(dir_.path() / "run" / "log");
  fs::permissions(dir_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);

  dir_.write_file("config/speechd.conf",
                  "LogLevel 3\n"
                  "AudioOutputMethod \"libao\"\n"
                  "AddModule \"textlog\" \"sd_generic\" \"textlog.conf\"\n"
                  "DefaultModule textlog\n"
                  "DefaultLanguage \"en\"\n");
  // The module runs this through the shell with $DATA set to the message; the path is our own
  // temporary folder, which has no quote in it. The short wait before writing stands for the
  // first sound of real speech: a cancel makes the daemon stop the current message and then,
  // in a race of its own, start and at once stop the next queued one, which a real voice never
  // gets to utter.
  std::string command = "sleep 0.3 && printf '%s\\\\n' \\'$DATA\\' >> " + spoken_file().string();
  if (stamped) {
    const std::string file = spoken_file().string();
    command = "date +%s%N | tr -d '\\\\n' >> " + file + " && printf ' %s\\\\n' \\'$DATA\\' >> " + file;
  }
  if (hold.count() > 0) {
    std::ostringstream seconds;
    seconds << static_cast<double>(hold.count()) / 1000.0;
    command += " && sleep " + seconds.str();
  }
  dir_.write_file("config/modules/textlog.conf", "GenericExecuteSynth \"" + command +
                                                     "\"\n"
                                                     "GenericCmdDependency \"printf\"\n"
                                                     "AddVoice \"en\" \"MALE1\" \"default\"\n"
                                                     "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
  // Without working audio the daemon loads no module at all; libao's null driver is enough.
  dir_.write_file("home/.libao", "default_driver=null\n");
  start_daemon();
}

SpeechdSandbox::~SpeechdSandbox() {
  stop_daemon();
  env_.clear();
}

void SpeechdSandbox::start_daemon() {
  const fs::path run = dir_.path() / "run";
  const fs::path socket = run / "speechd.sock";
  // In a process group of its own (its output modules join it), which ends when the test
  // process does, a test killed at its time limit included.
  const std::vector<std::string> args = {"setpriv",
                                         "--pdeathsig",
                                         "KILL",
                                         "speech-dispatcher",
                                         "--run-single",
                                         "--timeout",
                                         "0",
                                         "--config-dir",
                                         (dir_.path() / "config").string(),
                                         "--communication-method",
                                         "unix_socket",
                                         "--socket-path",
                                         socket.string(),
                                         "--pid-file",
                                         (run / "speechd.pid").string(),
                                         "--log-dir",
                                         (run / "log").string()};
  // The daemon's own environment: our home (for libao's null driver) and folders, nothing of
  // the user's.
  std::vector<std::string> environment = {"HOME=" + (dir_.path() / "home").string(),
                                          "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
                                          "XDG_RUNTIME_DIR=" + run.string(), "PATH=/usr/bin:/bin"};
  // The test run's mark, so that a daemon left running is found after the run.
  if (const char* run_mark = std::getenv("VT_TEST_RUN"))
    environment.push_back(std::string("VT_TEST_RUN=") + run_mark);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const std::string output = (run / "daemon.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "setpriv", &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0) << "speech-dispatcher could not be started (is it installed?)";
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      FAIL() << "speech-dispatcher ended at start: " << read_file(output);
    }
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(socket)) << "speech-dispatcher did not listen in time: " << read_file(output);
  env_.push_back(std::make_unique<ScopedEnv>("SPEECHD_ADDRESS", "unix_socket:" + socket.string()));
}

void SpeechdSandbox::stop_daemon() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  kill(-pid_, SIGKILL);  // an output module it left in its group
  pid_ = -1;
}

std::vector<std::string> SpeechdSandbox::spoken() const {
  std::vector<std::string> lines;
  std::ifstream in(spoken_file(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> SpeechdSandbox::wait_for_lines(std::size_t count,
                                                        std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto lines = spoken();
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    lines = spoken();
  }
  return lines;
}

StalledSpeechd::StalledSpeechd(bool answer_greeting)
    : dir_("vt-stalled-speechd"), answer_greeting_(answer_greeting) {
  const std::string socket_path = (dir_.path() / "speechd.sock").string();
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  const bool listening =
      listener_ >= 0 &&
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      ::listen(listener_, 16) == 0 && ::pipe2(wake_, O_CLOEXEC) == 0;
  EXPECT_TRUE(listening) << "the stalled daemon's socket could not be made: " << std::strerror(errno);
  if (!listening) return;
  address_ = std::make_unique<ScopedEnv>("SPEECHD_ADDRESS", "unix_socket:" + socket_path);
  thread_ = std::thread([this] { serve(); });
}

StalledSpeechd::~StalledSpeechd() {
  if (thread_.joinable()) {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
  }
  for (int fd : clients_) ::close(fd);
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  address_.reset();
}

int StalledSpeechd::connections() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(clients_.size());
}

void StalledSpeechd::serve() {
  // With the greeting answered, each client names itself first: its line is read, answered, and
  // then it hears nothing more. Clients still naming themselves are read side by side, so one
  // that never does holds neither the others nor the stop.
  std::vector<std::pair<int, std::string>> naming;
  for (;;) {
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& [client, line] : naming) fds.push_back({client, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) return;
    for (std::size_t i = naming.size(); i-- > 0;) {
      if (fds[i + 2].revents == 0) continue;
      auto& [client, line] = naming[i];
      char c = 0;
      const bool got = ::read(client, &c, 1) == 1;
      if (got && c != '\n' && line.size() < 4096) {
        line.push_back(c);
        continue;
      }
      static const char ok[] = "208 OK CLIENT NAME SET\r\n";
      if (got) (void)!::send(client, ok, sizeof(ok) - 1, MSG_NOSIGNAL);
      naming.erase(naming.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if ((fds[1].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (answer_greeting_) naming.emplace_back(client, std::string());
    std::lock_guard lock(mutex_);
    clients_.push_back(client);
  }
}

}  // namespace vt::test
