// SPDX-License-Identifier: MIT
// Who reaches a test's desktop: its display lets in every process of this user's, with no key or
// with a key for something else, and no other user; its D-Bus session's socket lies in the
// desktop's own folder, not in /tmp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/program_as_user.h"
#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"
#include "support/x_access.h"

using namespace std::chrono_literals;

namespace {

/// What `uid`'s xdotool prints of the display's size on `desktop`, with XAUTHORITY as given
/// (unset when none): "1280 1024" when the display let it in, "" when it did not.
std::string screen_size_as(uid_t uid, const vt::test::TestDesktop& desktop,
                           const std::optional<std::string>& keys) {
  std::vector<std::string> environment = vt::test::environment_with({"DISPLAY=" + desktop.display()});
  std::erase_if(environment, [](const std::string& entry) { return entry.rfind("XAUTHORITY=", 0) == 0; });
  if (keys) environment.push_back("XAUTHORITY=" + *keys);
  vt::test::ProgramAsUser xdotool(uid, {"/usr/bin/xdotool", "getdisplaygeometry"}, environment);
  return xdotool.line(20s);
}

TEST(TestDesktop, LetsInEveryProcessOfThisUsersAndNoOtherUser) {
  const vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  EXPECT_TRUE(vt::test::display_admits_without_key(std::atoi(desktop.display().c_str() + 1)))
      << "this process, with no key";
  const vt::test::TempDir dir("vt-desktop-keys");
  std::string key;
  ASSERT_EQ(vt::test::write_x_key(dir.path() / "another-key", key), "");
  const struct {
    const char* name;
    bool stranger;
    std::optional<std::string> keys;
    std::string size;
  } cases[] = {
      {"this user's, with no key", false, std::nullopt, "1280 1024"},
      {"this user's, with a key of another display", false, (dir.path() / "another-key").string(),
       "1280 1024"},
      {"another user's", true, std::nullopt, ""},
  };
  vt::test::CasesLeftOut left_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stranger && !left_out.runs(c.name, vt::test::RootRight::ActAsAnotherUser)) continue;
    EXPECT_EQ(screen_size_as(c.stranger ? vt::test::stranger_uid() : ::geteuid(), desktop, c.keys), c.size);
  }
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

TEST(TestDesktop, KeepsItsSessionBusSocketInItsOwnFolder) {
  const vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  std::string address;
  for (const std::string& entry : desktop.environment()) {
    if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) address = entry.substr(entry.find('=') + 1);
  }
  EXPECT_EQ(address.rfind("unix:path=" + desktop.folder().string() + "/dbus-", 0), 0u) << address;
}

}  // namespace
