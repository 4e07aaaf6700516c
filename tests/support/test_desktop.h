// SPDX-License-Identifier: MIT
// A desktop of its own for one window test: a private X display (Xvfb) run by a small window
// manager (openbox), as a user's desktop is, with a D-Bus session of its own (and so its own
// accessibility bus: a screen reader there hears this desktop's programs only). The display lets
// in this user's processes alone (x_access.h), and the bus's socket lies in the desktop's folder:
// no other user of the machine may open either. Under a window manager a window that opens is
// made the active one, so it reports the focus after it is active and a screen reader announces
// its title; tests on a shared bare display never see that, and their keys can land in another
// test's window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/reporting_daemon.h"
#include "support/temp_env.h"

namespace vt::test {

class TestDesktop {
 public:
  /// Starts the display and the window manager and waits until both are ready; check `ok()`.
  TestDesktop();
  /// Stops both (terminate, then kill).
  ~TestDesktop();
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// The DISPLAY value of this desktop (":N").
  [[nodiscard]] const std::string& display() const { return display_; }
  /// The desktop's own folder, which only this user may enter: its logs, and the lock a screen
  /// reader's session on the desktop holds on its focus (DisplayFocusLock).
  [[nodiscard]] const std::filesystem::path& folder() const { return dir_.path(); }
  /// The environment of this process, moved onto this desktop (its display and D-Bus
  /// session), for a program started there.
  [[nodiscard]] std::vector<std::string> environment() const;
  /// Sets the desktop's keyboard to `layouts` ("fr", "us,ara": XKB layouts, one group each) and
  /// the XKB `options` ("compose:ralt"; none when empty) with setxkbmap (package
  /// x11-xkb-utils); "" when it did, else why not. A program started on the desktop afterwards
  /// reads that keyboard from its start.
  [[nodiscard]] std::string set_keyboard_layouts(const std::string& layouts,
                                                 const std::string& options = {}) const;

  /// Stops the window manager where it is, as a busy one answers nothing, until
  /// `resume_window_manager`: what the desktop's programs ask of it meanwhile (a window to map,
  /// one to activate) it then takes in one go.
  void pause_window_manager() const;
  void resume_window_manager() const;
  /// The title of the window the window manager names the active one; "" when none.
  [[nodiscard]] std::string active_window_title() const;
  /// Ends the display (its X server) as a desktop's end or a crash of the server does, and
  /// waits until it has gone: every program on it loses its connection.
  void end_display();

 private:
  void start_display();
  void start_session_bus();
  void start_window_manager();
  /// Takes the keyboard map change of the first synthetic key out of the tests' way.
  void settle_keyboard_map();

  TempDir dir_;
  std::string display_;
  std::string bus_address_;
  std::string error_;
  int server_pid_ = -1;
  int bus_pid_ = -1;
  int manager_pid_ = -1;
};

}  // namespace vt::test
