// SPDX-License-Identifier: MIT
// A test's desktop and its screen reader's session on a machine that other users share: what
// another user made under the names the sessions' locks once had in /tmp is neither followed nor
// changed and stops no session, and a lock of this user's held by another user's process is
// refused, saying whose it is.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/atspi_session.h"
#include "support/display_focus_lock.h"
#include "support/root_rights.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* ACCESSIBLE_CONTROLS_TITLE = "Accessible controls probe";
constexpr uid_t NOBODY = 65534;

/// A name in /tmp that another user made before the run: a symbolic link (to `target`) or a
/// folder. It is made only where the name is free (symlinkat and mkdirat never replace a name),
/// given to `owner` through what was made (the link itself, the folder's own descriptor: nothing
/// is followed), and removed at the end without following it, and only while the name still
/// stands for what was made: the owner may have swapped it meanwhile, and what stands there then
/// is theirs and stays. A name already taken is left as it is: taken() says so and the case is
/// skipped.
class Planted {
 public:
  Planted(int parent_fd, std::string name, uid_t owner, const fs::path& target)
      : parent_fd_(parent_fd), name_(std::move(name)) {
    if (::symlinkat(target.c_str(), parent_fd_, name_.c_str()) != 0) {
      taken_ = errno == EEXIST;
      if (!taken_) ADD_FAILURE() << "cannot plant the link " << name_ << ": " << std::strerror(errno);
      return;
    }
    made_ = true;
    remember_what_was_made();
    EXPECT_EQ(::fchownat(parent_fd_, name_.c_str(), owner, owner, AT_SYMLINK_NOFOLLOW), 0) << name_;
  }
  Planted(int parent_fd, std::string name, uid_t owner, mode_t mode)
      : parent_fd_(parent_fd), name_(std::move(name)) {
    if (::mkdirat(parent_fd_, name_.c_str(), 0700) != 0) {
      taken_ = errno == EEXIST;
      if (!taken_) ADD_FAILURE() << "cannot plant the folder " << name_ << ": " << std::strerror(errno);
      return;
    }
    made_ = true;
    folder_ = true;
    folder_fd_ = ::openat(parent_fd_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    EXPECT_GE(folder_fd_, 0) << name_;
    remember_what_was_made();
    EXPECT_EQ(::fchown(folder_fd_, owner, owner), 0) << name_;
    EXPECT_EQ(::fchmod(folder_fd_, mode), 0) << name_;
  }
  ~Planted() {
    if (folder_fd_ >= 0) ::close(folder_fd_);
    if (!made_) return;
    const std::optional<struct stat> standing = now();
    if (!standing || standing->st_dev != made_dev_ || standing->st_ino != made_ino_) {
      ADD_FAILURE() << name_ << " no longer stands for what the test made there: left as it is";
      return;
    }
    (void)::unlinkat(parent_fd_, name_.c_str(), is_folder() ? AT_REMOVEDIR : 0);
  }
  Planted(const Planted&) = delete;
  Planted& operator=(const Planted&) = delete;

  [[nodiscard]] bool taken() const { return taken_; }
  [[nodiscard]] bool is_folder() const { return folder_; }
  /// The folder made, to plant inside it; -1 for a link.
  [[nodiscard]] int folder_fd() const { return folder_fd_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  /// What stands under the name now (lstat: a link's own facts).
  [[nodiscard]] std::optional<struct stat> now() const {
    struct stat info {};
    if (::fstatat(parent_fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return info;
  }

 private:
  void remember_what_was_made() {
    const std::optional<struct stat> made = now();
    EXPECT_TRUE(made.has_value()) << name_;
    if (made) {
      made_dev_ = made->st_dev;
      made_ino_ = made->st_ino;
    }
  }

  int parent_fd_;
  std::string name_;
  dev_t made_dev_ = 0;
  ino_t made_ino_ = 0;
  int folder_fd_ = -1;
  bool folder_ = false;
  bool made_ = false;
  bool taken_ = false;
};

/// Owner, mode and content of a file, to find them as they were.
struct FileFacts {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::string content;
  bool operator==(const FileFacts&) const = default;
};

FileFacts facts_of(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  return {info.st_uid, info.st_gid, info.st_mode & 07777, vt::test::read_file(file)};
}

std::ostream& operator<<(std::ostream& out, const FileFacts& facts) {
  return out << "uid " << facts.uid << ", gid " << facts.gid << ", mode " << std::oct << facts.mode
             << std::dec << ", \"" << facts.content << "\"";
}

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

// The names under which the sessions' locks of a display's focus once lay in /tmp: the name every
// run shared, and a folder of locks per user. Another user plants, under each of them for the
// display the session is given, a symbolic link to a file of the runner's (a folder of their
// own in the folder's case, holding such a link): the session takes its lock, reads its window,
// and the file keeps its owner, mode and content; what was planted stays as it was planted.
TEST(TestDesktopAtspi, WhatAnotherUserPlantedUnderTheLocksFormerNamesIsNeitherFollowedNorChanged) {
  VT_SKIP_WITHOUT(vt::test::RootRight::GiveToAnotherUser);
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const struct {
    const char* name;
    uid_t planter;
    uid_t runner;
    bool inherited;
  } cases[] = {
      {"planted by another user, read by root on its desktop", NOBODY, 0, false},
      {"planted by another user, read by root on the display it inherited", NOBODY, 0, true},
      {"planted by root, read by another user on its desktop", 0, NOBODY, false},
      {"planted by root, read by another user on the display it inherited", 0, NOBODY, true},
  };
  const int tmp_fd = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(tmp_fd, 0);
  std::vector<std::string> taken;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The runner's own file, which a followed link would reach.
    const vt::test::TempDir mine("vt-runners-file");
    ::chmod(mine.path().c_str(), 0755);
    const fs::path file = mine.write_file("own", "the runner's own\n");
    ASSERT_EQ(::chown(file.c_str(), c.runner, c.runner), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const FileFacts before = facts_of(file);

    SessionAsUser session(c.runner, c.inherited);
    const std::string display = session.line(60s);
    ASSERT_EQ(display.rfind(':', 0), 0u) << display;
    const std::string number = display.substr(1);
    const Planted shared(tmp_fd, "vt-display-focus-_" + number + ".lock", c.planter, file);
    const Planted folder(tmp_fd, "vt-display-focus-" + std::to_string(c.runner), c.planter, 0755);
    std::optional<Planted> inside;
    if (folder.is_folder() && folder.folder_fd() >= 0)
      inside.emplace(folder.folder_fd(), "_" + number + ".lock", c.planter, file);
    for (const Planted* plant : {&shared, &folder}) {
      if (plant->taken()) taken.push_back("/tmp/" + plant->name());
    }
    const std::optional<struct stat> link_before = shared.now();
    session.go();
    EXPECT_EQ(session.line(120s), "ready");
    EXPECT_EQ(facts_of(file), before);
    if (!shared.taken()) {
      const std::optional<struct stat> link_after = shared.now();
      ASSERT_TRUE(link_after.has_value());
      EXPECT_TRUE(S_ISLNK(link_after->st_mode));
      EXPECT_EQ(link_after->st_uid, c.planter);
      EXPECT_EQ(link_after->st_ino, link_before->st_ino);
    }
    if (!folder.taken()) {
      const std::optional<struct stat> folder_after = folder.now();
      ASSERT_TRUE(folder_after.has_value());
      EXPECT_EQ(folder_after->st_uid, c.planter);
      EXPECT_EQ(folder_after->st_mode & 07777, 0755u);
    }
  }
  ::close(tmp_fd);
  // Another user's names are theirs: a case that found one is skipped rather than touch it.
  if (!taken.empty()) {
    std::string names;
    for (const std::string& name : taken) names += " " + name;
    GTEST_SKIP() << "names already taken in /tmp, left as they are:" << names;
  }
}

/// A process of `owner`'s that holds the abstract name `name` (bound and listening) until the
/// object goes. Forked from this process with threads, the child makes system calls alone.
class HeldName {
 public:
  HeldName(const std::string& name, uid_t owner) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), std::min(name.size(), sizeof(address.sun_path) - 1));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int ready[2];
    int hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot make pipes";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);  // the test's end alone: its close ends the hold
      char held = 0;
      if (::setgroups(0, nullptr) == 0 && ::setresgid(owner, owner, owner) == 0 &&
          ::setresuid(owner, owner, owner) == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        held = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                       ::listen(fd, 8) == 0
                   ? 1
                   : 0;
      }
      (void)!::write(ready[1], &held, 1);
      char end;
      (void)!::read(hold[0], &end, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char held = 0;
    held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
  }
  ~HeldName() {
    if (hold_ >= 0) ::close(hold_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HeldName(const HeldName&) = delete;
  HeldName& operator=(const HeldName&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool held_ = false;
};

// An abstract name has no owner: another user's process may take the lock's name of this user's
// display before the session does. The session says whose process holds it rather than wait.
TEST(TestDesktopAtspi, ALockOfThisUsersDisplayHeldByAnotherUsersProcessIsRefusedSayingWhose) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const struct {
    const char* name;
    uid_t holder;
    uid_t runner;
    bool inherited;
  } cases[] = {
      {"held by another user, taken by root on its desktop", NOBODY, 0, false},
      {"held by another user, taken by root on the display it inherited", NOBODY, 0, true},
      {"held by root, taken by another user on its desktop", 0, NOBODY, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionAsUser session(c.runner, c.inherited);
    const std::string display = session.line(60s);
    ASSERT_EQ(display.rfind(':', 0), 0u) << display;
    const std::string name = vt::test::DisplayFocusLock::name_of(display, c.runner);
    const HeldName held(name, c.holder);
    ASSERT_TRUE(held.held());
    session.go();
    EXPECT_EQ(session.line(120s), "error: the display focus lock @" + name +
                                      " is held by a process of another user (uid " +
                                      std::to_string(c.holder) + ")");
  }
}

// The lock holds one session of a display at a time, frees its name with its holder, and names
// the holder of a name that is taken.
TEST(DisplayFocusLock, OneSessionOfADisplayAtATimeAndTheNameIsFreedWithItsHolder) {
  const std::string display = ":vt-lock-test-" + std::to_string(::getpid());
  const std::string name = vt::test::DisplayFocusLock::name_of(display, ::geteuid());
  EXPECT_EQ(name.rfind("vt-display-focus/" + std::to_string(::geteuid()) + "/_vt-lock-test-", 0), 0u) << name;
  EXPECT_FALSE(vt::test::DisplayFocusLock::holder_of(name).has_value());
  {
    const vt::test::DisplayFocusLock first(display, 1s);
    ASSERT_TRUE(first.held()) << first.error();
    EXPECT_EQ(vt::test::DisplayFocusLock::holder_of(name), ::geteuid());
    const vt::test::DisplayFocusLock second(display, 100ms);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error(), "another test held the display focus for too long");
    const vt::test::DisplayFocusLock other_display(display + "_1", 1s);
    EXPECT_TRUE(other_display.held()) << other_display.error();
  }
  EXPECT_FALSE(vt::test::DisplayFocusLock::holder_of(name).has_value());
  const vt::test::DisplayFocusLock again(display, 1s);
  EXPECT_TRUE(again.held()) << again.error();
}

}  // namespace
