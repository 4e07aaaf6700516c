// SPDX-License-Identifier: MIT
// Test entry for programs that open no window.
#include <gtest/gtest.h>

#include "base/threads.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vt::mark_main_thread();
  return RUN_ALL_TESTS();
}
