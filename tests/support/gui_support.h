// SPDX-License-Identifier: MIT
// Helpers for tests that run real windows (only in programs built with the GUI test entry).
#pragma once

#include <chrono>
#include <functional>

namespace vt::test {

/// Runs the wx event loop until `done` answers true or `timeout` passes; returns `done()`.
/// The default bound is generous: loaded CI machines can be slow to deliver the first event.
bool run_event_loop_until(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
/// Runs the wx event loop for `duration`.
void run_event_loop_for(std::chrono::milliseconds duration);

}  // namespace vt::test
