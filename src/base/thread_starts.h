// SPDX-License-Identifier: MIT
// A thread start that can fail. `spawn` throws std::system_error when the machine has no thread
// left for it (the work is dropped, and nothing waits for it at shutdown); a caller that set
// state the work's answer puts back (an item in flight, a busy flag, a dialog shown) starts its
// work through `spawn_or_else`, so no refused thread leaves a page waiting for ever.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/threads.h"

namespace vt {

/// Starts `work` as `spawn` does. When no thread can start, the work is dropped and
/// `not_started(reason)` runs at once on the calling thread instead, to say so and put the
/// caller's state back; it returns null then.
std::shared_ptr<SpawnedThread> spawn_or_else(
    std::string name, VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work,
    const std::function<void(const std::string& reason)>& not_started);

/// Test hook: while set, every thread start (`spawn`, a kept thread's first start) fails as it
/// does on a machine with no threads left.
void refuse_thread_starts_for_testing(bool refuse);

}  // namespace vt
