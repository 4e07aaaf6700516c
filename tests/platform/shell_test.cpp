// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include <gtest/gtest.h>

#include "support/recording_shell.h"
#include "support/temp_env.h"

namespace {

TEST(ShellTest, DesktopShellReportsFailureWhenNoApplicationCanOpenTheAddress) {
  // No desktop files to pick a handler from and no xdg-open on the path.
  vt::test::TempDir empty;
  vt::test::ScopedEnv data_home("XDG_DATA_HOME", empty.path().string());
  vt::test::ScopedEnv data_dirs("XDG_DATA_DIRS", empty.path().string());
  vt::test::ScopedEnv config_home("XDG_CONFIG_HOME", empty.path().string());
  vt::test::ScopedEnv path("PATH", empty.path().string());
  vt::platform::DesktopShell shell;
  EXPECT_FALSE(shell.open_uri("https://example.org/"));
  EXPECT_FALSE(shell.open_uri(""));
  EXPECT_FALSE(shell.open_path(empty.write_file("notes.vtx-unknown", "text")));
}

TEST(ShellTest, DesktopShellNeverHandsXdgOpenATextThatReadsAsAnOption) {
  vt::test::TempDir dir;
  vt::test::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
  vt::test::ScopedEnv data_dirs("XDG_DATA_DIRS", dir.path().string());
  vt::test::ScopedEnv config_home("XDG_CONFIG_HOME", dir.path().string());
  // An xdg-open that notes every argument it is given and succeeds.
  const auto calls = dir.path() / "calls";
  const auto script = dir.write_file("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + calls.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  vt::test::ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
  vt::platform::DesktopShell shell;
  for (const std::string text : {"--help", "-x https://example.org/", "-"}) {
    EXPECT_FALSE(shell.open_uri(text)) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(calls)) << vt::test::read_file(calls);
  // An address still reaches it.
  EXPECT_TRUE(shell.open_uri("https://example.org/-x"));
  EXPECT_EQ(vt::test::read_file(calls), "https://example.org/-x\n");
}

TEST(ShellTest, ReplacementTakesOverUntilRestored) {
  vt::platform::Shell* desktop = &vt::platform::shell();
  {
    vt::test::RecordingShell recording;
    EXPECT_EQ(&vt::platform::shell(), &recording);
    EXPECT_TRUE(vt::platform::shell().open_path("/tmp/file"));
    EXPECT_EQ(recording.opened_paths().size(), 1u);
  }
  EXPECT_EQ(&vt::platform::shell(), desktop);
}

}  // namespace
