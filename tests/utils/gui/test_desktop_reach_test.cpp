// SPDX-License-Identifier: MIT
// A test's desktop is its runner's alone: another user of the machine can neither open its
// display nor knock at its session bus, while this process and what it starts reach both, and
// the display the process came from stays open to it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/test_desktop.h"

namespace {

/// Whether an X client of this process opens `display` (with the keys XAUTHORITY names).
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

TEST(TestDesktopReach, AnotherUserOpensNeitherItsDisplayNorItsBus) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  const vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  const std::string bus = bus_of(desktop);
  ASSERT_FALSE(bus.empty());
  // An X client of the stranger's, with this process's environment (its keys' file it cannot
  // read): 0 when it opened the display.
  const std::string display = desktop.display();
  const int opened = vt::test::as_stranger([&display] {
    const char* argv[] = {"/usr/bin/xdpyinfo", "-display", display.c_str(), nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    return 127;
  });
  EXPECT_NE(opened, -1) << "the child became the stranger";
  EXPECT_NE(opened, 0) << "another user opened the desktop's display " << display;
  EXPECT_EQ(vt::test::as_stranger([&bus] { return connects(bus) ? 1 : 0; }), 0)
      << "another user reached the desktop's bus at " << bus;
}

}  // namespace
