// SPDX-License-Identifier: MIT
// Test entry for programs that open no window.
#include <gtest/gtest.h>

#include "base/threads.h"
#include "support/test_runtime.h"

int main(int argc, char** argv) {
  // Nothing a test does reaches the home of whoever runs the tests.
  const vt::test::TestHomeFolder home;
  ::testing::InitGoogleTest(&argc, argv);
  vt::mark_main_thread();
  // What the tests' speech starts on demand ends with them.
  const vt::test::TestRuntimeFolder runtime;
  return RUN_ALL_TESTS();
}
