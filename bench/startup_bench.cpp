// SPDX-License-Identifier: MIT
// Start-up and idle memory of the main window, each next to a bare wx program measured in the
// same run: bench_bare_window, which links wx alone and shows a frame with a notebook of nine
// pages, the first holding a search box, a choice, a button and a data-view list on a virtual
// model (what the main window shows at start). Every sample is a fresh process (the main window
// is this program started again as a child), so each pays the toolkit's own start as the
// program does:
//   window      process start to the first idle moment of the event loop after Show: the main
//               window (MainFrame with its nine pages, the configuration and the English pack
//               loaded, stand-in services) against the bare program;
//   memory      resident memory (VmRSS) of the same processes after two seconds of idling;
//   program     the staged program itself (build/stage/vellumtide, in a private home with a
//               tool folder in place, so it opens the main window straight away; the home is
//               kept from run to run, after one untimed first start): process start
//               to its main window being mapped, and its resident memory two seconds later,
//               against the bare program measured the same way (skipped while the program does
//               not open its window).
// The kinds are interleaved in a random order; medians are reported.
//
// Needs a display (no window manager):  xvfb-run -a dbus-run-session -- build/bench/bench_startup_bench
// [reps]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_frame.h"
#include "core/config.h"
#include "core/translations.h"
#include "utils/gui/toolkit_locale.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* BARE_TITLE = "Bare program";
constexpr auto IDLE_SETTLE = std::chrono::milliseconds(2000);

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

/// VmRSS of a process in KiB, -1 when it cannot be read.
long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ----- the child: one window, its first idle, its memory once idle -----

class ChildApp final : public wxApp {
 public:
  explicit ChildApp(bool stay) : stay_(stay) {}
  bool OnInit() override {
    vt::config::load();
    (void)vt::set_language("en");
    wxTopLevelWindow* window = new vt::app::MainFrame(vt::app::MainServices{});
    window->Show();
    Bind(wxEVT_IDLE, &ChildApp::on_idle, this);
    settle_.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      std::printf("rss %ld\n", rss_kib(getpid()));
      std::fflush(stdout);
      std::_Exit(0);  // the teardown is not measured
    });
    return true;
  }

 private:
  void on_idle(wxIdleEvent& event) {
    event.Skip();
    if (idle_seen_) return;
    idle_seen_ = true;
    std::printf("idle %lld\n", now_ns());
    std::fflush(stdout);
    if (!stay_) settle_.StartOnce(static_cast<int>(IDLE_SETTLE.count()));
  }

  bool stay_;
  bool idle_seen_ = false;
  wxTimer settle_;
};

/// `stay`: runs until it is killed (its memory is read from outside).
int run_child(int argc, char** argv, bool stay) {
  vt::install_toolkit_locale();
  wxApp::SetInstance(new ChildApp(stay));
  return wxEntry(argc, argv);
}

// ----- the parent -----

struct Spawned {
  pid_t pid = -1;
  FILE* out = nullptr;
  long long started_ns = 0;
};

Spawned spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = environment;
  std::vector<char*> envp;
  for (std::string& entry : env_copy) envp.push_back(entry.data());
  envp.push_back(nullptr);
  Spawned out;
  out.started_ns = now_ns();
  if (posix_spawn(&out.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) out.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  out.out = fdopen(pipe_fds[0], "r");
  return out;
}

void stop(Spawned& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  if (child.out != nullptr) std::fclose(child.out);
  child = {};
}

std::vector<std::string> current_environment(const std::vector<std::string>& changes = {}) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(changes.begin(), changes.end(),
                                      [&](const std::string& c) { return c.rfind(name + "=", 0) == 0; });
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), changes.begin(), changes.end());
  return out;
}

struct ChildSample {
  double start_ms = -1;
  long rss = -1;
};

/// One child: start to first idle, and its memory once idle.
ChildSample sample_child(const std::vector<std::string>& args) {
  Spawned child = spawn(args, current_environment());
  ChildSample sample;
  char line[128];
  while (child.out != nullptr && std::fgets(line, sizeof line, child.out) != nullptr) {
    long long value = 0;
    if (std::sscanf(line, "idle %lld", &value) == 1) sample.start_ms = (value - child.started_ns) / 1e6;
    long rss = 0;
    if (std::sscanf(line, "rss %ld", &rss) == 1) sample.rss = rss;
  }
  if (child.pid > 0) waitpid(child.pid, nullptr, 0);
  child.pid = -1;
  stop(child);
  return sample;
}

/// Polls the display for a mapped top-level window called `title` owned by nobody else.
class WindowWatcher {
 public:
  WindowWatcher() : display_(XOpenDisplay(nullptr)) {}
  ~WindowWatcher() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  [[nodiscard]] bool ok() const { return display_ != nullptr; }

  /// Waits (bounded) until a window called `title` is viewable; the time it was seen.
  std::optional<long long> wait_mapped(const std::string& title, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (find(DefaultRootWindow(display_), title, 0)) return now_ns();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }

 private:
  bool find(Window window, const std::string& title, int depth) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name) {
          XWindowAttributes attributes;
          found = XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                  attributes.map_state == IsViewable;
        }
        XFree(name);
      }
      if (!found && depth < 2) found = find(children[i], title, depth + 1);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  Display* display_;
};

