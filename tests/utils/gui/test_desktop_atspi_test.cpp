// SPDX-License-Identifier: MIT
// A test's desktop and its screen reader's session, on a machine where another user's test runs
// took the same display numbers before: what those runs left beside a display number stops no
// session of this user's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* ACCESSIBLE_CONTROLS_TITLE = "Accessible controls probe";
constexpr uid_t NOBODY = 65534;

bool made_file(const fs::path& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

/// What another user's run left at `path`, owned by `owner` with `mode`; undone by the object
/// (a file that was there before gets its owner and mode back, one made here goes).
class LeftFile {
 public:
  LeftFile(fs::path path, uid_t owner, mode_t mode, bool folder) : path_(std::move(path)) {
    struct stat before {};
    if (::lstat(path_.c_str(), &before) == 0) {
      before_ = before;
    } else if (folder ? ::mkdir(path_.c_str(), mode) != 0 : !made_file(path_, mode)) {
      ADD_FAILURE() << "cannot make " << path_;
      return;
    }
    made_ = !before_.has_value();
    EXPECT_EQ(::lchown(path_.c_str(), owner, owner), 0) << path_;
    EXPECT_EQ(::chmod(path_.c_str(), mode), 0) << path_;
  }
  ~LeftFile() {
    std::error_code ec;
    if (made_) {
      fs::remove_all(path_, ec);
    } else if (before_) {
      (void)::lchown(path_.c_str(), before_->st_uid, before_->st_gid);
      (void)::chmod(path_.c_str(), before_->st_mode & 07777);
    }
  }
  LeftFile(const LeftFile&) = delete;
  LeftFile& operator=(const LeftFile&) = delete;

 private:
  fs::path path_;
  std::optional<struct stat> before_;
  bool made_ = false;
};

/// The session program (tests/support/helpers/desktop_session.cpp) run as `runner`, talked to
/// line by line.
class SessionAsUser {
 public:
  SessionAsUser(uid_t runner, bool inherited) : home_("vt-other-user") {
    fs::create_directories(home_.path() / "run");
    ::chmod((home_.path() / "run").c_str(), 0700);
    for (const fs::path& folder : {home_.path(), home_.path() / "run"})
      EXPECT_EQ(::chown(folder.c_str(), runner, runner), 0) << folder;
    const std::string id = std::to_string(runner);
    std::vector<std::string> args = {"/usr/bin/setpriv", "--pdeathsig", "KILL"};
    if (runner != ::geteuid()) args.insert(args.end(), {"--reuid=" + id, "--regid=" + id, "--clear-groups"});
    args.insert(args.end(),
                {"--", vt::test::helper_program("vt_desktop_session").string(),
                 vt::test::WindowProgram::path_of("accessible_controls"), ACCESSIBLE_CONTROLS_TITLE});
    if (inherited) args.emplace_back("inherited");
    const std::vector<std::string> environment = vt::test::environment_with(
        {"HOME=" + home_.path().string(), "XDG_RUNTIME_DIR=" + (home_.path() / "run").string()});

    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot make pipes";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_ = in_pipe[1];
    from_ = out_pipe[0];
    EXPECT_GT(pid_, 0) << "cannot start the session program";
  }
  ~SessionAsUser() {
    ::close(to_);
    ::close(from_);
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  SessionAsUser(const SessionAsUser&) = delete;
  SessionAsUser& operator=(const SessionAsUser&) = delete;

  /// The next line the program prints; "" when it prints none in `wait`.
  std::string line(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (pending_.find('\n') == std::string::npos && pid_ > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd fd{from_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(from_, buffer, sizeof(buffer));
      if (n <= 0) break;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = pending_.find('\n');
    std::string out = pending_.substr(0, end);
    pending_.erase(0, end == std::string::npos ? std::string::npos : end + 1);
    return out;
  }
  void go() { (void)!::write(to_, "go\n", 3); }

 private:
  vt::test::TempDir home_;
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
};

// The session's lock of its display's focus is the one thing of the suite's own kept under a
// display number. A run of another user's left it where that run looked: under the name every
// run shared before, and in that user's own folder of locks.
TEST(TestDesktopAtspi, ALockOfItsDisplayLeftByAnotherUserStopsNoSession) {
  if (::geteuid() != 0) GTEST_SKIP() << "leaving a file as another user needs root";
  const struct {
    const char* name;
    uid_t owner;   // who left the lock
    uid_t runner;  // who runs the session
    bool inherited;
  } cases[] = {
      {"left by root, read by another user on its desktop", 0, NOBODY, false},
      {"left by root, read by another user on the display it inherited", 0, NOBODY, true},
      {"left by another user, read by root on its desktop", NOBODY, 0, false},
      {"left by another user, read by root on the display it inherited", NOBODY, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionAsUser session(c.runner, c.inherited);
    const std::string display = session.line(60s);
    ASSERT_EQ(display.rfind(':', 0), 0u) << display;
    const std::string number = display.substr(1);
    const fs::path tmp = "/tmp";
    const fs::path own_folder = tmp / ("vt-display-focus-" + std::to_string(c.owner));
    const LeftFile shared(tmp / ("vt-display-focus-_" + number + ".lock"), c.owner, 0644, false);
    const LeftFile folder(own_folder, c.owner, 0700, true);
    const LeftFile own(own_folder / ("_" + number + ".lock"), c.owner, 0644, false);
    session.go();
    EXPECT_EQ(session.line(120s), "ready");
  }
}

// A folder under this user's name that another user made, or that anyone may write into, could
// hold anything under a lock's name: the session says so rather than take a lock there.
TEST(TestDesktopAtspi, AFolderOfLocksUnderThisUsersNameThatIsNotItsAloneIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "leaving a folder as another user needs root";
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
  } cases[] = {
      {"made by root", 0, 0755},
      {"open to everyone", NOBODY, 0777},
  };
  const fs::path folder = "/tmp/vt-display-focus-" + std::to_string(NOBODY);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionAsUser session(NOBODY, true);
    ASSERT_EQ(session.line(60s).rfind(':', 0), 0u);
    const LeftFile left(folder, c.owner, c.mode, true);
    session.go();
    EXPECT_EQ(session.line(120s), "error: the folder of the display focus locks " + folder.string() +
                                      " is not this user's alone");
  }
}

}  // namespace
