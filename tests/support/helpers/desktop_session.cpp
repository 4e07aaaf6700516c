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
// Started by root with "--as UID SYSTEM", it first becomes UID, a uid that no account of the
// machine has (tests/support/stranger.h), in a mount namespace of its own whose /etc/passwd and
// /etc/group are SYSTEM/passwd and SYSTEM/group, which name it (a D-Bus daemon refuses every
// connection, its own user's too, from a uid it finds no account for), and whose /var/lib/xkb
// is SYSTEM/xkb, a folder of UID's: an X server that cannot write there compiles its keymap
// into /tmp/server-<display>.xkm, a name any user can take first with a link, which stops the
// server from starting. It opens the window program and the reader's script before it becomes
// UID, and starts them by their descriptors, as UID may not reach the checkout.
// Usage: vt_desktop_session [--as UID SYSTEM] WINDOW_PROGRAM TITLE [inherited]
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "support/atspi_session.h"
#include "support/held_file.h"

namespace {

int failed(const std::string& why) {
  std::cout << "error: " << why << std::endl;
  return 1;
}

bool wait_for_window(vt::test::AtspiSession& session, const std::string& title) {
  return session.ok() && session.wait_for_window(title);
}

/// Becomes `uid` (its gid the same number, no other groups) in a mount namespace of its own
/// where the files in `system` stand for the machine's; "" when it did, else why not.
std::string become(const std::string& uid_text, const std::string& system) {
  char* end = nullptr;
  const unsigned long uid = std::strtoul(uid_text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || uid == 0) return "not a uid: " + uid_text;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make a mount namespace of its own: ") + std::strerror(errno);
  for (const auto& [name, target] : {std::pair<std::string, std::string>{"passwd", "/etc/passwd"},
                                     {"group", "/etc/group"},
                                     {"xkb", "/var/lib/xkb"}}) {
    const std::string own = system + "/" + name;
    if (::mount(own.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "cannot put " + own + " in the place of " + target + ": " + std::strerror(errno);
  }
  const auto id = static_cast<uid_t>(uid);
  if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0)
    return "cannot become uid " + uid_text + ": " + std::strerror(errno);
  // A change of user clears the parent-death signal that the test's setpriv set.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() == 1) return "the test ended";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const bool as_another = argc > 3 && std::string(argv[1]) == "--as";
  const int first = as_another ? 4 : 1;
  if (argc < first + 2) {
    std::fputs("usage: vt_desktop_session [--as UID SYSTEM] WINDOW_PROGRAM TITLE [inherited]\n", stderr);
    return 2;
  }
  // Opened while the runner's rights still reach them: the other user may not pass through the
  // folders of the runner's that hold the checkout and the build.
  const vt::test::HeldFile window(argv[first]);
  if (!window.error().empty()) return failed(window.error());
  if (const vt::test::HeldFile& reader = vt::test::AtspiSession::reader_script(); !reader.error().empty())
    return failed(reader.error());
  if (as_another) {
    if (const std::string why = become(argv[2], argv[3]); !why.empty()) return failed(why);
  }
  const std::string title = argv[first + 1];
  const bool inherited = argc > first + 2 && std::string(argv[first + 2]) == "inherited";
  vt::test::TestDesktop desktop;
  if (!desktop.ok()) return failed("the desktop did not start: " + desktop.error());
  std::cout << desktop.display() << std::endl;
  std::string go;
  if (!std::getline(std::cin, go)) return failed("the test ended before the session");

  vt::test::WindowProgram program(desktop, window);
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
