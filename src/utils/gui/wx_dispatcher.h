// SPDX-License-Identifier: MIT
// The program's Dispatcher: work posted from any thread runs on the wx GUI thread.
#pragma once

#include "base/dispatcher.h"

namespace vt {

/// Posts to the wx event loop of the GUI thread (wxTheApp->CallAfter). Once the application
/// object is gone, posted work is dropped.
class WxDispatcher final : public Dispatcher {
 public:
  void post(Task task) override;
  void post_later(std::chrono::milliseconds delay, Task task) override;
  /// After the application's top window has painted its next frame (at most 100 ms on).
  void post_after_paint(Task task) override;
  /// Ahead of GTK's pending layout and painting, where wx's posted work would come after them.
  void post_before_paint(Task task) override;
};

}  // namespace vt
