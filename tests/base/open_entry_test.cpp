// SPDX-License-Identifier: MIT
// What a test makes in a folder another user can write into, made through the folder's
// descriptor: a name someone else took first fails the test, naming it, and nothing a link
// there points at is written, narrowed or given away.
#include "support/open_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::test::OpenEntry;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(OpenEntry, MakesWhatItIsAskedWithTheModeAsked) {
  const vt::test::TempDir dir("vt-open-entry");
  const OpenEntry folder = OpenEntry::folder_at(dir.path());
  const OpenEntry made = folder.make_folder("Mixtape", 0750);
  made.make_file("a.mp4", "the user's a.mp4", 0600);
  made.append_to_file("lines", "one\n");
  made.append_to_file("lines", "two\n");
  folder.make_link("Alias", dir.path() / "Mixtape");
  folder.rename("Mixtape", "Renamed");
  EXPECT_EQ(mode_of(dir.path() / "Renamed"), 0750u);
  EXPECT_EQ(mode_of(dir.path() / "Renamed" / "a.mp4"), 0600u);
  EXPECT_EQ(vt::test::read_file(dir.path() / "Renamed" / "a.mp4"), "the user's a.mp4");
  EXPECT_EQ(vt::test::read_file(dir.path() / "Renamed" / "lines"), "one\ntwo\n");
  EXPECT_EQ(fs::read_symlink(dir.path() / "Alias"), dir.path() / "Mixtape");
  EXPECT_EQ(made.path(), dir.path() / "Mixtape") << "where it was made, for messages";
}

// Every name another user could have put there first: a link to a file or a folder of the
// user's, a file, a second name of the user's file. Each call fails naming the name, and what
// the link points at is as it was.
TEST(OpenEntry, ANameTakenFirstFailsNamingItAndNothingALinkPointsAtChanges) {
  const vt::test::TempDir dir("vt-open-entry");
  const fs::path diary = dir.write_file("private/diary.txt", "the user's diary");
  fs::permissions(diary, fs::perms(0600));
  const fs::path photos = dir.path() / "private" / "photos";
  fs::create_directory(photos);
  fs::permissions(photos, fs::perms(0700));
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  fs::create_symlink(diary, shared / "to the diary");
  fs::create_symlink(photos, shared / "to the photos");
  dir.write_file("shared/a file", "someone's");
  fs::create_hard_link(diary, shared / "the diary again");
  const OpenEntry folder = OpenEntry::folder_at(shared);
  const struct {
    const char* what;
    const char* name;
    std::function<void(const char* name)> call;
  } cases[] = {
      {"a file made at a link", "to the diary", [&](const char* name) { folder.make_file(name, "x"); }},
      {"a file made where a file is", "a file", [&](const char* name) { folder.make_file(name, "x"); }},
      {"a folder made at a link", "to the photos", [&](const char* name) { (void)folder.make_folder(name); }},
      {"a link made where a link is", "to the diary", [&](const char* name) { folder.make_link(name, "x"); }},
      {"a folder opened through a link", "to the photos",
       [&](const char* name) { (void)folder.open_folder(name); }},
      {"a file added to through a link", "to the diary",
       [&](const char* name) { folder.append_to_file(name, "x"); }},
      {"a file added to under its second name", "the diary again",
       [&](const char* name) { folder.append_to_file(name, "x"); }},
      {"a rename onto a link", "to the diary", [&](const char* name) { folder.rename("a file", name); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call(c.name);
      ADD_FAILURE() << "it was done";
    } catch (const std::runtime_error& refused) {
      EXPECT_NE(std::string(refused.what()).find((shared / c.name).string()), std::string::npos)
          << refused.what();
    }
  }
  EXPECT_EQ(vt::test::read_file(diary), "the user's diary");
  EXPECT_EQ(mode_of(diary), 0600u);
  EXPECT_EQ(mode_of(photos), 0700u);
  EXPECT_TRUE(fs::is_empty(photos));
  EXPECT_EQ(vt::test::read_file(shared / "a file"), "someone's");
}

}  // namespace
