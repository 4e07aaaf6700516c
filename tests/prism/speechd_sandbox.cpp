// SPDX-License-Identifier: MIT
#include "speechd_sandbox.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vt::test {
namespace {

// Runs a private speech-dispatcher setup in a temporary folder: the constructor writes its
// configuration and points the environment there, and tests read back the file to which the output
// module appends each message. Nothing here starts the daemon; the destructor finds it through its
// pid file and ends it before the environment is restored. process_gone tells that shutdown when
// to stop waiting.
bool process_gone(pid_t pid) {
  // The daemon is reparented to a PID 1 that may not reap it: a zombie counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // No stat file under /proc means that the process no longer exists.
  if (!stat) return true;
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the program name in parentheses and may itself contain ")", so the last
  // one is searched for. The state letter follows after a space, as in "42 (name) Z".
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace

SpeechdSandbox::SpeechdSandbox(std::chrono::milliseconds hold) : dir_("vt-speechd") {
  const fs::path home = dir_.path() / "home";
  const fs::path config = dir_.path() / "config";
  const fs::path run = dir_.path() / "run";
  fs::create_directories(home);
  fs::create_directories(config / "speech-dispatcher" / "modules");
  fs::create_directories(run);
  // The runtime directory is meant for its owner alone, whatever the umask gave it.
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);

  dir_.write_file("config/speech-dispatcher/speechd.conf",
                  "LogLevel 3\n"
                  "Timeout 2\n"
                  "AudioOutputMethod \"libao\"\n"
                  "AddModule \"textlog\" \"sd_generic\" \"textlog.conf\"\n"
                  "DefaultModule textlog\n"
                  "DefaultLanguage \"en\"\n");
  // The module runs this through the shell with $DATA set to the message; the path is our own
  // temporary folder, which has no quote in it.
  std::string command = "printf '%s\\\\n' \\'$DATA\\' >> " + spoken_file().string();
  if (hold.count() > 0) {
    std::ostringstream seconds;
    // A hold of 3000 ms becomes "sleep 3" and 1500 ms becomes "sleep 1.5". The sleep comes after
    // the write, so a line is visible while its message still keeps the module busy.
    seconds << static_cast<double>(hold.count()) / 1000.0;
    command += " && sleep " + seconds.str();
  }
  dir_.write_file("config/speech-dispatcher/modules/textlog.conf",
                  "GenericExecuteSynth \"" + command + "\"\n"
                  "GenericCmdDependency \"printf\"\n"
                  "AddVoice \"en\" \"MALE1\" \"default\"\n"
                  "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
  // Without working audio the daemon loads no module at all; libao's null driver is enough.
  dir_.write_file("home/.libao", "default_driver=null\n");

  auto set = [this](const char* name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  };
  set("HOME", home.string());
  set("XDG_CONFIG_HOME", config.string());
  set("XDG_RUNTIME_DIR", run.string());
  set("SPEECHD_ADDRESS", std::nullopt);
}

SpeechdSandbox::~SpeechdSandbox() {
  // An exception leaving a destructor would end the test program.
  try {
    stop_daemon();
  } catch (...) {
  }
  // Restored only after the daemon has been dealt with.
  env_.clear();
}

void SpeechdSandbox::stop_daemon() {
  std::ifstream pid_file(dir_.path() / "run" / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
  pid_t pid = 0;
  // To kill(), 0 and negative numbers mean process groups or every process, and 1 is init, so only
  // a real pid gets through.
  if (!(pid_file >> pid) || pid <= 1) return;
  if (kill(pid, SIGTERM) != 0) return;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!process_gone(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // The daemon had five seconds to react to SIGTERM.
  if (!process_gone(pid)) kill(pid, SIGKILL);
}

std::vector<std::string> SpeechdSandbox::spoken() const {
  std::vector<std::string> lines;
  std::ifstream in(spoken_file(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> SpeechdSandbox::wait_for_lines(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto lines = spoken();
  // On timeout the lines found so far are returned, so callers must check the count themselves.
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    lines = spoken();
  }
  return lines;
}

}  // namespace vt::test
