// SPDX-License-Identifier: MIT
// Installing a verified release archive in a temporary install folder: unpacked beside it,
// switched in one step, the old install gone; hostile archives refused with the install
// untouched and nothing left beside it; a folder the user may not replace never touched.
#include "services/program/update_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/app_errors.h"
#include "support/fake_release_site.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using Member = vt::test::FakeReleaseSite::TarMember;
using vt::test::FakeReleaseSite;

// Each test starts from a small installed program in a temporary folder of its own, with nothing
// else beside it. A further name that turns up next to it was therefore put there by the test's
// archive or by the code under test.
class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    program = dir.path() / "vellumtide";
    // Makes the program's folder and the one inside it in a single call. It has to come before the
    // writes below, because a file stream does not create missing folders.
    fs::create_directories(program / "locales");
    std::ofstream(program / "vellumtide") << "old program";
    // A file stream creates a file without execute rights, so they are added by hand to make this
    // look like a real program.
    fs::permissions(program / "vellumtide", fs::perms::owner_all);
    std::ofstream(program / "locales" / "en.json") << "old";
    // No member of good_release() has this name, so the file could outlive an update only if the
    // new files were copied over the old ones.
    std::ofstream(program / "only-in-old") << "x";
  }
  // Writes to the same path on each call and replaces what was there, so a loop can call it once
  // per case. The stream is a temporary that closes at the end of its statement, so the archive is
  // complete on disk before the path is returned.
  fs::path write_archive(const std::vector<Member>& members) {
    const fs::path path = dir.path() / "update.tar.gz";
    std::ofstream(path, std::ios::binary) << FakeReleaseSite::make_tar_gz(members);
    return path;
  }
  /// Everything beside the program's folder: no staging folder may be left there.
  std::vector<std::string> beside() const {
    std::vector<std::string> names;
    // Looks at one level only and leaves out the archive that the tests put there themselves. The
    // iterator has no fixed order: comparing with a single name is fine, but a test that expects
    // two would have to sort them first.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename() != "update.tar.gz") names.push_back(entry.path().filename().string());
    return names;
  }
  std::vector<Member> good_release() const {
    // Type '5' is a folder and '0' a regular file. Names come both with and without a leading
    // "./", and the last file has no folder members for prism/_native, so unpacking must create
    // those parents itself.
    return {{"./", "", '5', 0755},
            {"./vellumtide", "new program", '0', 0755},
            {"./locales/", "", '5', 0755},
            {"./locales/en.json", "new", '0', 0644},
            {"prism/_native/libprism.so", "lib", '0', 0644}};
  }

  vt::test::TempDir dir;
  fs::path program;
};

