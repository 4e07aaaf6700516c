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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_env.h"

namespace vt::test {

class SpeechdSandbox {
 public:
  /// `hold` keeps each message "speaking" that long after it is written, so later messages
  /// stay queued behind it. `stamped`: each line starts with the wall-clock time (ns since the
  /// epoch) at which the module was handed the message, written at once without the usual
  /// short wait, for measuring when a text was said. Returns once the daemon listens (fails
  /// the test otherwise).
  explicit SpeechdSandbox(std::chrono::milliseconds hold = std::chrono::milliseconds(0),
                          bool stamped = false);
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

/// A speech-dispatcher that has stalled: it accepts every connection on the socket that
/// SPEECHD_ADDRESS names and never answers (or, with `answer_greeting`, answers only the
/// client's greeting, so the connection opens and the first request then waits). Closing the
/// connections when the object goes releases whoever still waits on them.
class StalledSpeechd {
 public:
  explicit StalledSpeechd(bool answer_greeting = false);
  ~StalledSpeechd();
  StalledSpeechd(const StalledSpeechd&) = delete;
  StalledSpeechd& operator=(const StalledSpeechd&) = delete;

  /// How many connections were accepted so far.
  [[nodiscard]] int connections() const;

 private:
  void serve();

  TempDir dir_;
  bool answer_greeting_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::vector<int> clients_;
  mutable std::mutex mutex_;
  std::thread thread_;
  std::unique_ptr<ScopedEnv> address_;
};

}  // namespace vt::test
