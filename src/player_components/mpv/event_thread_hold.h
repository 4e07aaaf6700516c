// SPDX-License-Identifier: MIT
// The hold a handler on libmpv's event thread keeps on the player it reports to.
//
// Detaching a core's handlers does not wait for one that has begun (the core may be stalled,
// and the GUI thread must never wait on it), so the GUI thread can let go of the player while
// a handler still runs. The handler's own owner would then be the last one, and the player,
// which owns windows, timers and controllers, would end on the event thread. So the hold is
// handed to the GUI thread when the handler is done: that thread alone ever lets go last.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/threads.h"

namespace vt::player {

/// Holds the player for one handler and hands the hold to the GUI thread at its end. `Host`
/// posts there with `post_to_gui(task)`, or through its `dispatcher`.
template <class Host>
class EventThreadHold {
 public:
  explicit EventThreadHold(const std::weak_ptr<Host>& player) : held_(player.lock()) {}
  ~EventThreadHold() {
    // A core that reports on the GUI thread itself (a test's) needs no hand-off.
    if (!held_ || is_main_thread()) return;
    Host& host = *held_;
    try {
      std::function<void()> release = [held = std::move(held_)]() mutable { held.reset(); };
      if constexpr (requires { host.post_to_gui(std::move(release)); }) {
        host.post_to_gui(std::move(release));
      } else if (const auto dispatcher = host.dispatcher) {
        dispatcher->post(std::move(release));
      }
    } catch (...) {
      // Nothing could be posted; the hold ends here.
    }
  }
  EventThreadHold(const EventThreadHold&) = delete;
  EventThreadHold& operator=(const EventThreadHold&) = delete;

  explicit operator bool() const { return held_ != nullptr; }
  Host& operator*() const { return *held_; }
  Host* operator->() const { return held_.get(); }

 private:
  std::shared_ptr<Host> held_;
};

}  // namespace vt::player
