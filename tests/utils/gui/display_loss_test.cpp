// SPDX-License-Identifier: MIT
// The end of the display met by a process on two threads at once, each with a connection of its
// own (tests/utils/gui/helper/display_loss_probe.cpp): the program's ending runs once, on the
// thread that met the loss first, while the other waits in its handler, and the process ends
// with the status the ending gave rather than Xlib's or the toolkit's 1.
#include <gtest/gtest.h>

#include <string>

#include "platform/process_runner.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"

namespace {

using namespace std::chrono_literals;

TEST(DisplayLoss, TheEndingRunsOnceWhileAnotherThreadThatMetTheLossWaits) {
  vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  std::shared_ptr<vt::platform::ChildProcess> probe;
  {
    const vt::test::ScopedEnv display("DISPLAY", desktop.display());
    probe = vt::platform::ChildProcess::start({VT_DISPLAY_LOSS_PROBE});
  }
  std::string line;
  ASSERT_EQ(probe->read_line(line, 30s), vt::platform::ChildProcess::Read::line);
  ASSERT_EQ(line, "ready");
  desktop.end_display();
  std::string said;
  while (probe->read_line(line, 30s) == vt::platform::ChildProcess::Read::line) said += line + "\n";
  EXPECT_EQ(said, "ending\nthe other thread waits\n");
  EXPECT_EQ(probe->wait(), 7);
}

}  // namespace
