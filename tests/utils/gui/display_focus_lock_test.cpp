// SPDX-License-Identifier: MIT
// The lock of a display's focus that a screen reader's session holds: one session of a display
// at a time, in a folder of this user's alone, freed with its holder however it ends, nothing
// left once it is let go, and a holder named (its process and command line) rather than waited
// on in silence.
#include "support/display_focus_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/open_entry.h"
#include "support/program_as_user.h"
#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"
#include "support/test_runtime.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::DisplayFocusLock;

namespace {

constexpr const char* DISPLAY = ":vt-lock-test";

std::string command_line_of(int pid) {
  std::string text;
  for (const std::string& argument : vt::test::arguments_of(pid))
    text += (text.empty() ? "" : " ") + argument;
  return text;
}

int open_folder(const fs::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/// A process of `uid`'s that holds a flock on the lock's file of DISPLAY in `folder` (opened
/// here and handed to it), as a session elsewhere would, until it is killed or its input closes.
class LockHolder {
 public:
  LockHolder(const fs::path& folder, uid_t uid) {
    const fs::path file = folder / DisplayFocusLock::file_name(DISPLAY);
    // Not closed on exec: the holder takes the lock on this very descriptor.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    EXPECT_GE(fd, 0) << file;
    program_ = std::make_unique<vt::test::ProgramAsUser>(
        uid,
        std::vector<std::string>{"/usr/bin/python3", "-c",
                                 "import fcntl, sys\n"
                                 "fcntl.flock(int(sys.argv[1]), fcntl.LOCK_EX)\n"
                                 "print('held', flush=True)\n"
                                 "sys.stdin.read()\n",
                                 std::to_string(fd)},
        vt::test::environment_with({}));
    ::close(fd);
    EXPECT_EQ(program_->line(20s), "held");
  }
  [[nodiscard]] int pid() const { return program_->pid(); }
  void kill() const { ::kill(program_->pid(), SIGKILL); }

 private:
  std::unique_ptr<vt::test::ProgramAsUser> program_;
};

TEST(DisplayFocusLock, HoldsOneSessionOfADisplayAtATimeNamesItsHolderAndLeavesNothing) {
  const vt::test::TempDir dir("vt-lock");
  const fs::path path = dir.path() / DisplayFocusLock::file_name(DISPLAY);
  EXPECT_EQ(path.filename(), "vt-display-focus-_vt-lock-test.lock");
  {
    const DisplayFocusLock first(dir.path(), DISPLAY, 1s);
    ASSERT_TRUE(first.held()) << first.error();
    const DisplayFocusLock second(dir.path(), DISPLAY, 100ms);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.error(), std::string("the display focus of ") + DISPLAY +
                                  " was held for longer than 100 ms by process " +
                                  std::to_string(::getpid()) + " (" + command_line_of(::getpid()) +
                                  ") (lock " + path.string() + ")");
    const DisplayFocusLock other_display(dir.path(), std::string(DISPLAY) + "_1", 1s);
    EXPECT_TRUE(other_display.held()) << other_display.error();
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a lock let go leaves no file";
  const DisplayFocusLock again(dir.path(), DISPLAY, 1s);
  EXPECT_TRUE(again.held()) << again.error();
}

// However its holder ends, the kernel frees the lock: a holder killed outright lets the next
// session take it, and that session leaves nothing when it lets go.
TEST(DisplayFocusLock, AHolderKilledOutrightFreesIt) {
  const vt::test::TempDir dir("vt-lock");
  LockHolder holder(dir.path(), ::geteuid());
  const DisplayFocusLock waiting(dir.path(), DISPLAY, 200ms);
  EXPECT_FALSE(waiting.held());
  EXPECT_NE(waiting.error().find("by process " + std::to_string(holder.pid()) + " (/usr/bin/python3 -c"),
            std::string::npos)
      << waiting.error();
  holder.kill();
  {
    const DisplayFocusLock next(dir.path(), DISPLAY, 20s);
    EXPECT_TRUE(next.held()) << next.error();
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Only a test of this user's is waited for: a holder of another user's (which only root could
// hand the lock's file to) is named at once, never waited on as if a test held it.
TEST(DisplayFocusLock, AHolderOfAnotherUsersIsNamedAtOnce) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const vt::test::TempDir dir("vt-lock");
  const uid_t stranger = vt::test::stranger_uid();
  LockHolder holder(dir.path(), stranger);
  const DisplayFocusLock refused(dir.path(), DISPLAY, 120s);
  EXPECT_FALSE(refused.held());
  EXPECT_EQ(refused.error().rfind(
                "the display focus lock " + (dir.path() / DisplayFocusLock::file_name(DISPLAY)).string() +
                    " is held by process " + std::to_string(holder.pid()) + " (/usr/bin/python3",
                0),
            0u)
      << refused.error();
  EXPECT_NE(refused.error().find("of another user (uid " + std::to_string(stranger) + ")"), std::string::npos)
      << refused.error();
}

// The lock's folder is opened without following a link and must be this user's and no one
// else's to write, or no lock is taken and nothing is made where it led; a link under the lock's
// own name is not followed either.
TEST(DisplayFocusLock, IsTakenOnlyInAFolderOfThisUsersAlone) {
  const vt::test::TempDir dir("vt-lock");
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path folder = dir.path() / "locks";
  const struct {
    const char* name;
    std::optional<vt::test::RootRight> right;  ///< what the case needs that a run may lack
    std::function<void()> spoil;
    std::string error;
  } cases[] = {
      {"a link to a folder", std::nullopt, [&] { fs::create_directory_symlink(elsewhere, folder); },
       "the folder of the display focus lock " + folder.string() +
           " cannot be opened without following a link: Not a directory"},
      {"open to every user", std::nullopt,
       [&] {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
       },
       "the folder of the display focus lock " + folder.string() + " is not this user's alone (owner uid " +
           std::to_string(::geteuid()) + ", mode 0777)"},
      {"its group may write", std::nullopt,
       [&] {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all, fs::perm_options::replace);
       },
       "the folder of the display focus lock " + folder.string() + " is not this user's alone (owner uid " +
           std::to_string(::geteuid()) + ", mode 0770)"},
      {"another user may write, by an access-control entry", vt::test::RootRight::NameAnotherUser,
       [&] {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
         const int fd = open_folder(folder);
         ASSERT_EQ(vt::test::grant_to_stranger(fd, 7), "");
         ::close(fd);
       },
       "the folder of the display focus lock " + folder.string() + " is not this user's alone (owner uid " +
           std::to_string(::geteuid()) + ", mode 0770)"},
      {"another user's", vt::test::RootRight::GiveToAnotherUser,
       [&] {
         (void)vt::test::OpenEntry::folder_at(dir.path()).make_folder("locks", 0700).give_to_stranger();
       },
       "the folder of the display focus lock " + folder.string() + " is not this user's alone (owner uid " +
           std::to_string(vt::test::stranger_uid()) + ", mode 0700)"},
      {"a link under the lock's name", std::nullopt,
       [&] {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
         fs::create_symlink(elsewhere / "planted", folder / DisplayFocusLock::file_name(DISPLAY));
       },
       "cannot open the display focus lock " + (folder / DisplayFocusLock::file_name(DISPLAY)).string() +
           ": Too many levels of symbolic links"},
  };
  vt::test::CasesLeftOut left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.right && !left_out.runs(c.name, *c.right)) continue;
    vt::test::remove_tree(folder);
    c.spoil();
    const DisplayFocusLock lock(folder, DISPLAY, 1s);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.error(), c.error);
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
  vt::test::remove_tree(folder);
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

// The inherited display's lock lies in the runner's runtime folder, which every test process of
// the run shares: the one in force before this process's own (scripts/test's), else the runtime
// folder of a process that has none of its own; with none, the lock fails saying so.
TEST(DisplayFocusLock, TheInheritedDisplaysLiesInTheRunnersRuntimeFolderOrFailsSayingThereIsNone) {
  if (const char* runner = std::getenv("VT_RUNNER_RUNTIME_DIR"); runner != nullptr && *runner != '\0') {
    const char* own = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(fs::path(own).parent_path(), fs::path(runner))
        << "this test process's own lies in the runner's";
  }
  const struct {
    const char* name;
    std::optional<std::string> runner;
    std::optional<std::string> runtime;
    std::optional<fs::path> folder;
  } cases[] = {
      {"the run's", "/run/vt-runner", "/run/vt-runner/vt-test-own", fs::path("/run/vt-runner")},
      {"a process that never had one of its own", std::nullopt, "/run/user/1", fs::path("/run/user/1")},
      {"the first test process found none", "", "/tmp/vt-test-own", std::nullopt},
      {"no runtime folder at all", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vt::test::ScopedEnv runner("VT_RUNNER_RUNTIME_DIR", c.runner);
    const vt::test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(vt::test::runner_runtime_folder(), c.folder);
  }
  const DisplayFocusLock none(std::nullopt, ":5", 1s);
  EXPECT_FALSE(none.held());
  EXPECT_EQ(none.error(),
            "no runtime folder of the runner's can hold the focus lock of the display :5: XDG_RUNTIME_DIR "
            "named none of the runner's alone when the tests started");
}

// A test process's own runtime folder is made in the one in force only where that is this
// user's alone, as the lock's folder must be: in a runtime folder of another user's (`su` without
// `-` leaves that user's XDG_RUNTIME_DIR in force), one open to others, or one reached through a
// link, the folder made there could be swapped for a link, and the sockets, the bus and the
// settings the test's programs make in it would go where another user chose. It is made in the
// temporary folder then, nothing is made where the runtime folder in force led, and the run has
// no runtime folder of the runner's.
TEST(DisplayFocusLock, ATestsRuntimeFolderLiesInTheOneInForceOnlyWhereThatIsThisUsersAlone) {
  const vt::test::TempDir dir("vt-runtime");
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path given = dir.path() / "given";
  const auto own_folder = [&](fs::perms mode) {
    fs::create_directory(given);
    fs::permissions(given, mode, fs::perm_options::replace);
  };
  const struct {
    const char* name;
    bool another_user;
    std::function<void()> make;
    bool inside;
  } cases[] = {
      {"this user's alone", false, [&] { own_folder(fs::perms::owner_all); }, true},
      {"another user's", true,
       [&] {
         (void)vt::test::OpenEntry::folder_at(dir.path()).make_folder("given", 0700).give_to_stranger();
       },
       false},
      {"open to every user", false, [&] { own_folder(fs::perms::all); }, false},
      {"a link to a folder of this user's", false, [&] { fs::create_directory_symlink(elsewhere, given); },
       false},
  };
  vt::test::CasesLeftOut left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.another_user && !left_out.runs(c.name, vt::test::RootRight::GiveToAnotherUser)) continue;
    vt::test::remove_tree(given);
    c.make();
    const vt::test::ScopedEnv runner("VT_RUNNER_RUNTIME_DIR", std::nullopt);
    const vt::test::ScopedEnv runtime("XDG_RUNTIME_DIR", given.string());
    const vt::test::TestRuntimeFolder own;
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), own.path().string());
    if (c.inside) {
      EXPECT_EQ(own.path().parent_path(), given);
      EXPECT_EQ(vt::test::runner_runtime_folder(), given);
    } else {
      EXPECT_TRUE(fs::equivalent(own.path().parent_path(), fs::temp_directory_path())) << own.path();
      EXPECT_EQ(vt::test::runner_runtime_folder(), std::nullopt);
      EXPECT_TRUE(fs::is_empty(given)) << "made where the runtime folder in force led";
    }
  }
  vt::test::remove_tree(given);
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

}  // namespace
