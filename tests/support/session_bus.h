// SPDX-License-Identifier: MIT
// A D-Bus session of the test program's own, for a program started by hand where no session
// bus is given (no DBUS_SESSION_BUS_ADDRESS). Without one, the toolkit's accessibility bridge
// and GLib have D-Bus start a bus through the display (X11 autolaunch): that bus, the
// accessibility bus it starts, and the display's AT_SPI_BUS property, naming this program's
// runtime folder, outlive the program, and the programs started on that display afterwards reach
// no accessibility bus. This one lives as long as the program; ending, it ends what it started
// and puts back as it found them the display's properties that the program's toolkit and that
// bus set (AT_SPI_BUS, GDK_VISUALS). Given a bus (scripts/test gives every test its run's), it
// does nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_env.h"

namespace vt::test {

/// A property of a display's root window: its type, its format (8, 16 or 32 bits an item) and
/// its bytes.
struct RootProperty {
  unsigned type = 0;
  unsigned format = 8;
  std::string value;
  bool operator==(const RootProperty&) const = default;
};

class OwnSessionBus {
 public:
  /// Starts a bus and points DBUS_SESSION_BUS_ADDRESS at it, unless a bus is given; check
  /// `error()`.
  OwnSessionBus();
  ~OwnSessionBus();
  OwnSessionBus(const OwnSessionBus&) = delete;
  OwnSessionBus& operator=(const OwnSessionBus&) = delete;

  /// Why no bus could be started; empty when one was, or when none was needed.
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  std::unique_ptr<TempDir> dir_;  // the bus's socket and the runtime folder of what it starts
  std::vector<std::optional<RootProperty>> found_;  // the display's properties as found
  std::string error_;
  int pid_ = -1;
};

}  // namespace vt::test
