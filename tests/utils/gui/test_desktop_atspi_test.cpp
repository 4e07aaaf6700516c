// SPDX-License-Identifier: MIT
// A test's desktop and its screen reader's session on a machine that other users share: what
// another user made under the names the sessions' locks once had, links in /tmp and abstract
// socket names bound with or without listening, is neither followed nor changed and stops no
// session. The lock lies where only the runner can take it (display_focus_lock.h).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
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
#include "support/file_facts.h"
#include "support/private_network.h"
#include "support/program_as_user.h"
#include "support/root_rights.h"
#include "support/session_as_user.h"
#include "support/stranger.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

/// A name in /tmp that another user made before the run: a symbolic link (to `target`) or a
/// folder. It is made only where the name is free (symlinkat and mkdirat never replace a name),
/// given to `owner` through what was made (the link itself, the folder's own descriptor: nothing
/// is followed), and removed at the end without following it, and only while the name still
/// stands for what was made: the owner may have swapped it meanwhile, and what stands there then
/// is theirs and stays. A name already taken is left as it is: taken() says so, and the test
/// records it as a skip the run counts.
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

/// A process of `owner`'s that holds the abstract name `name` in the network namespace of the
/// file `network` (PrivateNetwork), bound, and listening when `listening`, until the object
/// goes. Forked from this process with threads, the child makes system calls alone.
class HeldName {
 public:
  HeldName(const std::string& name, uid_t owner, bool listening, const std::string& network) {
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
      const int joined = ::open(network.c_str(), O_RDONLY | O_CLOEXEC);
      if (joined >= 0 && ::setns(joined, CLONE_NEWNET) == 0 && ::setgroups(0, nullptr) == 0 &&
          ::setresgid(owner, owner, owner) == 0 && ::setresuid(owner, owner, owner) == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        held = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                       (!listening || ::listen(fd, 8) == 0)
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

enum class FormerName { Free, Listening, Bound };

/// One session beside what another user did under the locks' former names.
struct Beside {
  const char* name;
  uid_t other;  ///< plants the links and holds the names
  uid_t runner;
  bool inherited;
  FormerName abstract_name = FormerName::Free;
};

/// Runs a session as `c.runner` while `c.other` has planted, under the names the locks once had
/// in /tmp for the session's display, a link to a file of the runner's (and a folder of its own
/// holding such a link), or holds the lock's former abstract name as `c.abstract_name` says: the
/// session reads its window, the file keeps its owner, mode and content, and what was planted
/// stays as it was planted. The session, and the name it holds, are in `network` when given, and
/// `tmp_fd` is the /tmp it sees. The names in /tmp that were already taken go to `taken`.
void expect_session_untouched_beside(const Beside& c, const vt::test::PrivateNetwork* network, int tmp_fd,
                                     std::vector<std::string>& taken) {
  SCOPED_TRACE(c.name);
  // The runner's own file, which a followed link would reach.
  const vt::test::OwnedFile mine(c.runner);
  const fs::path& file = mine.path();

  vt::test::SessionAsUser session(c.runner, c.inherited,
                                  network != nullptr ? network->enter() : std::vector<std::string>{});
  ASSERT_EQ(session.error(), "");
  const std::string display = session.display(60s);
  ASSERT_EQ(display.rfind(':', 0), 0u) << display;
  const std::string number = display.substr(1);
  const Planted shared(tmp_fd, "vt-display-focus-_" + number + ".lock", c.other, file);
  if (shared.taken()) taken.push_back("/tmp/" + shared.name());
  // The folder of locks per user is one name for all of a user's displays: only the cases that
  // bind no name plant it, so that the tests that run side by side never meet there.
  std::optional<Planted> folder;
  std::optional<Planted> inside;
  if (c.abstract_name == FormerName::Free) {
    folder.emplace(tmp_fd, "vt-display-focus-" + std::to_string(c.runner), c.other, 0755);
    if (folder->taken()) taken.push_back("/tmp/" + folder->name());
    if (folder->is_folder() && folder->folder_fd() >= 0)
      inside.emplace(folder->folder_fd(), "_" + number + ".lock", c.other, file);
  }
  std::optional<HeldName> held;
  if (c.abstract_name != FormerName::Free) {
    ASSERT_NE(network, nullptr);
    held.emplace("vt-display-focus/" + std::to_string(c.runner) + "/_" + number, c.other,
                 c.abstract_name == FormerName::Listening, network->network_file());
    ASSERT_TRUE(held->held()) << "the former abstract name cannot be held in the test's own namespace";
  }
  const std::optional<struct stat> link_before = shared.now();
  session.go();
  EXPECT_EQ(session.answer(vt::test::SessionAsUser::ANSWER_WAIT), "ready");
  EXPECT_EQ(vt::test::facts_of(file), mine.made());
  if (!shared.taken()) {
    const std::optional<struct stat> link_after = shared.now();
    ASSERT_TRUE(link_after.has_value());
    EXPECT_TRUE(S_ISLNK(link_after->st_mode));
    EXPECT_EQ(link_after->st_uid, c.other);
    EXPECT_EQ(link_after->st_ino, link_before->st_ino);
  }
  if (folder && !folder->taken()) {
    const std::optional<struct stat> folder_after = folder->now();
    ASSERT_TRUE(folder_after.has_value());
    EXPECT_EQ(folder_after->st_uid, c.other);
    EXPECT_EQ(folder_after->st_mode & 07777, 0755u);
  }
}

/// Runs `cases` beside one another's plants in /tmp. Another user's names are theirs: one already
/// taken is left as it is, and the test is recorded as a skip the run counts (a run meant to have
/// every right fails on it) rather than pass silently without the case it could not plant. Cases
/// that hold an abstract name hold it, and run their sessions, in a network namespace of the
/// test's own, where no one else can hold it first: outside a wall, another user of the machine
/// may hold the locks' former names in the machine's namespace (any user may bind a free one),
/// and such a case would test that user's process rather than the test's own. Their names in
/// /tmp are then planted in the namespace's own /tmp, where its displays are numbered.
void run_beside_former_names(const std::vector<Beside>& cases) {
  std::optional<vt::test::PrivateNetwork> network;
  if (std::any_of(cases.begin(), cases.end(),
                  [](const Beside& c) { return c.abstract_name != FormerName::Free; })) {
    network.emplace();
    if (!network->error().empty()) {
      const std::string why =
          "needs a network namespace of the test's own, where no one else holds the locks' former names: " +
          network->error();
      vt::test::record_right_skip(why);
      GTEST_SKIP() << why;
    }
  }
  const int tmp_fd = ::open(network ? network->tmp().c_str() : "/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(tmp_fd, 0);
  std::vector<std::string> taken;
  for (const Beside& c : cases)
    expect_session_untouched_beside(c, network ? &*network : nullptr, tmp_fd, taken);
  ::close(tmp_fd);
  if (taken.empty()) return;
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  std::string why = "needs the locks' former names free in /tmp, and another user holds";
  for (const std::string& name : taken) why += " " + name;
  why += " (left as they are)";
  vt::test::record_right_skip(why);
  GTEST_SKIP() << why;
}

// The names under which the sessions' locks of a display's focus once lay in /tmp: the name every
// run shared, and a folder of locks per user. Another user plants, under each of them for the
// display the session is given, a symbolic link to a file of the runner's (a folder of their
// own in the folder's case, holding such a link): the session takes its lock, reads its window,
// and the file keeps its owner, mode and content; what was planted stays as it was planted.
TEST(TestDesktopAtspi, WhatAnotherUserPlantedUnderTheLocksFormerNamesIsNeitherFollowedNorChanged) {
  VT_SKIP_WITHOUT(vt::test::RootRight::GiveToAnotherUser);
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const uid_t stranger = vt::test::stranger_uid();
  run_beside_former_names({
      {"planted by another user, read by root on its desktop", stranger, 0, false},
      {"planted by another user, read by root on the display it inherited", stranger, 0, true},
      {"planted by root, read by another user on its desktop", 0, stranger, false},
      {"planted by root, read by another user on the display it inherited", 0, stranger, true},
  });
}

// The lock was once an abstract socket's name, which any user may bind first: a process of
// another user's that bound this user's name for the session's display made the session fail at
// once when it listened, and wait its 180 s and fail when it did not. The lock now lies where
// only the runner can take it: such a name, and links under the former names in /tmp beside it,
// stop no session and change nothing.
TEST(TestDesktopAtspi, AnotherUsersProcessOnTheLocksFormerNamesStopsNoSessionAndChangesNothing) {
  VT_SKIP_WITHOUT(vt::test::RootRight::GiveToAnotherUser);
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const uid_t stranger = vt::test::stranger_uid();
  run_beside_former_names({
      {"bound and listened to by another user, root on its desktop", stranger, 0, false,
       FormerName::Listening},
      {"bound and listened to by another user, root on the inherited display", stranger, 0, true,
       FormerName::Listening},
      {"bound by another user, root on its desktop", stranger, 0, false, FormerName::Bound},
      {"bound by another user, root on the inherited display", stranger, 0, true, FormerName::Bound},
      {"bound and listened to by root, another user on its desktop", 0, stranger, false,
       FormerName::Listening},
      {"bound by root, another user on the inherited display", 0, stranger, true, FormerName::Bound},
  });
}

// The stranger's sessions are given what they run without the runner's folders being opened to
// them: where the checkout and the build lie in a folder of the runner's alone (a clone in
// root's home, /root being 0700, or in any private folder), the stranger cannot reach the
// window program nor the reader's script by their paths, and each session opens both before it
// becomes the stranger and starts them by their descriptors.
TEST(TestDesktopAtspi, TheStrangersSessionsRunFromACheckoutInAFolderOfTheRunnersAlone) {
  VT_SKIP_WITHOUT(vt::test::RootRight::GiveToAnotherUser);
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const vt::test::ClosedCheckout closed;
  if (closed.enter().empty()) {
    const std::string why =
        "needs a checkout that a folder of root's alone can be put above: " + closed.error();
    vt::test::record_right_skip(why);
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(closed.error(), "");
  const uid_t stranger = vt::test::stranger_uid();
  const std::vector<std::string> handed = {vt::test::WindowProgram::path_of("accessible_controls"),
                                           vt::test::AtspiSession::reader_script().path().string()};
  std::vector<std::string> look = {"/usr/bin/python3", "-I", "-c",
                                   "import os, sys\nprint([os.access(p, os.R_OK) for p in sys.argv[1:]])"};
  look.insert(look.end(), handed.begin(), handed.end());
  vt::test::ProgramAsUser looking(stranger, look, vt::test::environment_with({}), closed.enter());
  ASSERT_EQ(looking.line(30s), "[False, False]") << "the stranger reaches the checkout by its paths";
  for (const bool inherited : {false, true}) {
    SCOPED_TRACE(inherited ? "on the display it inherited" : "on its desktop");
    vt::test::SessionAsUser session(stranger, inherited, closed.enter());
    ASSERT_EQ(session.error(), "");
    const std::string display = session.display(60s);
    ASSERT_EQ(display.rfind(':', 0), 0u) << display;
    session.go();
    EXPECT_EQ(session.answer(vt::test::SessionAsUser::ANSWER_WAIT), "ready");
  }
}

}  // namespace
