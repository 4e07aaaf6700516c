// SPDX-License-Identifier: MIT
// A machine with no threads left, for as long as the object lives: every thread start fails as
// std::thread's does, so a test sees what each start does when it cannot start.
#pragma once

#include "base/thread_starts.h"

namespace vt::test {

class RefusedThreadStarts {
 public:
  RefusedThreadStarts() { refuse_thread_starts_for_testing(true); }
  ~RefusedThreadStarts() { refuse_thread_starts_for_testing(false); }
  RefusedThreadStarts(const RefusedThreadStarts&) = delete;
  RefusedThreadStarts& operator=(const RefusedThreadStarts&) = delete;
};

}  // namespace vt::test
