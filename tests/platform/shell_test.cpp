// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include <gtest/gtest.h>

#include "platform/process_runner.h"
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
  // The file exists, so the failure comes from the lack of a handler and not from a missing path.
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
  // A PATH search passes over a file without the execute bit.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The script's directory comes first, so it wins over an xdg-open installed in the system
  // directories.
  vt::test::ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
  vt::platform::DesktopShell shell;
  for (const std::string text : {"--help", "-x https://example.org/", "-"}) {
    EXPECT_FALSE(shell.open_uri(text)) << text;
  }
  // The script creates this file on its first run, so its absence shows that none of the three
  // texts got through.
  EXPECT_FALSE(std::filesystem::exists(calls)) << vt::test::read_file(calls);
  // An address still reaches it.
  EXPECT_TRUE(shell.open_uri("https://example.org/-x"));
  // Only a leading hyphen is refused; the exact match also shows a single run with the text
  // unchanged.
  EXPECT_EQ(vt::test::read_file(calls), "https://example.org/-x\n");
}

/// A file manager on the session bus that notes the addresses it is asked to show.
constexpr const char* FAKE_FILE_MANAGER = R"py(
import sys
from gi.repository import Gio, GLib
out = sys.argv[1]
node = Gio.DBusNodeInfo.new_for_xml(
    '<node><interface name="org.freedesktop.FileManager1"><method name="ShowItems">'
    '<arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/>'
    '</method></interface></node>')
loop = GLib.MainLoop()
def call(connection, sender, path, interface, method, parameters, invocation):
    uris, startup = parameters.unpack()
    with open(out, "a") as f:
        f.write(method + " " + " ".join(uris) + "\n")
    invocation.return_value(None)
def bus(connection, name):
    connection.register_object("/org/freedesktop/FileManager1", node.interfaces[0], call, None, None)
def owned(connection, name):
    print("ready", flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 bus, owned, lambda *a: loop.quit())
GLib.timeout_add_seconds(30, loop.quit)
loop.run()
)py";

TEST(ShellTest, RevealAsksTheFileManagerOverTheBusElseOpensTheFolder) {
  vt::test::TempDir dir;
  // The name exercises the address encoding: each space becomes %20 and the percent sign %25,
  // while the comma stays as it is.
  const auto file = dir.write_file("My clip, 100%.mp4", "x");
  const auto shown = dir.path() / "shown";
  const auto script = dir.write_file("file_manager.py", FAKE_FILE_MANAGER);
  {
    const auto manager =
        vt::platform::ChildProcess::start({"/usr/bin/python3", script.string(), shown.string()});
    std::string line;
    // The script prints its line only once it owns the bus name, so the call below cannot come too
    // early. The wait is shorter than the script's own 30-second limit.
    ASSERT_EQ(manager->read_line(line, std::chrono::seconds(20)), vt::platform::ChildProcess::Read::line);
    ASSERT_EQ(line, "ready");
    vt::platform::DesktopShell shell;
    EXPECT_TRUE(shell.reveal_path(file));
    EXPECT_EQ(vt::test::read_file(shown),
              "ShowItems file://" + dir.path().string() + "/My%20clip,%20100%25.mp4\n");
    manager->terminate();
    // The bus name is freed when the process exits; were it still running, it could answer the
    // second reveal too.
    ASSERT_TRUE(manager->wait_for(std::chrono::seconds(10)));
  }
  // No file manager speaks the interface: the folder opens in its default application.
  vt::test::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
  vt::test::ScopedEnv data_dirs("XDG_DATA_DIRS", dir.path().string());
  vt::test::ScopedEnv config_home("XDG_CONFIG_HOME", dir.path().string());
  const auto calls = dir.path() / "calls";
  const auto opener = dir.write_file("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + calls.string() + "'\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  vt::test::ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
  vt::platform::DesktopShell shell;
  EXPECT_TRUE(shell.reveal_path(file));
  // The folder's address is passed, without the file's name.
  EXPECT_EQ(vt::test::read_file(calls), "file://" + dir.path().string() + "\n");
}

TEST(ShellTest, ReplacementTakesOverUntilRestored) {
  // Taken before the replacement, so the last check can compare identity.
  vt::platform::Shell* desktop = &vt::platform::shell();
  {
    // Its lifetime is the replacement's: the block's end brings the earlier shell back.
    vt::test::RecordingShell recording;
    EXPECT_EQ(&vt::platform::shell(), &recording);
    EXPECT_TRUE(vt::platform::shell().open_path("/tmp/file"));
    EXPECT_EQ(recording.opened_paths().size(), 1u);
  }
  EXPECT_EQ(&vt::platform::shell(), desktop);
}

}  // namespace