/// A private home in which the staged program opens its main window at once: the tool folder
/// is in place and every outside address leads nowhere.
class ProgramHome {
 public:
  ProgramHome() {
    char pattern[] = "/tmp/vt-startup-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    const fs::path tools = root_ / "appdata" / "orlanvex" / "vellumtide" / "yt-dlp";
    fs::create_directories(tools);
    fs::create_directories(root_ / "home");
    ::chmod((root_ / "appdata" / "orlanvex" / "vellumtide").c_str(), 0700);
    const auto write = [&](const std::string& name, const std::string& text) {
      std::ofstream(tools / name) << text;
      ::chmod((tools / name).c_str(), 0755);
    };
    write("yt-dlp", "#!/bin/sh\necho 2025.01.01\n");
    write("version.txt", "2025.01.01");
    write("channel.txt", "stable");
    write("deno", "#!/bin/sh\nexit 0\n");
    write("deno_version.txt", "v2.1.4");
  }
  ~ProgramHome() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  [[nodiscard]] std::vector<std::string> environment() const {
    const std::string nowhere = "https://127.0.0.1:9";
    return current_environment(
        {"APPDATA=" + (root_ / "appdata").string(), "HOME=" + (root_ / "home").string(),
         "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string(),
         "XDG_DATA_HOME=" + (root_ / "home" / ".local").string(),
         "VELLUMTIDE_CONFIG_DIR=" + (root_ / "config").string(),
         "SPEECHD_ADDRESS=unix_socket:" + (root_ / "no-speech.sock").string(),
         "VELLUMTIDE_SERVER_URL=" + nowhere, "VELLUMTIDE_SITE_URL=" + nowhere,
         "VELLUMTIDE_YOUTUBE_API_URL=" + nowhere, "VELLUMTIDE_OAUTH_TOKEN_URL=" + nowhere,
         "VELLUMTIDE_GITHUB_API_URL=" + nowhere, "VELLUMTIDE_GITHUB_URL=" + nowhere,
         "VELLUMTIDE_DENO_DOWNLOAD_URL=" + nowhere, "LANG=en_US.UTF-8"});
  }

 private:
  fs::path root_;
};

/// One run of a program until its window `title` is mapped, then its memory once idle.
ChildSample sample_mapped(WindowWatcher& watcher, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, const std::string& title) {
  Spawned child = spawn(args, environment);
  ChildSample sample;
  if (const auto seen = watcher.wait_mapped(title, std::chrono::seconds(20))) {
    sample.start_ms = (*seen - child.started_ns) / 1e6;
    std::this_thread::sleep_for(IDLE_SETTLE);
    sample.rss = rss_kib(child.pid);
  }
  stop(child);
  return sample;
}

struct Series {
  std::vector<double> start_ms;
  std::vector<double> rss_mib;
  int failures = 0;
  void add(const ChildSample& sample) {
    if (sample.start_ms < 0) {
      ++failures;
      return;
    }
    start_ms.push_back(sample.start_ms);
    if (sample.rss > 0) rss_mib.push_back(sample.rss / 1024.0);
  }
};

void report(const char* what, const char* unit, const std::vector<double>& subject,
            const std::vector<double>& bare, const char* subject_name, const char* key = nullptr) {
  const double s = median(subject);
  const double b = median(bare);
  std::printf("%-28s bare program %8.1f %s   %-12s %8.1f %s   ratio %.2fx\n", what, b, unit, subject_name, s,
              unit, b > 0 ? s / b : 0.0);
  if (key != nullptr) std::printf("figure %s %.1f %.1f %s\n", key, b, s, unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--child") {
    const bool stay = argc >= 4 && std::string(argv[3]) == "stay";
    int child_argc = 1;
    return run_child(child_argc, argv, stay);
  }
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string bare_program = std::string(VT_BENCH_DIR) + "/bench_bare_window";
  std::mt19937 random{std::random_device{}()};

  Series bare;
  Series main_window;
  for (int i = 0; i < repetitions; ++i) {
    std::vector<std::string> kinds = {"bare", "main"};
    std::shuffle(kinds.begin(), kinds.end(), random);
    for (const std::string& kind : kinds) {
      if (kind == "bare") {
        bare.add(sample_child({bare_program}));
      } else {
        main_window.add(sample_child({self, "--child", "main"}));
      }
    }
  }
  std::printf("median of %d fresh processes each (failures: bare %d, main window %d)\n", repetitions,
              bare.failures, main_window.failures);
  report("start to first idle", "ms", main_window.start_ms, bare.start_ms, "main window");
  report("resident memory when idle", "MiB", main_window.rss_mib, bare.rss_mib, "main window");

  const std::string program = std::string(VT_STAGE_DIR) + "/vellumtide";
  WindowWatcher watcher;
  if (!watcher.ok() || !fs::exists(program)) {
    std::printf("program: not measured (%s)\n", watcher.ok() ? "no staged program" : "no display");
    return 0;
  }
  const std::string title = std::string(vt::config::APP_NAME) + " v" + std::string(vt::config::APP_VERSION);
  // One home for every run, as a user's: its first start (which creates the database) is not
  // timed.
  ProgramHome home;
  (void)sample_mapped(watcher, {program}, home.environment(), title);
  Series bare_mapped;
  Series program_mapped;
  for (int i = 0; i < repetitions; ++i) {
    const bool program_first = random() % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == program_first) {
        program_mapped.add(sample_mapped(watcher, {program}, home.environment(), title));
        if (program_mapped.start_ms.empty() && program_mapped.failures > 0) break;
      } else {
        bare_mapped.add(sample_mapped(watcher, {bare_program, "stay"}, current_environment(), BARE_TITLE));
      }
    }
    if (program_mapped.start_ms.empty()) {
      std::printf("program: its main window never appeared; not measured\n");
      return 0;
    }
  }
  std::printf("the staged program, median of %d runs each (failures: bare %d, program %d)\n", repetitions,
              bare_mapped.failures, program_mapped.failures);
  report("start to window shown", "ms", program_mapped.start_ms, bare_mapped.start_ms, "program", "start");
  report("resident memory when idle", "MiB", program_mapped.rss_mib, bare_mapped.rss_mib, "program",
         "idle_memory");
  return 0;
}