TEST_F(UpdateInstall, AReleaseIsUnpackedBesideTheProgramAndSwitchedInOneStep) {
  const auto target = vt::services::replaceable_install(program / "vellumtide");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->program_folder, program);
  EXPECT_EQ(target->executable_name, "vellumtide");

  const auto staged = vt::services::stage_update(write_archive(good_release()), *target);
  // A rename cannot cross file systems, so the staging folder needs the same parent as the program
  // for the switch to be one step.
  EXPECT_EQ(staged.staging_folder.parent_path(), dir.path()) << "beside the program, on the same file system";
  EXPECT_EQ(vt::test::read_file(program / "vellumtide"), "old program") << "nothing switched yet";
  vt::services::switch_to_update(staged);

  EXPECT_EQ(vt::test::read_file(program / "vellumtide"), "new program");
  EXPECT_EQ(vt::test::read_file(program / "locales" / "en.json"), "new");
  EXPECT_EQ(vt::test::read_file(program / "prism" / "_native" / "libprism.so"), "lib");
  EXPECT_FALSE(fs::exists(program / "only-in-old")) << "the old install is replaced, not merged";
  // The content was checked above, so this is the new file: its execute right was carried over
  // from mode 0755 in the archive.
  EXPECT_TRUE((fs::status(program / "vellumtide").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(beside(), std::vector<std::string>{"vellumtide"}) << "the old install is removed";
}

TEST_F(UpdateInstall, HostileOrBrokenArchivesAreRefusedAndTheInstallStaysAsItWas) {
  const auto target = *vt::services::replaceable_install(program / "vellumtide");
  // A valid executable comes first in each case except the last two, which are about the
  // executable itself. Without it, a case could be refused for lacking a program and prove nothing
  // about its hostile member.
  const Member exe{"vellumtide", "new program", '0', 0755};
  // Where the absolute member and the link point: a folder of the test's own, so that what is in
  // it afterwards came through the archive.
  const vt::test::TempDir outside("vt-outside");
  const std::string escaped = (outside.path() / "escaped").string();
  // The climbing names aim at one spot: "locales/../../escaped" enters locales, leaves it again
  // and goes one level up, just like "../escaped". From a staging folder beside the program that
  // is "escaped" in the temporary folder. The absolute name and the file written through a link
  // would land in the outside folder instead, so both places are checked after each case.
  const struct {
    const char* name;
    std::vector<Member> members;
  } cases[] = {
      {"a member above the folder", {exe, {"../escaped", "x"}}},
      {"a member deep above the folder", {exe, {"locales/../../escaped", "x"}}},
      {"an absolute member", {exe, {escaped, "x"}}},
      {"a symbolic link", {exe, {"link", "", '2', 0777, "/etc/passwd"}}},
      {"a link, then a file through it",
       {exe, {"dir", "", '2', 0777, outside.path().string()}, {"dir/escaped", "x"}}},
      {"a hard link", {exe, {"hard", "", '1', 0644, "vellumtide"}}},
      {"a device", {exe, {"dev", "", '3', 0644}}},
      {"a FIFO", {exe, {"fifo", "", '6', 0644}}},
      {"two members of one name", {exe, {"vellumtide", "again", '0', 0755}}},
      {"a file where a folder is", {exe, {"a", "x"}, {"a/b", "y"}}},
      {"a control character in a name", {exe, {"bad\nname", "x"}}},
      {"no executable", {{"readme", "x"}}},
      {"an executable that is not executable", {{"vellumtide", "x", '0', 0644}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const auto staged = vt::services::stage_update(write_archive(c.members), target);
      // Reached only when an archive was wrongly accepted. The staging folder is removed so that
      // the leftover does not also fail the beside() check of this and the later cases.
      vt::services::discard_staged_update(staged);
      ADD_FAILURE() << "accepted";
    } catch (const vt::AppUpdateError& error) {
      EXPECT_EQ(error.user_message_key(), "update_archive_invalid");
    }
    EXPECT_EQ(vt::test::read_file(program / "vellumtide"), "old program");
    EXPECT_FALSE(fs::exists(dir.path() / "escaped"));
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_EQ(beside(), std::vector<std::string>{"vellumtide"});
  }

  // Damaged bytes: a truncated archive, a header whose checksum fails, plain garbage.
  std::string archive = FakeReleaseSite::make_tar_gz(good_release());
  // Cutting the archive in half leaves a gzip stream that starts correctly and then ends before
  // its trailer, so the damage cannot be told from the first bytes.
  const std::vector<std::string> damaged = {archive.substr(0, archive.size() / 2), "not an archive at all",
                                            std::string(2048, '\0')};
  for (const std::string& bytes : damaged) {
    const fs::path path = dir.path() / "update.tar.gz";
    // Written directly, since write_archive() takes members and would pack them into a well-formed
    // archive.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_THROW((void)vt::services::stage_update(path, target), vt::AppUpdateError);
    EXPECT_EQ(beside(), std::vector<std::string>{"vellumtide"});
  }
}

TEST_F(UpdateInstall, OnlyAFolderOfTheUsersOwnOutsideTheSystemIsReplaced) {
  EXPECT_FALSE(vt::services::replaceable_install("/usr/bin/vellumtide").has_value());
  EXPECT_FALSE(vt::services::replaceable_install("/usr/lib/vellumtide/vellumtide").has_value());
  EXPECT_FALSE(vt::services::replaceable_install("relative/vellumtide").has_value());
  EXPECT_FALSE(vt::services::replaceable_install(dir.path() / "missing" / "vellumtide").has_value());
  // The counterpart to the refusals above: without it, a function that refused every path would
  // pass this test.
  EXPECT_TRUE(vt::services::replaceable_install(program / "vellumtide").has_value());
}

}  // namespace
