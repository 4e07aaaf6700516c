// SPDX-License-Identifier: MIT
// Meets the end of its display on two threads at once, each on a connection of its own (as the
// program's GUI thread and a media engine's video thread do), with the program's ending in place
// of the toolkit's handler. It prints "ready" once both wait for the display; the ending prints
// "ending", then waits until the other thread has met the loss too and sits in its handler (a
// handler that returned would have Xlib end the process with status 1 meanwhile), prints "the
// other thread waits" and gives status 7.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/gui/display_loss.h"

// Last: the X11 headers define macros that other headers use as names.
#include <X11/Xlib.h>

namespace {

constexpr int ENDING_STATUS = 7;

/// The system call thread `tid` of this process waits in; -1 when it cannot be read.
long waiting_in(long tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  file >> number;
  return number;
}

[[noreturn]] void wait_for_events(Display* display) {
  for (XEvent event;;) XNextEvent(display, &event);
}

}  // namespace

int main() {
  Display* first = XOpenDisplay(nullptr);
  Display* second = XOpenDisplay(nullptr);
  if (first == nullptr || second == nullptr) return 2;
  std::atomic<long> tids[2] = {0, 0};
  vt::platform::on_display_loss([&tids] {
    std::printf("ending\n");
    std::fflush(stdout);
    const long self = syscall(SYS_gettid);
    const long other = tids[0] == self ? tids[1].load() : tids[0].load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool waits = true;
    while (waits && waiting_in(other) != SYS_pause) {
      waits = std::chrono::steady_clock::now() < deadline;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The process ends without flushing what it printed.
    std::printf(waits ? "the other thread waits\n" : "the other thread never met the loss\n");
    std::fflush(stdout);
    return ENDING_STATUS;
  });
  tids[0] = syscall(SYS_gettid);
  std::thread video([&] {
    tids[1] = syscall(SYS_gettid);
    wait_for_events(second);
  });
  while (tids[1] == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("ready\n");
  std::fflush(stdout);
  wait_for_events(first);
}
