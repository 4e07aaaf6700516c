// SPDX-License-Identifier: MIT
// A test's desktop is its runner's alone: another user of the machine cannot knock at its
// session bus, while this process and what it starts reach the desktop, and the display the
// process came from stays open to it, whatever order its desktops end in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/c_strings.h"
#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/test_desktop.h"

namespace {

/// Whether an X client of this process opens `display`.
bool opens_display(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opened;
}

/// The socket path of a D-Bus address "unix:path=...,guid=..."; empty for another form.
std::string socket_of(const std::string& address) {
  const std::string prefix = "unix:path=";
  if (address.rfind(prefix, 0) != 0) return {};
  return address.substr(prefix.size(), address.find(',') - prefix.size());
}

/// Whether a client of this process connects to the Unix socket at `path`.
bool connects(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

std::string bus_of(const vt::test::TestDesktop& desktop) {
  for (const std::string& entry : desktop.environment()) {
    if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) return socket_of(entry.substr(entry.find('=') + 1));
  }
  return {};
}

/// Whether a program started with `environment` opens `display` (xdpyinfo, package x11-utils).
bool program_opens(const std::string& display, const std::vector<std::string>& environment) {
  std::vector<std::string> args = {"/usr/bin/xdpyinfo", "-display", display};
  std::vector<char*> argv = vt::test::c_strings(args);
  std::vector<char*> envp = vt::test::c_strings(environment);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(TestDesktopReach, TheRunnerReachesTheDesktopAndTheDisplayItCameFrom) {
  const char* inherited = std::getenv("DISPLAY");
  ASSERT_NE(inherited, nullptr) << "runs on a display";
  const std::string came_from = inherited;
  const char* keys_before = std::getenv("XAUTHORITY");
  const std::string before = keys_before != nullptr ? keys_before : "";
  {
    const vt::test::TestDesktop desktop;
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    EXPECT_TRUE(opens_display(desktop.display()));
    EXPECT_TRUE(opens_display(came_from));
    const std::string bus = bus_of(desktop);
    ASSERT_FALSE(bus.empty()) << "the bus listens on a socket of the desktop's folder";
    EXPECT_TRUE(connects(bus));
  }
  const char* keys_after = std::getenv("XAUTHORITY");
  EXPECT_EQ(keys_after != nullptr ? std::string(keys_after) : std::string(), before) << "given back";
  EXPECT_TRUE(opens_display(came_from));
}

// A program's desktop made anew before the one it replaces ends (a test restarting its program)
// leaves this process and the programs started on it reaching the new one, and the display it
// came from once both have ended.
TEST(TestDesktopReach, DesktopsEndingOutOfOrderLeaveTheOthersReachable) {
  const char* inherited = std::getenv("DISPLAY");
  ASSERT_NE(inherited, nullptr) << "runs on a display";
  const std::string came_from = inherited;
  auto first = std::make_unique<vt::test::TestDesktop>();
  auto second = std::make_unique<vt::test::TestDesktop>();
  ASSERT_TRUE(first->ok() && second->ok()) << first->error() << second->error();
  EXPECT_TRUE(opens_display(first->display()));
  first.reset();
  EXPECT_TRUE(opens_display(second->display()));
  EXPECT_TRUE(program_opens(second->display(), second->environment()));
  EXPECT_TRUE(opens_display(came_from));
  second.reset();
  EXPECT_TRUE(opens_display(came_from));
}

// Its display lets in no other user (TestDesktop.LetsInEveryProcessOfThisUsersAndNoOtherUser);
// nor does its bus.
TEST(TestDesktopReach, AnotherUserCannotKnockAtItsBus) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  const std::string bus = bus_of(desktop);
  ASSERT_FALSE(bus.empty());
  EXPECT_EQ(vt::test::as_stranger([&bus] { return connects(bus) ? 1 : 0; }), 0)
      << "another user reached the desktop's bus at " << bus;
}

}  // namespace
