// SPDX-License-Identifier: MIT
// A download run cut short, as a crash in the middle of a download leaves one: it opens the
// download folder, makes and records its staging folder, writes half a file there, prints the
// staging folder's path and kills itself (SIGKILL). A program of its own rather than a forked
// copy of a test program: a fork of a process with threads (loopback servers, the sanitizers'
// own) can stop for ever on a lock another thread held at the fork.
// Arguments: the download folder, the records' folder, the file's name, and either
// "fixed-modes" for a file system that fixes every mode at 0755 and refuses a change, or
// "killed-before=STEP" for a run that ends and is killed while it removes its folder, just
// before STEP ("remove-work", "remove-token", "remove-folder" or "erase-record").
// With VT_KILLED_RUN_HOLD naming a file, the run first waits (bounded) until that file is
// there: a test that watches the machine's command lines makes it once it has read this one's,
// which lives a few milliseconds and which a busy machine may never let it read otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "services/downloads/run.h"

namespace {

void wait_until_released() {
  const char* hold = std::getenv("VT_KILLED_RUN_HOLD");
  if (hold == nullptr || *hold == '\0') return;
  // Below the minute the tests give the run: a watcher that never reads the command line is
  // the test's to report, not a run that never ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  struct stat info {};
  while (stat(hold, &info) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int main(int argc, char** argv) {
  wait_until_released();
  if (argc < 4) {
    std::fputs("usage: vt_killed_download_run FOLDER RECORDS FILE [fixed-modes | killed-before=STEP]\n",
               stderr);
    return 2;
  }
  using vt::services::StagingStep;
  vt::services::StagingOptions options{argv[2], {}, {}};
  const std::string mode = argc > 4 ? argv[4] : "";
  if (mode == "fixed-modes") {
    options.hook = [](StagingStep step, int parent, const std::string& name) {
      if (step != StagingStep::ChangeMode) return true;
      (void)fchmodat(parent, name.c_str(), 0755, 0);
      return false;
    };
  } else if (mode.starts_with("killed-before=")) {
    static const std::map<std::string, StagingStep> steps{{"remove-work", StagingStep::RemoveWork},
                                                          {"remove-token", StagingStep::RemoveToken},
                                                          {"remove-folder", StagingStep::RemoveFolder},
                                                          {"erase-record", StagingStep::EraseRecord}};
    const auto found = steps.find(mode.substr(mode.find('=') + 1));
    if (found == steps.end()) {
      std::fprintf(stderr, "no such step: %s\n", mode.c_str());
      return 2;
    }
    options.hook = [killed = found->second](StagingStep step, int, const std::string&) {
      if (step == killed) raise(SIGKILL);
      return true;
    };
  }
  try {
    // Never destroyed: the process dies with the run under way.
    auto* run = new vt::services::DownloadRun(argv[1], {}, options);
    const int part = openat(run->staging_fd(), argv[3], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (part >= 0 && write(part, "half a video", 12) == 12) {
      std::fputs(run->staging_path().c_str(), stdout);
      std::fflush(stdout);
    }
    if (mode.starts_with("killed-before=")) run->discard();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "the run did not start: %s\n", error.what());
  }
  raise(SIGKILL);
  return 1;
}
