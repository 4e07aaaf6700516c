// SPDX-License-Identifier: MIT
#include "player_components/mpv/mpv_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;

TEST(MpvEnvironment, BaseFolderGoesInFrontOfPathOnlyWhenNoEntryNamesIt) {
  struct Case {
    std::string path;
    std::string expected;
  };
  // An empty PATH gives the folder alone, without a colon, since an empty entry would mean the
  // working folder. In the sixth row "tools/.." folds back to the base folder, so nothing is
  // added. Text that is already there is never tidied: "::/usr/bin:" only gets the folder and one
  // colon in front.
  const Case cases[] = {
      {"", "/apps/player"},
      {"/usr/bin", "/apps/player:/usr/bin"},
      {"/usr/bin://apps//player/", "/usr/bin://apps//player/"},  // separators and trailing "/" differ
      {"/a:/b:/apps/player:/c:/d", "/a:/b:/apps/player:/c:/d"},  // stays third
      {"::/usr/bin:", "/apps/player:::/usr/bin:"},               // the old text verbatim
      {"/apps/player/tools/..:/x", "/apps/player/tools/..:/x"},
      {"/Apps/Player", "/apps/player:/Apps/Player"},  // Linux names are case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vt::player::path_with_base_dir(c.path, "/apps/player"), c.expected) << c.path;
  }
}

TEST(MpvEnvironment, RelativeEntryNamingTheBaseFolderCountsAsPresent) {
  vt::test::TempDir dir;
  const fs::path previous = fs::current_path();
  fs::create_directories(dir.path() / "base");
  // Relative entries count from the working folder, so "base" names the base folder only after
  // this switch.
  fs::current_path(dir.path());
  const std::string base = (dir.path() / "base").string();
  EXPECT_EQ(vt::player::path_with_base_dir("/usr/bin:base", base), "/usr/bin:base");
  EXPECT_EQ(vt::player::path_with_base_dir("/usr/bin:./base/.", base), "/usr/bin:./base/.");
  // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line and later
  // tests start in the old folder.
  fs::current_path(previous);
}

TEST(MpvEnvironment, BaseFolderFromExecutableOrModule) {
  // With true the folder holding the executable is used and the module path is ignored. With false
  // it is the folder above the module's own: /tree/components/environment gives /tree, and the
  // path with "a/.." is folded first and gives the same.
  EXPECT_EQ(vt::player::resolve_mpv_base_dir(true, "/opt/vellumtide/vellumtide", "/ignored/x/y.cpp"),
            "/opt/vellumtide");
  EXPECT_EQ(vt::player::resolve_mpv_base_dir(false, "/ignored", "/tree/components/environment"), "/tree");
  EXPECT_EQ(vt::player::resolve_mpv_base_dir(false, std::nullopt, "/tree//a/../components/env.cpp"), "/tree");
  EXPECT_FALSE(vt::player::resolve_mpv_base_dir().empty());
}

// The build compiles this component with a relative file name, so a base folder taken from the
// source file would be resolved against the working folder and lead PATH for yt-dlp.
TEST(MpvEnvironment, BaseFolderIsTheRunningExecutablesWhateverTheWorkingFolder) {
  vt::test::TempDir dir;
  const fs::path previous = fs::current_path();
  // Asks the kernel for the running program's path, which is absolute and so unaffected by the
  // change of folder below.
  const std::string image_folder = fs::read_symlink("/proc/self/exe").parent_path().string();
  fs::current_path(dir.path());
  EXPECT_EQ(vt::player::resolve_mpv_base_dir(), image_folder);
  // With false but no module path given, the answer is still the executable's folder.
  EXPECT_EQ(vt::player::resolve_mpv_base_dir(false), image_folder);
  EXPECT_EQ(vt::player::resolve_mpv_base_dir(true), image_folder);
  fs::current_path(previous);
}

TEST(MpvEnvironment, ConfiguringTwiceLeavesPathAsTheFirstCallLeftIt) {
  // Fixes a short PATH for the exact comparison below.
  vt::test::ScopedEnv path("PATH", "/usr/bin:/bin");
  const std::string library = vt::player::configure_mpv_library_environment();
  EXPECT_NE(library.find("libmpv"), std::string::npos) << library;
  // Copied into a string because the pointer from getenv may no longer be valid once the second
  // call changes the environment.
  const std::string after_first = std::getenv("PATH");
  EXPECT_EQ(after_first, vt::player::resolve_mpv_base_dir() + ":/usr/bin:/bin");
  EXPECT_EQ(vt::player::configure_mpv_library_environment(), library);
  // The second call finds the base folder already in PATH. Without that check each call would add
  // it once more.
  EXPECT_EQ(std::string(std::getenv("PATH")), after_first);
}

}  // namespace
