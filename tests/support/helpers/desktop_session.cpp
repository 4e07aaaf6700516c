// SPDX-License-Identifier: MIT
// A screen reader's session on a window program, run as whichever user starts it, for the tests
// of what another user's runs leave on the machine. It starts a desktop of its own and prints
// its display (":N"), then waits for a line on its input: meanwhile the test puts beside that
// display number what another user's run would have left. It then starts WINDOW_PROGRAM on the
// desktop and a session on it, and prints "ready" once the reader reads the window titled
// TITLE, else "error: " and why not. A program of its own rather than a forked copy of a test
// program: a fork of a process with threads can stop for ever on a lock another thread held.
// With "inherited", the session reads the program by process id on the display and bus this
// program inherits (moved onto the desktop), as a session started without a desktop does.
// Usage: vt_desktop_session WINDOW_PROGRAM TITLE [inherited]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/atspi_session.h"

namespace {

int failed(const std::string& why) {
  std::cout << "error: " << why << std::endl;
  return 1;
}

bool wait_for_window(vt::test::AtspiSession& session, const std::string& title) {
  return session.ok() && session.wait_for_window(title);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: vt_desktop_session WINDOW_PROGRAM TITLE [inherited]\n", stderr);
    return 2;
  }
  const std::string title = argv[2];
  const bool inherited = argc > 3 && std::string(argv[3]) == "inherited";
  vt::test::TestDesktop desktop;
  if (!desktop.ok()) return failed("the desktop did not start: " + desktop.error());
  std::cout << desktop.display() << std::endl;
  std::string go;
  if (!std::getline(std::cin, go)) return failed("the test ended before the session");

  vt::test::WindowProgram program(desktop, argv[1]);
  if (!program.error().empty()) return failed(program.error());
  if (inherited) {
    ::setenv("DISPLAY", desktop.display().c_str(), 1);
    for (const std::string& entry : desktop.environment()) {
      if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", entry.substr(entry.find('=') + 1).c_str(), 1);
    }
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    vt::test::AtspiSession session(program.pid());
    if (!wait_for_window(session, title)) return failed(session.error());
  } else {
    vt::test::AtspiSession session(program);
    if (!wait_for_window(session, title)) return failed(session.error());
  }
  std::cout << "ready" << std::endl;
  return 0;
}
