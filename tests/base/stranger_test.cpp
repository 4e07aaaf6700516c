// SPDX-License-Identifier: MIT
// The tests' other user: a uid that nothing of the machine has, and folders shared with it
// alone, through the folder's own descriptor and never through a link.
#include "support/stranger.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/root_rights.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;

int open_folder(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

TEST(TestStranger, IsNoAccountNoGroupAndNoOtherProcess) {
  const uid_t stranger = vt::test::stranger_uid();
  EXPECT_EQ(vt::test::stranger_uid(), stranger) << "one a process";
  EXPECT_NE(stranger, 65534u) << "not nobody, whom the daemons share";
  EXPECT_EQ(::getpwuid(stranger), nullptr);
  EXPECT_EQ(::getgrgid(stranger), nullptr);
  EXPECT_FALSE(vt::test::unused_id(::getuid())) << "this process runs as its own uid";
  EXPECT_FALSE(vt::test::unused_id(0)) << "root is an account";
}

// A user may run processes and own files as any id of its subordinate ranges, so no id in one is
// taken for the stranger; a line that gives no range gives none.
TEST(TestStranger, AnIdInAUsersSubordinateRangeIsTaken) {
  const vt::test::TempDir dir("vt-subordinate");
  const fs::path uids =
      dir.write_file("subuid", "alice:1073741824:65536\n# a note\nbob:x:5\ncarol:2000000000:\n");
  const fs::path gids = dir.write_file("subgid", "1000:1500000000:10\n");
  const struct {
    uid_t id;
    bool taken;
  } cases[] = {
      {1073741824u, true}, {1073741824u + 65535u, true}, {1073741824u + 65536u, false}, {1073741823u, false},
      {1500000009u, true}, {1500000010u, false},         {2000000000u, false},          {5u, false}};
  for (const auto& each : cases)
    EXPECT_EQ(vt::test::subordinate_id(each.id, {uids, gids}), each.taken) << each.id;
  EXPECT_FALSE(vt::test::subordinate_id(1073741824u, {dir.path() / "none"})) << "a table that is not there";
}

// Shared with the stranger alone: it reaches the folder it was given and what it was allowed
// there, and nothing beside it; an entry another uid had stays; a link in the way is not
// followed.
TEST(TestStranger, ReachesTheFolderSharedWithItAloneAndNothingBeside) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const vt::test::TempDir dir("vt-stranger");
  const fs::path shared = dir.path() / "a" / "shared";
  const fs::path beside = dir.path() / "a" / "beside";
  fs::create_directories(shared);
  fs::create_directories(beside);
  for (const fs::path& folder : {dir.path(), dir.path() / "a", shared, beside})
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);

  EXPECT_EQ(vt::test::let_stranger_reach(shared), "");
  const int fd = open_folder(shared);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(vt::test::grant_to_stranger(fd, 7), "");
  // Granted again with less: the entry is replaced, not added to.
  EXPECT_EQ(vt::test::grant_to_stranger(fd, 3), "");
  EXPECT_EQ(vt::test::grant_to_stranger(fd, 7), "");
  ::close(fd);

  const fs::path made = shared / "made by the stranger";
  EXPECT_EQ(vt::test::as_stranger([&] { return ::mkdir(made.c_str(), 0700) == 0 ? 0 : 1; }), 0);
  struct stat info {};
  ASSERT_EQ(::lstat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, vt::test::stranger_uid());
  EXPECT_EQ(vt::test::as_stranger([&] { return ::access(beside.c_str(), X_OK) == 0 ? 0 : 1; }), 1)
      << "a folder beside it stays closed";
  EXPECT_EQ(vt::test::as_stranger(
                [&] { return ::open((dir.path() / "a").c_str(), O_RDONLY | O_DIRECTORY) >= 0 ? 0 : 1; }),
            1)
      << "a folder on the way is passed, not read";
  EXPECT_EQ(fs::status(dir.path()).permissions() & fs::perms::others_all, fs::perms::none)
      << "no folder is opened to every user";

  // A link on the way is refused, and what it points at is left as it was.
  fs::create_directory_symlink(beside, dir.path() / "a" / "link");
  fs::create_directory(beside / "inner");
  const std::string refused = vt::test::let_stranger_reach(dir.path() / "a" / "link" / "inner");
  EXPECT_NE(refused, "");
  EXPECT_EQ(vt::test::as_stranger([&] { return ::access(beside.c_str(), X_OK) == 0 ? 0 : 1; }), 1) << refused;
}

}  // namespace
