// SPDX-License-Identifier: MIT
// A private speech-dispatcher for tests: a daemon of our own, started with its own
// configuration (whose only output module appends each message it speaks as one line to a
// file) and its own home and runtime folders, on a socket that SPEECHD_ADDRESS names to the
// clients of this process. (Autospawning with HOME and the XDG folders moved works once per
// process only: GLib keeps the folders it read first.)
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_env.h"

namespace vt::test {

class SpeechdSandbox {
 public:
  /// `hold` keeps each message "speaking" that long after it is written, so later messages
  /// stay queued behind it. Returns once the daemon listens (fails the test otherwise).
  explicit SpeechdSandbox(std::chrono::milliseconds hold = std::chrono::milliseconds(0));
  /// Stops the daemon (bounded: terminate, then kill) and removes the folders.
  ~SpeechdSandbox();
  SpeechdSandbox(const SpeechdSandbox&) = delete;
  SpeechdSandbox& operator=(const SpeechdSandbox&) = delete;

  [[nodiscard]] std::filesystem::path spoken_file() const { return dir_.path() / "spoken.txt"; }
  /// The lines spoken so far.
  [[nodiscard]] std::vector<std::string> spoken() const;
  /// Waits (bounded) until `count` lines have been spoken; returns what was spoken by then.
  std::vector<std::string> wait_for_lines(std::size_t count,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

 private:
  void start_daemon();
  void stop_daemon();

  TempDir dir_;
  int pid_ = -1;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace vt::test
