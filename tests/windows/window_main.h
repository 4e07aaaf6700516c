// SPDX-License-Identifier: MIT
// The entry point every window program shares: a wx application that shows the window made
// by `make_window` and runs until it is told to stop or its test goes away.
#pragma once

#include <unistd.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>

#include "utils/gui/toolkit_locale.h"

namespace vt::test {

class WindowProgramApp final : public wxApp {
 public:
  explicit WindowProgramApp(std::function<wxTopLevelWindow*()> make_window)
      : make_window_(std::move(make_window)) {}
  bool OnInit() override {
    parent_ = getppid();
    wxTopLevelWindow* window = make_window_();
    window->Show();
    // Ends with its test even when the test could not stop it.
    watchdog_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (getppid() != parent_) ExitMainLoop();
    });
    watchdog_.Start(500);
    return true;
  }
  // As the program's: windows lay out in the direction of the language in effect.
  wxLayoutDirection GetLayoutDirection() const override { return vt::toolkit_layout_direction(); }

 private:
  std::function<wxTopLevelWindow*()> make_window_;
  wxTimer watchdog_;
  pid_t parent_ = 0;
};

}  // namespace vt::test

/// Defines main() for a window program whose window `expr` makes.
#define VT_WINDOW_PROGRAM(expr)                                                                     \
  int main(int argc, char** argv) {                                                                 \
    vt::install_toolkit_locale();                                                                   \
    wxApp::SetInstance(new vt::test::WindowProgramApp([]() -> wxTopLevelWindow* { return expr; })); \
    return wxEntry(argc, argv);                                                                     \
  }
