// SPDX-License-Identifier: MIT
// Test entry for programs that open no window.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/threads.h"
#include "support/session_bus.h"
#include "support/test_runtime.h"

int main(int argc, char** argv) {
  // Started by hand, it leaves nothing in the temporary folder, however it ends.
  const vt::test::LeftFoldersWatch watch;
  // Nothing a test does reaches the home of whoever runs the tests.
  const vt::test::TestHomeFolder home;
  ::testing::InitGoogleTest(&argc, argv);
  vt::mark_main_thread();
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // listing starts nothing
  // What the tests' speech starts on demand ends with them.
  const vt::test::TestRuntimeFolder runtime;
  watch.remove_at_end(runtime.path());
  // Started by hand with no session bus, the program has one of its own, which ends with it.
  const vt::test::OwnSessionBus bus;
  if (!bus.error().empty())
    fprintf(stderr, "cannot start a session bus of its own: %s\n", bus.error().c_str());
  return RUN_ALL_TESTS();
}
