// SPDX-License-Identifier: MIT
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "core/config.h"
#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using vt::platform::ensure_private_folder;
using vt::platform::FolderCreation;
using vt::platform::WideFolderModes;
using vt::test::RootRight;

namespace {

// Checks the rules for folders and files that must belong to the user alone: created with mode
// 0700, narrowed when too wide, refused when they are a link or someone else's. The fixture
// installs ensure_private_folder as the check behind get_app_data_dir, so the first tests go
// through the same call as the program, and later ones call the platform functions directly. Modes
// are read with lstat, so a link would report its own mode and not its target's. Cases that give a
// folder or file to another user need a root right; without it the rest still runs and the test
// ends as skipped.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

/// The application-data folder as the program sees it: the entry point installs the check.
class AppDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The check is state shared by the whole process. The setter hands back the one it replaces,
    // which TearDown puts back so that later tests do not inherit this one.
    previous_ =
        vt::config::set_app_data_folder_check([](const fs::path& folder) { ensure_private_folder(folder); });
  }
  void TearDown() override { vt::config::set_app_data_folder_check(previous_); }

  vt::test::TempAppData app_;
  vt::config::AppDataFolderCheck previous_;
};

TEST_F(AppDataFolder, IsCreatedPrivateAndAWiderOneOfOursIsNarrowed) {
  const fs::path dir = vt::config::get_app_data_dir();
  EXPECT_EQ(dir, app_.app_data_dir());
  // The mode does not depend on the umask of whoever runs the test.
  EXPECT_EQ(mode_of(dir), 0700u);
  // Two ways to be too wide: 0777, and 0741 (0700 for the owner, 0040 group read, 0001 others
  // execute). A single extra bit for others is enough to be narrowed.
  for (const auto wide :
       {fs::perms::all, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec}) {
    fs::permissions(dir, wide);
    EXPECT_EQ(vt::config::get_app_data_dir(), dir.string());
    EXPECT_EQ(mode_of(dir), 0700u);
  }
}

TEST_F(AppDataFolder, AnotherUsersFolderOrALinkIsRefused) {
  vt::test::TempDir elsewhere("vt-elsewhere");
  const fs::path dir = app_.app_data_dir();
  const struct {
    const char* name;
    bool another_user;
    std::function<void()> spoil;
  } cases[] = {
      {"another user's folder", true,
       [&] {
         fs::create_directories(dir);
         fs::permissions(dir, fs::perms::owner_all);
         // The folder already has mode 0700, so the owner is the only thing left to refuse.
         ASSERT_EQ(::chown(dir.c_str(), vt::test::stranger_uid(), ::getegid()), 0);
       }},
      {"a link", false,
       [&] {
         fs::create_directories(dir.parent_path());
         // Creating a link does not create its parent folders, hence the call before it.
         fs::create_directory_symlink(elsewhere.path(), dir);
       }},
  };
  vt::test::CasesLeftOut left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.another_user && !left_out.runs(c.name, RootRight::GiveToAnotherUser)) continue;
    // Clears what the previous case planted. On a link, remove_all deletes the link itself and
    // leaves its target alone.
    fs::remove_all(dir);
    c.spoil();
    EXPECT_THROW((void)vt::config::get_app_data_dir(), fs::filesystem_error);
  }
  // The refused link was not written through: its target is still empty.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

TEST(PrivateFolder, ASharedPlaceRefusesWhatItWouldNarrowAtHome) {
  vt::test::TempDir root("vt-private");
  const fs::path dir = root.path() / "logs";
  // FolderOnly creates the last folder but not its parents, and here the parent "missing" does not
  // exist.
  EXPECT_THROW(ensure_private_folder(root.path() / "missing" / "logs", FolderCreation::FolderOnly),
               fs::filesystem_error);
  ensure_private_folder(dir, FolderCreation::FolderOnly, WideFolderModes::Refuse);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_TRUE(vt::platform::is_private_folder(dir));
  fs::permissions(dir, fs::perms::all);
  EXPECT_FALSE(vt::platform::is_private_folder(dir));
  // Under Refuse the same 0777 folder that the default call below narrows to 0700 is an error.
  EXPECT_THROW(ensure_private_folder(dir, FolderCreation::FolderOnly, WideFolderModes::Refuse),
               fs::filesystem_error);
  EXPECT_EQ(mode_of(dir), 0777u) << "a refusal changes nothing";
  ensure_private_folder(dir);
  EXPECT_EQ(mode_of(dir), 0700u);
}

}  // namespace

namespace {

/// A secret the user placed beside the settings: read only as the user's own private file.
TEST(PrivateFile, IsReadOnlyWhenItAndItsFolderAreTheUsersOwnAndIsClosedToOthers) {
  vt::test::TempDir root("vt-private-file");
  const fs::path folder = root.path() / "settings";
  ensure_private_folder(folder);
  const fs::path file = folder / "client_secret.json";
  const std::string content = R"({"installed": {}})";

  // The user's own file, open to others as a download leaves it: read, and closed to others.
  root.write_file("settings/client_secret.json", content);
  // Mode 0644, as a download commonly has. The read has to succeed and leave the file at 0600.
  fs::permissions(
      file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  vt::ReadError error;
  // The second argument is the size limit in bytes; the "too large" case below goes over it with
  // 2048.
  EXPECT_EQ(vt::platform::read_private_file(file, 1024, error), content) << error.message;
  EXPECT_EQ(mode_of(file), 0600u);

  struct Case {
    const char* name;
    std::function<void()> spoil;
    vt::ReadFailure failure;
    // Defaults to false, so just the two cases that call chown have to set it.
    bool another_user = false;
  };
  const Case cases[] = {
      {"another user's file",
       [&] {
         root.write_file("settings/client_secret.json", content);
         ASSERT_EQ(::chown(file.c_str(), vt::test::stranger_uid(), ::getegid()), 0);
       },
       vt::ReadFailure::OtherOwner, true},
      {"a link to the user's file",
       [&] {
         // The target is the user's own readable file, so what is refused is the link and not what
         // it points at.
         root.write_file("elsewhere.json", content);
         fs::create_symlink(root.path() / "elsewhere.json", file);
       },
       vt::ReadFailure::Link},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, vt::ReadFailure::NotRegularFile},
      {"too large", [&] { root.write_file("settings/client_secret.json", std::string(2048, ' ')); },
       vt::ReadFailure::TooLarge},
      {"in another user's folder",
       [&] {
         root.write_file("settings/client_secret.json", content);
         // The file inside still belongs to the user; the owner of the folder alone is enough for
         // a refusal.
         ASSERT_EQ(::chown(folder.c_str(), vt::test::stranger_uid(), ::getegid()), 0);
       },
       vt::ReadFailure::OtherOwner, true},
  };
  vt::test::CasesLeftOut left_out;
  for (const Case& c : cases) {
    if (c.another_user && !left_out.runs(c.name, RootRight::GiveToAnotherUser)) continue;
    // Rebuilt for each case that runs, because a case may leave a link, a pipe or a folder owned
    // by someone else behind.
    fs::remove_all(folder);
    ensure_private_folder(folder);
    c.spoil();
    vt::ReadError refused;
    EXPECT_EQ(vt::platform::read_private_file(file, 1024, refused), std::nullopt) << c.name;
    // The reason is compared as well, so a case refused for the wrong cause fails too.
    EXPECT_EQ(refused.failure, c.failure) << c.name << ": " << refused.message;
  }
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

}  // namespace
