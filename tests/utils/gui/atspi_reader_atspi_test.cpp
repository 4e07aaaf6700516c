// SPDX-License-Identifier: MIT
// The screen reader's stand-in of the tests (AtspiSession) on a program whose other windows
// come and go: the window it types into is found every time. The search for it reads every
// window of the display, and one destroyed meanwhile made the search fail with an X error, so a
// key pressed just after a closed player's frame went (once its core let go) was refused.
#include <gtest/gtest.h>

#include <string>

#include "support/atspi_session.h"

namespace {

TEST(AtspiReader, KeysReachTheirWindowWhileTheProgramsOtherWindowsComeAndGo) {
  const std::string title = "Passing windows probe";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("passing_windows"));
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_FALSE(session.open_window(title).empty()) << session.error();
  for (int press = 0; press < 20; ++press)
    ASSERT_TRUE(session.press(title, {"a"})) << "press " << press << ": " << session.error();
}

}  // namespace
